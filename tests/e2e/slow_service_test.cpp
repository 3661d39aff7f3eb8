// The built client against a service that answers at a trickle or sends more than any worker has:
// every run ends by itself as its failure, and no refused or cut-off worker stays in the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/client_fixture.h"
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

class SlowServiceTest : public test::ClientFixture {
 protected:
  SlowServiceTest() {
    mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  }

  // Runs the client; it must end by itself well within the limits (a hang guard, no speed test), and
  // one that does not end at all is killed (exit code -1).
  int RunClient(const std::vector<std::string>& options) {
    const int exitCode = ClientFixture::RunClient(options, std::chrono::seconds(60));
    EXPECT_LT(mTook, std::chrono::seconds(30)) << Log();
    return exitCode;
  }

  // The check names a worker that the service then sends as `answer`.
  void OfferWorker(HttpAnswer answer) {
    const std::string response = "<QuickCheckResponse><FreshenWorkerUrl>" + mService.BaseUrl() +
                                 "files/TessikFreshenWorker.exe</FreshenWorkerUrl></QuickCheckResponse>";
    mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", response);
    mService.Expect("GET", "/files/TessikFreshenWorker.exe", std::move(answer));
  }

  test::ScopedEnv mCallTime{"FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("2")};
  test::ScopedEnv mMinRate{"FRESHEN_TEST_DOWNLOAD_MIN_RATE", std::string("1000")};
  test::ScopedEnv mRateWindow{"FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", std::string("2")};
};

TEST_F(SlowServiceTest, SilentCheckAgainstATricklingServiceEndsAsAnUnreachableServer) {
  std::string answer = test::ServiceStringResult("<QuickCheckResponse />");
  answer += std::string(2400 - answer.size(), ' ');
  mService.Expect("POST", test::kQuickCheckPath,
                  HttpAnswer{.body = answer, .misbehaviour = Misbehaviour::Trickle});

  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"}), END_RUN_ABORTED)
      << Log();
  EXPECT_NE(Log().find("/QuickCheck result = 12002"), std::string::npos) << Log();
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(
      test::IsolatedStore::Get(Hive::CurrentUser, ProductSettingsKey(mProduct), u"UpdateResult", type, data));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  ASSERT_TRUE(test::IsolatedStore::Get(Hive::CurrentUser, ProductSettingsKey(mProduct), u"UpdateResultString",
                                       type, data));
  EXPECT_EQ(FromUtf16LeBytes(data), u"Server is temporarily unavailable during maintenance.");
}

TEST_F(SlowServiceTest, WorkerAtATrickleIsGivenUpAndLeavesNothing) {
  OfferWorker(HttpAnswer{.body = test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH),
                         .contentType = "application/octet-stream",
                         .misbehaviour = Misbehaviour::Trickle});
  EXPECT_EQ(RunClient({"-UpdateSilent"}), END_RUN_ABORTED) << Log();
  EXPECT_NE(Log().find("failed with Code: -2146697205"), std::string::npos)
      << Log();  // the download's timeout
  EXPECT_TRUE(test::FolderEntries(ProductFolder()).empty());
}

TEST_F(SlowServiceTest, WorkerAboveTheLimitIsRefusedAndLeavesNothing) {
  test::ScopedEnv limit("FRESHEN_TEST_MAX_WORKER_SIZE", std::string("65536"));
  OfferWorker(HttpAnswer{.contentType = "application/octet-stream",
                         .misbehaviour = Misbehaviour::Chunked,
                         .fillerBytes = test::kEndless});
  EXPECT_EQ(RunClient({"-UpdateSilent"}), END_RUN_ABORTED) << Log();
  EXPECT_NE(Log().find("' refused: the file is larger than 65536 bytes"), std::string::npos) << Log();
  EXPECT_TRUE(test::FolderEntries(ProductFolder()).empty());
}

}  // namespace
}  // namespace freshen
