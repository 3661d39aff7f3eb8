// The Internet session over WinINet against the fixture services: the request as the server sees it,
// the answer's status and bytes, and the bounds of a call (untrusted server, stall, trickle, size).
#include "platform/internet_session.h"
#include "platform/network_state.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <string>

#include "support/temp_env.h"
#include "win32/fixture_service.h"

namespace freshen {
namespace {

using test::FixtureService;
using test::ScopedEnv;

struct Exchange {
  bool sent = false;
  InternetError error;
  bool answered = false;
  std::uint32_t status = 0;
  std::string body;
};

// One request on a fresh session, as the HTTP wrapper makes it, with the answer read to its end.
Exchange Post(std::u16string_view server, const std::string& object, std::string_view body) {
  Exchange exchange;
  CInternetSession session;
  auto connection = session.GetHttpConnection(server, true, 443, exchange.error);
  EXPECT_TRUE(connection) << exchange.error.code;
  if (!connection) return exchange;
  auto request = connection->OpenRequest(u"POST", FromUtf8(object), exchange.error);
  EXPECT_TRUE(request) << exchange.error.code;
  if (!request) return exchange;
  exchange.sent =
      request->SendRequest("Content-Type: application/x-www-form-urlencoded", body, exchange.error);
  exchange.answered = request->QueryInfoStatusCode(exchange.status);
  char buffer[7];  // odd-sized, so that the answer comes in several pieces
  for (std::size_t count; (count = request->Read(buffer, sizeof buffer)) > 0;)
    exchange.body.append(buffer, count);
  return exchange;
}

TEST(InternetSessionTest, PostArrivesAsSentAndItsAnswerComesBackByteForByte) {
  FixtureService service;
  const std::string target = FixtureService::Unique("/echo");
  const std::string body = "a=x+y&b=%e4%0a&c=1%2f2";
  SetLastError(4711);
  const Exchange exchange = Post(service.Server("trusted"), target.substr(1), body);
  EXPECT_EQ(GetLastError(), 4711u) << "a step that did not fail leaves the last error as it was";
  ASSERT_TRUE(exchange.sent) << exchange.error.code;
  ASSERT_TRUE(exchange.answered);
  EXPECT_EQ(exchange.status, 200u);
  EXPECT_EQ(exchange.body, "<answer>\xc3\xa4 \x01 ok</answer>");

  const auto seen = service.WaitForRequest(target);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->service, "trusted");
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->body, body);
  EXPECT_EQ(seen->Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen->Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(seen->Header("User-Agent"), "TessikFreshen");
  EXPECT_EQ(seen->Header("Host"), "localhost:" + std::to_string(service.Port("trusted")));
  EXPECT_EQ(seen->Header("Cookie"), std::nullopt);
  EXPECT_EQ(seen->Header("Accept-Encoding"), std::nullopt) << "an encoded answer would not be read as sent";
}

// The object name goes into the request line escaped where a URL cannot carry it raw: no line end in
// it starts a header of its own.
TEST(InternetSessionTest, ObjectNameIsEscapedInTheRequestLine) {
  FixtureService service;
  const std::string target = FixtureService::Unique("/echo");
  const Exchange exchange =
      Post(service.Server("trusted"), target.substr(1) + "&n=a b\xc3\xa4\r\nX-Planted: 1", "x=1");
  ASSERT_TRUE(exchange.sent) << exchange.error.code;
  const auto seen = service.WaitForRequest(target + "&n=a%20b%C3%A4%0D%0AX-Planted:%201");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Header("X-Planted"), std::nullopt);
}

// A status other than 200 comes back as it is, with its body; a redirect is the caller's to see.
TEST(InternetSessionTest, StatusOfTheAnswerComesBackUnfollowed) {
  FixtureService service;
  for (const int status : {302, 401, 404, 500}) {
    SCOPED_TRACE(status);
    const Exchange exchange =
        Post(service.Server("trusted"), FixtureService::Unique("/status/" + std::to_string(status)).substr(1),
             "x=1");
    ASSERT_TRUE(exchange.sent) << exchange.error.code;
    ASSERT_TRUE(exchange.answered);
    EXPECT_EQ(exchange.status, static_cast<std::uint32_t>(status));
    EXPECT_EQ(exchange.body, "status " + std::to_string(status));
  }
}

TEST(InternetSessionTest, ServerNameThatNoServerCanHaveIsAnInvalidAddress) {
  for (const char16_t* server :
       {u"", u":443", u"local host", u"user@localhost", u"localhost:0", u"localhost:65536", u"localhost:44x",
        u"a:1:2", u"[::1", u"[::1]x", u"host/path"}) {
    SCOPED_TRACE(ToUtf8(server));
    CInternetSession session;
    InternetError error;
    SetLastError(4711);
    EXPECT_FALSE(session.GetHttpConnection(server, true, 443, error));
    EXPECT_EQ(error.code, internet_error::kInvalidUrl);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(internet_error::kInvalidUrl));
  }
}

TEST(InternetSessionTest, ClosedSessionGivesNoConnectionAndNoError) {
  CInternetSession session;
  session.Close();
  InternetError error;
  EXPECT_FALSE(session.GetHttpConnection(u"localhost", true, 443, error));
  EXPECT_EQ(error.code, 0);
}

// Certificates always verify: nothing is sent to a server whose certificate no trusted authority
// issued. Windows reports 12045 (unknown authority); Wine 8 reports 12057 (revocation not checked)
// for the same certificate, without a message.
TEST(InternetSessionTest, UntrustedServerFailsBeforeAnyRequest) {
  FixtureService service;
  const std::string target = FixtureService::Unique("/echo");
  const Exchange exchange = Post(service.Server("untrusted"), target.substr(1), "x=1");
  const DWORD expected =
      test::RunsUnderWine() ? ERROR_INTERNET_SEC_CERT_REV_FAILED : ERROR_INTERNET_INVALID_CA;
  EXPECT_FALSE(exchange.sent);
  EXPECT_EQ(exchange.error.code, static_cast<std::int32_t>(expected));
  EXPECT_EQ(GetLastError(), expected);
  EXPECT_FALSE(exchange.answered);
  EXPECT_EQ(exchange.body, "");
  for (const auto& request : service.Requests()) EXPECT_NE(request.service, "untrusted") << request.target;
}

// A server that sends nothing ends the call after the stall time; one that trickles, after the call's
// total time. Either ends with the timeout error and no answer.
TEST(InternetSessionTest, StalledOrTricklingAnswerEndsWithTheTimeout) {
  FixtureService service;
  ScopedEnv stall("FRESHEN_TEST_HTTP_TIMEOUT_SECONDS", std::string("1"));
  ScopedEnv total("FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("3"));
  for (const char* path : {"/stall", "/trickle"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const Exchange exchange = Post(service.Server("trusted"), FixtureService::Unique(path).substr(1), "x=1");
    // A hang guard: the trickle alone would take 50 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(exchange.sent);
    EXPECT_EQ(exchange.error.code, internet_error::kTimeout);
    EXPECT_EQ(exchange.body, "");
  }
}

// An answer beyond the largest one accepted ends the call, whether its length was announced or not;
// one at the limit is read whole.
TEST(InternetSessionTest, AnswerAboveTheSizeLimitIsRefused) {
  FixtureService service;
  ScopedEnv total("FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("20"));
  for (const char* path : {"/answer/5000", "/answer/endless"}) {
    SCOPED_TRACE(path);
    ScopedEnv limit("FRESHEN_TEST_MAX_ANSWER_SIZE", std::string("4999"));
    const Exchange exchange = Post(service.Server("trusted"), FixtureService::Unique(path).substr(1), "x=1");
    EXPECT_FALSE(exchange.sent);
    EXPECT_EQ(exchange.error.code, internet_error::kInvalidServerResponse);
    EXPECT_EQ(exchange.body, "");
  }
  ScopedEnv limit("FRESHEN_TEST_MAX_ANSWER_SIZE", std::string("5000"));
  const Exchange exchange =
      Post(service.Server("trusted"), FixtureService::Unique("/answer/5000").substr(1), "x=1");
  ASSERT_TRUE(exchange.sent) << exchange.error.code;
  EXPECT_EQ(exchange.body, test::Filler(5000));
}

// The test build's hook decides over what the Internet layer says.
TEST(NetworkStateTest, TestHookDecidesWhetherTheMachineIsOnline) {
  {
    ScopedEnv network("FRESHEN_TEST_NETWORK", std::string("offline"));
    EXPECT_FALSE(platform::IsInternetConnected());
  }
  ScopedEnv network("FRESHEN_TEST_NETWORK", std::string("online"));
  EXPECT_TRUE(platform::IsInternetConnected());
}

}  // namespace
}  // namespace freshen
