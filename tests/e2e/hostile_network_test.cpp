// The built client against a hostile network: a service that stalls, cuts or resets the connection,
// redirects where the client was not sent, shows a bad certificate or answers more than any answer has.
// The silent check ends as an unreachable server and says why; the unattended install fails, says why,
// starts nothing and leaves no worker in the cache; every run ends by itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/client_fixture.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::Hive;
using test::HttpAnswer;
using test::LoopbackService;
using Certificate = LoopbackService::Certificate;
using Misbehaviour = HttpAnswer::Misbehaviour;

constexpr char kWorkerPath[] = "/files/TessikFreshenWorker.exe";
// Longer than any of these runs may take with the shortened limits below; a hang guard, no speed test.
constexpr auto kRunLimit = std::chrono::seconds(30);

// The silent check (its call misbehaves) or the unattended install of an offered update (its worker
// download misbehaves).
enum class Road { Check, Install };
// Where a redirect of the case points: nowhere (no redirect), a plain-HTTP service, or another host.
enum class Redirect { None, PlainHttp, OtherHost };

struct Case {
  const char* name;
  Road road;
  Certificate certificate;  // of the service that misbehaves
  HttpAnswer answer;        // its answer; unused when its certificate already ends the connection
  Redirect redirect;
  // The code the log gives: the call's result (check) or the download's failure code (install).
  std::string code;
  std::string says;  // what the log says went wrong
};

// The demo worker cut off at half its size; its Content-Length announces the whole.
HttpAnswer HalfWorker(Misbehaviour misbehaviour) {
  const std::string worker = test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH);
  return HttpAnswer{.body = worker.substr(0, worker.size() / 2),
                    .contentType = "application/octet-stream",
                    .misbehaviour = misbehaviour,
                    .announcedLength = worker.size()};
}

// The first part of a service answer; its Content-Length announces far more.
HttpAnswer HalfAnswer(Misbehaviour misbehaviour) {
  return HttpAnswer{.body = test::ServiceStringResult("<QuickCheckResponse>").substr(0, 60),
                    .misbehaviour = misbehaviour,
                    .announcedLength = 4000};
}

HttpAnswer Redirected(int status) { return HttpAnswer{.status = status, .body = "moved"}; }

std::vector<Case> Cases() {
  const std::string timeout = "-2146697205";   // the download ran below the minimum rate
  const std::string failed = "-2146697208";    // cut off or broken
  const std::string security = "-2146697202";  // no secure channel or a certificate that does not verify
  const std::string redirect = "-2146697196";
  const std::string refused = "refused: redirected to plain http, to another server or too often";
  return {
      {"CheckStalled", Road::Check, Certificate::Trusted, HttpAnswer{.misbehaviour = Misbehaviour::Stall},
       Redirect::None, "12002", "The operation timed out."},
      {"CheckCutOff", Road::Check, Certificate::Trusted, HalfAnswer(Misbehaviour::LyingLength),
       Redirect::None, "12030", "The connection with the server was terminated abnormally."},
      {"CheckReset", Road::Check, Certificate::Trusted, HalfAnswer(Misbehaviour::Reset), Redirect::None,
       "12031", "The connection with the server was reset."},
      {"CheckRedirectedToPlainHttp", Road::Check, Certificate::Trusted, Redirected(302), Redirect::PlainHttp,
       "302", ""},
      {"CheckRedirectedToAnotherHost", Road::Check, Certificate::Trusted, Redirected(301),
       Redirect::OtherHost, "301", ""},
      {"CheckExpiredCertificate",
       Road::Check,
       Certificate::Expired,
       {},
       Redirect::None,
       "12037",
       "The server's certificate has expired or is not valid yet."},
      {"CheckSelfSignedCertificate",
       Road::Check,
       Certificate::SelfSigned,
       {},
       Redirect::None,
       "12045",
       "The server's certificate was issued by an authority that is not trusted."},
      {"CheckCertificateForAnotherHost",
       Road::Check,
       Certificate::WrongHost,
       {},
       Redirect::None,
       "12038",
       "The server's certificate was issued for another host name."},
      {"CheckCertificateFromAnUnknownCa",
       Road::Check,
       Certificate::Untrusted,
       {},
       Redirect::None,
       "12045",
       "The server's certificate was issued by an authority that is not trusted."},
      {"CheckAnswerLargerThanAnyAnswer", Road::Check, Certificate::Trusted,
       HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = test::kEndless}, Redirect::None,
       "12152", "The server returned an invalid or unrecognized response."},
      {"InstallStalled", Road::Install, Certificate::Trusted, HttpAnswer{.misbehaviour = Misbehaviour::Stall},
       Redirect::None, timeout, ""},
      {"InstallCutOff", Road::Install, Certificate::Trusted, HalfWorker(Misbehaviour::LyingLength),
       Redirect::None, failed, ""},
      {"InstallReset", Road::Install, Certificate::Trusted, HalfWorker(Misbehaviour::Reset), Redirect::None,
       failed, ""},
      {"InstallRedirectedToPlainHttp", Road::Install, Certificate::Trusted, Redirected(302),
       Redirect::PlainHttp, redirect, refused},
      {"InstallRedirectedToAnotherHost", Road::Install, Certificate::Trusted, Redirected(301),
       Redirect::OtherHost, redirect, refused},
      {"InstallExpiredCertificate", Road::Install, Certificate::Expired, {}, Redirect::None, security, ""},
      {"InstallSelfSignedCertificate",
       Road::Install,
       Certificate::SelfSigned,
       {},
       Redirect::None,
       security,
       ""},
      {"InstallCertificateForAnotherHost",
       Road::Install,
       Certificate::WrongHost,
       {},
       Redirect::None,
       security,
       ""},
      {"InstallCertificateFromAnUnknownCa",
       Road::Install,
       Certificate::Untrusted,
       {},
       Redirect::None,
       security,
       ""},
  };
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HostileNetworkTest : public test::ClientFixture, public ::testing::WithParamInterface<Case> {
 protected:
  HostileNetworkTest() {
    mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  }

  std::string ProductText(std::u16string_view name) const {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (!test::IsolatedStore::Get(Hive::CurrentUser, ProductSettingsKey(mProduct), name, type, data))
      return "<absent>";
    if (type == platform::kRegDword && data.size() == 4) return std::to_string(data[0]);
    return ToUtf8(FromUtf16LeBytes(data));
  }

  test::ScopedEnv mCallTime{"FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("2")};
  test::ScopedEnv mMinRate{"FRESHEN_TEST_DOWNLOAD_MIN_RATE", std::string("1000")};
  test::ScopedEnv mRateWindow{"FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", std::string("2")};
  test::ScopedEnv mMaxAnswer{"FRESHEN_TEST_MAX_ANSWER_SIZE", std::string("65536")};
};

TEST_P(HostileNetworkTest, RunFailsSaysWhyStartsNothingAndLeavesNothing) {
  const Case& c = GetParam();
  LoopbackService hostile(c.certificate);
  // Where a redirect points: each would serve what was asked, were the client to follow.
  LoopbackService plain(Certificate::None);
  LoopbackService other;
  const bool check = c.road == Road::Check;
  const std::string path = check ? test::kQuickCheckPath : kWorkerPath;
  const std::string worker = test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH);
  for (LoopbackService* service : {&plain, &other}) {
    if (check) {
      service->ExpectServiceCall(path, "QuickCheckXML", test::QuickCheckResponse("", 0), test::kAnyNumber);
    } else {
      service->ExpectFile(path, worker, test::kAnyNumber);
    }
  }
  const std::string url = hostile.BaseUrl() + path.substr(1);
  HttpAnswer answer = c.answer;
  if (c.redirect == Redirect::PlainHttp)
    answer.headers.emplace_back("Location", plain.BaseUrl() + path.substr(1));
  if (c.redirect == Redirect::OtherHost)
    answer.headers.emplace_back("Location", "https://127.0.0.1:" + std::to_string(other.Port()) + path);
  // A bad certificate ends the connection before any request.
  if (c.certificate == Certificate::Trusted) hostile.Expect(check ? "POST" : "GET", path, answer);

  std::vector<std::string> options;
  if (check) {
    test::IsolatedStore::PutText(Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                                 FromUtf8(hostile.BaseUrl() + "Freshen/"));
    hostile.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
    hostile.Expect("GET", "/Freshen//Banner/Banner_Demo_Tool_1.bmp", HttpAnswer{.status = 404},
                   test::kAnyNumber);
    options = {"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"};
  } else {
    mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML",
                               test::QuickCheckResponse("1.2.9", 0, url));
    options = {"-QuickCheck", "-UpdateSilent"};
  }

  const int exitCode = RunClient(options, 2 * kRunLimit);

  const std::string log = Log();
  EXPECT_LT(mTook, kRunLimit) << log;
  if (check) {
    EXPECT_EQ(exitCode, END_RUN_ABORTED) << log;  // SERVER_NOT_REACHED, unattended
    EXPECT_NE(log.find("/QuickCheck result = " + c.code), std::string::npos) << log;
    EXPECT_EQ(ProductText(u"UpdateResult"), "0");
    EXPECT_EQ(ProductText(u"UpdateResultString"), "Server is temporarily unavailable during maintenance.");
  } else {
    EXPECT_EQ(exitCode, END_UPDATE_FAILED) << log;  // WORKER_FAILED, silent
    EXPECT_NE(log.find("Download from '" + url + "' failed with Code: " + c.code), std::string::npos) << log;
    // Install pressed, and the worker run failed; each report has a thread of its own, so either may come
    // first.
    EXPECT_THAT(ReportedStatuses(),
                ::testing::UnorderedElementsAre(REPORT_UPDATE_STARTED, REPORT_WORKER_FAILED))
        << log;
    EXPECT_FALSE(std::filesystem::exists(ProductFolder() + "/arguments.txt")) << "the worker was started";
    // Neither the worker nor a partial or temporary copy of it.
    EXPECT_EQ(test::FolderEntries(ProductFolder()), std::vector<std::string>{}) << log;
  }
  if (!c.says.empty()) {
    EXPECT_NE(log.find(c.says), std::string::npos) << log;
  }
  EXPECT_TRUE(plain.Requests().empty()) << "followed a redirect to plain http";
  EXPECT_TRUE(other.Requests().empty()) << "followed a redirect to another host";
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileNetworkTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& each) {
                           return std::string(each.param.name);
                         });

}  // namespace
}  // namespace freshen
