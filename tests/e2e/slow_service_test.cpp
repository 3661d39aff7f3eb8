// The built client against a service that answers at a trickle or sends more than any worker has:
// every run ends by itself as its failure, and no refused or cut-off worker stays in the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "info/program_record.h"
#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::Hive;
using test::HttpAnswer;
using Misbehaviour = HttpAnswer::Misbehaviour;
namespace fs = std::filesystem;

constexpr char kQuickCheckPath[] = "/Freshen/TesfrWebservice.asmx/QuickCheck";
constexpr char kReportPath[] = "/Freshen/TesfrWebservice.asmx/ReportUpdateStatus";

class SlowServiceTest : public ::testing::Test {
 protected:
  SlowServiceTest() {
    test::IsolatedStore::PutText(Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                                 FromUtf8(mService.BaseUrl() + "Freshen/"));
    mProduct.ProgramName = u"Demo Tool";
    mProduct.ProgramVersion = u"1.2.3";
    mService.Expect("GET", "/Freshen//Banner/Banner_Demo_Tool_1.bmp", HttpAnswer{.status = 404},
                    test::kAnyNumber);
    mService.ExpectServiceCall(kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  }

  // Runs the client for the demo product; a run that does not end by itself is killed (exit code -1).
  int RunClient(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {FRESHEN_CLIENT_PATH,        "-ProgramName", "Demo Tool",
                                     "-ProgramVersion",          "1.2.3",        "-InstalledLocation",
                                     mStore.Root() + "/product", "-Language",    "1033"};
    argv.insert(argv.end(), options.begin(), options.end());
    test::RunOptions run;
    run.deadline = std::chrono::seconds(30);
    return test::RunProgram(argv, run).exitCode;
  }

  std::string Log() const {
    std::string text;
    const fs::path folder = mStore.Root() + "/cache/Tessik Software/Tessik Freshen";
    if (!fs::exists(folder)) return text;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".log") text += test::ReadFile(entry.path().string());
    return text;
  }

  // Every file in the worker's folder of the product's cache.
  std::vector<std::string> WorkerFolderEntries() const {
    std::vector<std::string> names;
    const std::string folder = mStore.Root() + "/cache/Tessik Software/Tessik Freshen/Demo Tool 1";
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }

  // The check names a worker that the service then sends as `answer`.
  void OfferWorker(HttpAnswer answer) {
    const std::string response = "<QuickCheckResponse><FreshenWorkerUrl>" + mService.BaseUrl() +
                                 "files/TessikFreshenWorker.exe</FreshenWorkerUrl></QuickCheckResponse>";
    mService.ExpectServiceCall(kQuickCheckPath, "QuickCheckXML", response);
    mService.Expect("GET", "/files/TessikFreshenWorker.exe", std::move(answer));
  }

  test::IsolatedStore mStore;
  test::TrustTestCa mTrust;
  test::ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", test::TestPkiFile("ca.pem")};
  test::ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", std::string("Tessik Software Test Signer")};
  test::ScopedEnv mCallTime{"FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("2")};
  test::ScopedEnv mMinRate{"FRESHEN_TEST_DOWNLOAD_MIN_RATE", std::string("1000")};
  test::ScopedEnv mRateWindow{"FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", std::string("2")};
  test::LoopbackService mService;
  ProgramInfo mProduct;
};

TEST_F(SlowServiceTest, SilentCheckAgainstATricklingServiceEndsAsAnUnreachableServer) {
  std::string answer = test::ServiceStringResult("<QuickCheckResponse />");
  answer += std::string(2400 - answer.size(), ' ');
  mService.Expect("POST", kQuickCheckPath, HttpAnswer{.body = answer, .misbehaviour = Misbehaviour::Trickle});

  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"}), 1) << Log();
  EXPECT_NE(Log().find("/QuickCheck result = 12002"), std::string::npos) << Log();
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(test::IsolatedStore::Get(Hive::CurrentUser, ProductSettingsKey(mProduct), u"UpdateResultString",
                                       type, data));
  EXPECT_EQ(FromUtf16LeBytes(data), u"Server is temporarily unavailable during maintenance.");
}

TEST_F(SlowServiceTest, WorkerAtATrickleIsGivenUpAndLeavesNothing) {
  OfferWorker(HttpAnswer{.body = test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH),
                         .contentType = "application/octet-stream",
                         .misbehaviour = Misbehaviour::Trickle});
  EXPECT_EQ(RunClient({"-UpdateSilent"}), 1) << Log();
  EXPECT_NE(Log().find("failed with Code: -2146697205"), std::string::npos)
      << Log();  // the download's timeout
  EXPECT_TRUE(WorkerFolderEntries().empty());
}

TEST_F(SlowServiceTest, WorkerAboveTheLimitIsRefusedAndLeavesNothing) {
  test::ScopedEnv limit("FRESHEN_TEST_MAX_WORKER_SIZE", std::string("65536"));
  OfferWorker(HttpAnswer{.contentType = "application/octet-stream",
                         .misbehaviour = Misbehaviour::Chunked,
                         .fillerBytes = test::kEndless});
  EXPECT_EQ(RunClient({"-UpdateSilent"}), 1) << Log();
  EXPECT_NE(Log().find("' refused: the file is larger than 65536 bytes"), std::string::npos) << Log();
  EXPECT_TRUE(WorkerFolderEntries().empty());
}

}  // namespace
}  // namespace freshen
