/*
 * Checks the client's HTTP layer by posting forms to a service on the loopback interface, after
 * two table tests for UrlEncode and SplitUrl that need no network. In a typical posting test the
 * service is told which request to expect and how to answer, a CHttpWrapper collects arguments,
 * and PostUrl sends them. PostUrl returns 0 for success, the HTTP status when that is a different
 * one, or an error number when the exchange fails. The answer argument takes the body on success
 * and the error text on a network error, but keeps its content when only the status is wrong.
 */
#include "transfer/http_wrapper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/system_error.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/url_parts.h"

namespace freshen {
namespace {

using test::HttpAnswer;
using test::LoopbackService;
using test::ScopedEnv;

// UTF-16 text of a test value written as UTF-8.
std::u16string U(const std::string& text) { return FromUtf8(text); }

// A loopback port that nothing listens on (it was free a moment ago).
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed port makes the system choose a free one, and getsockname then reads which it was.
  // The socket never listens, so a later connection to that port is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// ASCII letters and digits stay, a space becomes a plus sign, and other UTF-16 units become a
// percent sign with their value in lower-case hex. The value has at least two digits but is not
// cut to two: U+0009 gives %09, U+0100 gives %100. Even "-", "_", "." and "~" are encoded.
TEST(UrlEncodeTest, EncodesUnitByUnit) {
  const struct {
    std::u16string text;
    std::u16string encoded;
  } cases[] = {
      {u"", u""},
      {u"AZaz09", u"AZaz09"},
      {u"x y", u"x+y"},
      {u"\t", u"%09"},
      {u"\n", u"%0a"},
      {std::u16string(1, u'\0'), u"%00"},
      {u"<a>", u"%3ca%3e"},
      {u"-_.~", u"%2d%5f%2e%7e"},
      {u"%+&=/", u"%25%2b%26%3d%2f"},
      {u"\u00e4\u00ff", u"%e4%ff"},
      {u"\u0100", u"%100"},
      {u"\u30a2", u"%30a2"},
      {u"\U0001F600", u"%d83d%de00"},  // each unit of the surrogate pair, nothing in UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << ToUtf8(c.text);
}

TEST(SplitUrlTest, SplitsByTheSchemePrefix) {
  const struct {
    std::u16string url;
    bool secure;
    std::u16string server;
    std::u16string objectName;
  } cases[] = {
      {u"https://updates.example/Freshen/TesfrWebservice.asmx/QuickCheck", true, u"updates.example",
       u"Freshen/TesfrWebservice.asmx/QuickCheck"},
      {u"http://updates.example/a", false, u"updates.example", u"a"},
      // "https" further on does not make an address secure, nor cut characters off it.
      {u"http://host.example/https/x", false, u"host.example", u"https/x"},
      {u"http://https.example/", false, u"https.example", u""},
      {u"HTTPS://Host.Example/A", true, u"Host.Example", u"A"},
      {u"https://localhost:8443/x?y=1", true, u"localhost:8443", u"x?y=1"},
      {u"https://host.example", true, u"host.example", u""},
      // Without a known scheme the address is taken whole.
      {u"host.example/path", false, u"host.example", u"path"},
      {u"ftp://host.example/x", false, u"ftp:", u"/host.example/x"},
  };
  for (const auto& c : cases) {
    const UrlParts parts = SplitUrl(c.url);
    EXPECT_EQ(parts.secure, c.secure) << ToUtf8(c.url);
    EXPECT_EQ(parts.server, c.server) << ToUtf8(c.url);
    EXPECT_EQ(parts.objectName, c.objectName) << ToUtf8(c.url);
  }
}

// Posts against the loopback service with the test CA trusted and a short stall time (CTest runs every
// test without proxy variables).
class HttpWrapperTest : public ::testing::Test {
 protected:
  // The path is given without a leading slash because the base address already ends in one: "m"
  // arrives at the service as "/m".
  std::u16string Url(const LoopbackService& service, const std::string& path) const {
    return U(service.BaseUrl() + path);
  }

  test::LogCapture mLog;
  test::TrustTestCa mTrust;
  // Keeps the stalled answer case short. A test that needs longer removes the variable for its own
  // scope.
  ScopedEnv mTimeout{"FRESHEN_TEST_HTTP_TIMEOUT_SECONDS", "3"};
};

TEST_F(HttpWrapperTest, PostsTheFormWithItsOneHeader) {
  LoopbackService service;
  service.Expect("POST", "/Freshen/TesfrWebservice.asmx/QuickCheck", HttpAnswer{.body = "fine"});

  CHttpWrapper wrapper;
  // Here 1 means success, whereas PostUrl reports success as 0.
  EXPECT_EQ(wrapper.AddPostArgument(u"a", u"x y"), 1);
  EXPECT_EQ(wrapper.AddPostArgument(u"b", u"1/2"), 1);
  // A document is encoded by its caller and once more here.
  EXPECT_EQ(wrapper.AddPostArgument(u"QuickCheckXML", UrlEncode(u"<a>\u00e4</a>")), 1);
  std::u16string answer = u"before";
  EXPECT_EQ(wrapper.PostUrl(Url(service, "Freshen/TesfrWebservice.asmx/QuickCheck"), answer), 0);
  EXPECT_EQ(answer, u"fine");

  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const test::HttpRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/Freshen/TesfrWebservice.asmx/QuickCheck");
  // The arguments keep the order in which they were added. The document shows the double encoding:
  // the caller turns "<" into "%3c", and the wrapper then encodes that percent sign as "%25",
  // which gives "%253c".
  EXPECT_EQ(request.body, "a=x+y&b=1%2f2&QuickCheckXML=%253ca%253e%25e4%253c%252fa%253e");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.body.size()));
  EXPECT_EQ(request.Header("User-Agent"), "TessikFreshen");
  // Nothing else of the client's own, such as a list of accepted types.
  EXPECT_EQ(request.headers.count("Accept"), 0u);
  EXPECT_EQ(mLog.Text().find("ERR"), std::string::npos) << mLog.Text();
}

TEST_F(HttpWrapperTest, AnswerBytesComeThroughAsTheirOwnCharacters) {
  // Each byte becomes one UTF-16 unit of the same value, so the two UTF-8 bytes of one letter give
  // two characters. The row with a zero byte states its length of 4, since a plain literal would
  // end at the zero.
  const struct {
    std::string body;
    std::u16string answer;
  } cases[] = {
      {"<r>plain</r>", u"<r>plain</r>"},
      {"\xe4\xfc\xff", u"\u00e4\u00fc\u00ff"},  // Latin-1
      {"\xc3\xa4", u"\u00c3\u00a4"},            // UTF-8 of "ä", to be decoded by the reader
      {std::string("a\0b\x80", 4), std::u16string(u"a\0b\u0080", 4)},
      {"", u""},
  };
  for (const auto& c : cases) {
    LoopbackService service;
    service.Expect("POST", "/m", HttpAnswer{.body = c.body});
    CHttpWrapper wrapper;
    wrapper.AddPostArgument(u"x", u"1");
    // The earlier content gives the empty body its meaning: the answer must be replaced by an
    // empty text, not left alone.
    std::u16string answer = u"before";
    EXPECT_EQ(wrapper.PostUrl(Url(service, "m"), answer), 0);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(HttpWrapperTest, OtherStatusIsTheResultAndLeavesTheAnswer) {
  // 302 is handed back like the error statuses, so a redirect ends the call and is not followed.
  for (const int status : {404, 500, 302}) {
    LoopbackService service;
    service.Expect("POST", "/m", HttpAnswer{.status = status, .body = "not for the caller"});
    CHttpWrapper wrapper;
    wrapper.AddPostArgument(u"x", u"1");
    std::u16string answer = u"before";
    // Cleared first, so that the check after the call shows that an HTTP status is not recorded as
    // a system error.
    platform::SetLastSystemError(0);
    EXPECT_EQ(wrapper.PostUrl(Url(service, "m"), answer), status);
    EXPECT_EQ(answer, u"before");
    EXPECT_EQ(platform::LastSystemError(), 0u);
  }
  EXPECT_EQ(mLog.Text().find("ERR"), std::string::npos) << mLog.Text();
}

TEST_F(HttpWrapperTest, WithoutArgumentsNothingIsSentAndTheStatusIsUnreadable) {
  LoopbackService service;  // expects nothing: any request fails the test
  CHttpWrapper wrapper;
  std::u16string answer = u"before";
  // Adding no argument is what leads here: there is no request, hence no status to read, and 2 is
  // the result for that.
  EXPECT_EQ(wrapper.PostUrl(Url(service, "m"), answer), 2);
  EXPECT_EQ(answer, u"before");
  // The apostrophe is the single byte 0xB4, not its UTF-8 form, so the expected text must be
  // written with the escape.
  EXPECT_TRUE(mLog.Contains("Can\xb4t read status code.")) << mLog.Text();
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(HttpWrapperTest, ServerPartKeepsItsPortAndRejectsAnUnusableName) {
  LoopbackService service;
  service.Expect("POST", "/m", HttpAnswer{.body = "ok"});
  CHttpWrapper wrapper;
  wrapper.AddPostArgument(u"x", u"1");
  std::u16string answer;
  EXPECT_EQ(wrapper.PostUrl(U("https://127.0.0.1:" + std::to_string(service.Port()) + "/m"), answer), 0);
  EXPECT_EQ(answer, u"ok");

  // A server name that cannot name a server fails while connecting, before anything is sent.
  for (const char16_t* url : {u"https://user@localhost:1/m", u"https://localhost:99999/m", u"https:///m"}) {
    // Emptied so that the text of the previous address cannot be taken for this one's.
    answer.clear();
    EXPECT_EQ(wrapper.PostUrl(url, answer), 12005) << ToUtf8(url);
    // The caller and the log get the same text, but the prefix differs from the "send the request
    // failed" used once a connection is attempted.
    EXPECT_TRUE(mLog.Contains("extract server and objects failed because: " + ToUtf8(answer))) << mLog.Text();
  }
}

TEST_F(HttpWrapperTest, UserProxySettingsApply) {
  LoopbackService service;
  service.Expect("POST", "/m", HttpAnswer{.body = "direct"});
  // Nothing listens at the proxy's port, so an attempt to use the proxy shows itself as the result
  // of a refused connection.
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:" + std::to_string(ClosedPort()));
  std::u16string answer;
  {
    CHttpWrapper wrapper;
    wrapper.AddPostArgument(u"x", u"1");
    EXPECT_EQ(wrapper.PostUrl(Url(service, "m"), answer), 12029);  // the proxy is not there
  }
  // https_proxy is still set here; no_proxy exempts the service's host, so the second wrapper
  // connects directly. Only that call reaches the service, so one expected request is enough.
  ScopedEnv direct("no_proxy", "localhost");
  CHttpWrapper wrapper;
  wrapper.AddPostArgument(u"x", u"1");
  EXPECT_EQ(wrapper.PostUrl(Url(service, "m"), answer), 0);
  EXPECT_EQ(answer, u"direct");
}

// Each failure of the Internet layer: its number is the result, its text the answer and the log lines'
// data, and its number is left as the thread's last system error.
TEST_F(HttpWrapperTest, InternetErrorsEndTheCallWithTheirNumberAndText) {
  struct Case {
    const char* name;
    LoopbackService::Certificate certificate;
    std::optional<HttpAnswer> answer;  // nullopt: the request never arrives
    // A function, because the address depends on ports known only once the service of that round
    // is running.
    std::function<std::string(const LoopbackService&)> url;
    std::int32_t code;
  };
  const auto serviceUrl = [](const LoopbackService& service) { return service.BaseUrl() + "m"; };
  // The .invalid domain is reserved and does not resolve. In the two certificate rows the service
  // is running, but the connection is given up before the form is sent.
  const Case cases[] = {
      {"name not resolved", LoopbackService::Certificate::Trusted, std::nullopt,
       [](const LoopbackService&) { return std::string("https://freshen-test.invalid/m"); }, 12007},
      {"refused port", LoopbackService::Certificate::Trusted, std::nullopt,
       [](const LoopbackService&) { return "https://localhost:" + std::to_string(ClosedPort()) + "/m"; },
       12029},
      {"dropped connection", LoopbackService::Certificate::Trusted,
       HttpAnswer{.misbehaviour = HttpAnswer::Misbehaviour::DropConnection}, serviceUrl, 12030},
      {"stalled answer", LoopbackService::Certificate::Trusted,
       HttpAnswer{.misbehaviour = HttpAnswer::Misbehaviour::Stall}, serviceUrl, 12002},
      {"untrusted authority", LoopbackService::Certificate::Untrusted, std::nullopt, serviceUrl, 12045},
      {"certificate for another host", LoopbackService::Certificate::WrongHost, std::nullopt, serviceUrl,
       12038},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackService service(c.certificate);
    // A service without an expectation fails the test on any request, so the nullopt rows also
    // prove that nothing was sent.
    if (c.answer) service.Expect("POST", "/m", *c.answer);
    CHttpWrapper wrapper;
    wrapper.AddPostArgument(u"x", u"1");
    std::u16string answer = u"before";
    // Cleared so that the number read afterwards must come from this call.
    platform::SetLastSystemError(0);
    EXPECT_EQ(wrapper.PostUrl(U(c.url(service)), answer), c.code);
    EXPECT_EQ(platform::LastSystemError(), static_cast<std::uint32_t>(c.code));
    ASSERT_FALSE(answer.empty());
    EXPECT_NE(answer, u"before");
    const std::string text = ToUtf8(answer);
    // The wording is left open; what counts is that the caller's text appears twice in the log,
    // once after the prefix and once as a message of its own.
    EXPECT_TRUE(mLog.Contains("send the request failed because: " + text + "\r\n")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("] " + text + "\r\n")) << mLog.Text();
  }
}

TEST_F(HttpWrapperTest, AnswerLargerThanAnyOfTheServiceEndsTheCall) {
  ScopedEnv timeout("FRESHEN_TEST_HTTP_TIMEOUT_SECONDS", std::nullopt);  // a large answer takes its time
  LoopbackService service;
  // 16 << 20 is 16777216 bytes, or 16 MiB, and the body is one byte longer, the smallest size past
  // that limit.
  service.Expect("POST", "/m", HttpAnswer{.body = std::string((16 << 20) + 1, 'x')});
  CHttpWrapper wrapper;
  wrapper.AddPostArgument(u"x", u"1");
  std::u16string answer;
  EXPECT_EQ(wrapper.PostUrl(Url(service, "m"), answer), 12152);
  EXPECT_TRUE(mLog.Contains("send the request failed because: " + ToUtf8(answer) + "\r\n")) << mLog.Text();
}

}  // namespace
}  // namespace freshen
