// The worker step's own failures before any start, with their log lines.
#include "protocol/worker_step.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>

#include "info/command_line.h"
#include "info/program_record.h"
#include "protocol/updater.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/sample_product.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/paths.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

// From here on the calling thread (and the threads it starts) cannot change any file's mode: chmod,
// fchmod and fchmodat fail with EPERM, as they do for root on an immutable file or a read-only mount.
bool ForbidChmod() {
  constexpr unsigned kFchmodat2 = 452;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_chmod, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmod, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fchmodat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFchmodat2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A window that is not there: the step runs as it does after the dialog has gone.
class NoWindow : public WorkerHost {
 public:
  void OnProgress(std::uint64_t, std::uint64_t) override {}
  void HideForGood() override {}
  bool WindowOrigin(std::int32_t&, std::int32_t&) override { return false; }
};

TEST(WorkerStepTest, AWorkerThatCannotBeMadeExecutableFailsTheStepWithALogLine) {
  test::TrustTestCa trust;
  test::LogCapture log;
  test::IsolatedStore store;
  test::LoopbackService service;
  service.ExpectFile("/files/TessikFreshenWorker.exe", "worker bytes");
  ASSERT_TRUE(test::AdoptSampleProduct());
  std::u16string folder;
  std::u16string path;
  ASSERT_TRUE(GetWorkerPath(GetProgramInfo(), folder, path));

  // On a thread of its own, which alone (with the threads it starts) loses chmod.
  CmdLineInfo cmdLine;
  QuickCheck updater;
  updater.mCmdLineInfo = &cmdLine;
  updater.mWorkerUrl = FromUtf8(service.BaseUrl() + "files/TessikFreshenWorker.exe");
  NoWindow host;
  bool forbidden = false;
  CheckResult result{0, 0};
  std::thread([&] {
    forbidden = ForbidChmod();
    if (forbidden) result = RunWorkerStep(updater, host);
  }).join();
  ASSERT_TRUE(forbidden);
  EXPECT_EQ(result.mResultCode, WORKER_FAILED);
  EXPECT_TRUE(log.Contains("Can\xb4t make " + ToUtf8(path) + " executable: Operation not permitted")) << log.Text();
  DiscardProgramInfo();
}

// Tells on standard error what the step asked of it, where a death test can read it.
class TellingHost : public WorkerHost {
 public:
  void OnProgress(std::uint64_t, std::uint64_t) override {}
  void HideForGood() override { std::fputs("window hidden for good\n", stderr); }
  bool WindowOrigin(std::int32_t& left, std::int32_t& top) override {
    left = 120;
    top = 80;
    return true;
  }
};

// The whole step in this process, up to its end: the signed worker is fetched, checked and started
// (through the stand-in elevation helper where the tests do not run as root), the window hides for a
// run that waits, and the process ends with the worker's exit code.
TEST(WorkerStepDeathTest, AStartedWorkerEndsTheProcessWithItsExitCodeOnceTheWindowHid) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  test::ScopedEnv helper("FRESHEN_TEST_ELEVATION_HELPER", FRESHEN_TEST_ELEVATION_PATH);
  test::ScopedEnv launcher("FRESHEN_TEST_WORKER_LAUNCHER", FRESHEN_WORKER_LAUNCHER_PATH);
  test::ScopedEnv folder("FRESHEN_TEST_LAUNCH_FOLDER", dir.Path() + "/launch");
  test::ScopedEnv trustStore("FRESHEN_TEST_WORKER_TRUST_STORE", test::TestPkiFile("ca.pem"));
  test::ScopedEnv signer("FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer");
  test::ScopedEnv exitCode("FRESHEN_DEMO_WORKER_EXIT_CODE", "7");
  test::TrustTestCa trust;
  test::IsolatedStore store;
  test::LoopbackService service;
  // Fetched in the child process that the death test starts, never in this one.
  service.ExpectFile("/files/TessikFreshenWorker.exe", test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH),
                     test::kAnyNumber);
  ASSERT_TRUE(test::AdoptSampleProduct());

  CmdLineInfo cmdLine;
  cmdLine.mHideUpdateCheckResult = 1;  // the run waits for the worker
  QuickCheck updater;
  updater.mCmdLineInfo = &cmdLine;
  updater.mWorkerUrl = FromUtf8(service.BaseUrl() + "files/TessikFreshenWorker.exe");
  TellingHost host;
  EXPECT_EXIT(RunWorkerStep(updater, host), ::testing::ExitedWithCode(7), "window hidden for good");
  DiscardProgramInfo();
}

}  // namespace
}  // namespace freshen
