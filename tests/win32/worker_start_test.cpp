// The worker step on Windows from the worker in the cache folder to its start: only the worker signed by
// the expected signer starts; every other file is refused, removed, and nothing runs.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "protocol/updater.h"
#include "protocol/worker_step.h"
#include "support/log_capture.h"
#include "support/sample_product.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/worker_file.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

using test::ClientPath;
using test::ScopedEnv;

// A window that is not there: the step runs as it does after the dialog has gone.
class NoWindow : public WorkerHost {
 public:
  void OnProgress(std::uint64_t, std::uint64_t) override {}
  void HideForGood() override {}
  bool WindowOrigin(std::int32_t&, std::int32_t&) override { return false; }
};

// The sample product, whose cache folder (in a temporary folder of the test's own) holds the worker that
// the step starts (no worker address: the worker of an earlier run starts again). The system's trust
// providers are registered below HKEY_LOCAL_MACHINE, which an IsolatedStore would hide; the step
// writes no setting in these runs.
class WorkerStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the tests name the signer";
    ASSERT_TRUE(test::AdoptSampleProduct());
    ASSERT_TRUE(GetWorkerPath(GetProgramInfo(), mFolder, mPath));
    mUpdater.mCmdLineInfo = &mCmdLine;
    mCmdLine.mHideUpdateCheckResult = 1;  // the run waits for the worker
  }
  void TearDown() override { DiscardProgramInfo(); }

  const std::u16string mSigned = ClientPath(FRESHEN_TEST_SIGNED_PROGRAMS_DIR) + u"\\";
  ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer"};
  // A worker that starts and is waited for ends this process with 7, the recorder among them: a
  // refusal test that starts one fails.
  ScopedEnv mExitCode{"FRESHEN_DEMO_WORKER_EXIT_CODE", "7"};
  ScopedEnv mRecorderExitCode{"FRESHEN_TEST_EXIT_CODE", "7"};
  test::TempDir mTemp;
  test::ScopedUserTempFolder mUserTemp{mTemp.Path()};
  test::LogCapture mLog;
  std::u16string mFolder;
  std::u16string mPath;
  CmdLineInfo mCmdLine;
  QuickCheck mUpdater;
  NoWindow mHost;
};

// Wine 8 accepts a chain to an untrusted root where Windows does not; the step refuses it on both.
TEST_F(WorkerStartTest, EveryWorkerButTheExpectedSignersIsRefusedAndNothingStarts) {
  std::string tampered = test::GetFile(ClientPath(FRESHEN_SIGNED_DEMO_WORKER_PATH));
  ASSERT_GT(tampered.size(), 4096u);
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the refusal's reason
  } cases[] = {
      {"unsigned", test::GetFile(ClientPath(FRESHEN_DEMO_WORKER_PATH)), "carries no signature"},
      {"one changed byte", tampered, "does not verify"},
      {"another signer of the trusted CA", test::GetFile(mSigned + u"othersigner.exe"),
       "the signer is \"Someone Else\", not \"Tessik Software Test Signer\""},
      {"the signer's name from an untrusted CA", test::GetFile(mSigned + u"untrustedsigner.exe"), "does not verify"},
      {"no program", "MZ and nothing else", "signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), 2u);
    ASSERT_TRUE(test::PutFile(mPath, c.bytes));
    EXPECT_EQ(RunWorkerStep(mUpdater, mHost).mResultCode, WORKER_FAILED);
    EXPECT_TRUE(mLog.Contains("The worker " + ToUtf8(mPath) + " may not be started: ")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains(c.reason)) << mLog.Text();
    EXPECT_FALSE(test::Exists(mPath)) << "a refused worker is not kept";
  }
  EXPECT_FALSE(mLog.Contains("Try start application")) << mLog.Text();
  EXPECT_FALSE(test::Exists(mFolder + u"arguments.txt")) << "a worker ran";
}

// The step ends the whole process with the exit code of the worker it started and waited for.
TEST_F(WorkerStartTest, TheExpectedSignersWorkerStartsAndTheProcessEndsWithItsExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(test::PutFile(mPath, test::GetFile(ClientPath(FRESHEN_SIGNED_DEMO_WORKER_PATH))));
  EXPECT_EXIT(RunWorkerStep(mUpdater, mHost), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace freshen
