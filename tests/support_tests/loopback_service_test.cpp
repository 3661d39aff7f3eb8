/*
 * Drives the loopback HTTP service with a real libcurl client, then checks the form decoding, the
 * certificate files and the environment override that go with it. Most tests take one path:
 * construct a LoopbackService, announce answers, append a path to BaseUrl(), run Fetch and compare
 * the Reply with what Requests() recorded. A service reports unexpected, unreadable and missing
 * requests as test failures. Tests that provoke such a failure therefore keep the whole life of
 * the service in a helper function and run that helper inside EXPECT_NONFATAL_FAILURE.
 */
#include "support/loopback_service.h"

#include <curl/curl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_for.h"
#include "text/convert.h"
#include "transfer/http_wrapper.h"

namespace freshen::test {
namespace {

// With a leading slash, as expectations name paths. URLs spell the path without it, because
// BaseUrl() already ends in one.
const char* const kQuickCheckPath = "/Freshen/TesfrWebservice.asmx/QuickCheck";

// The client's form encoding of 8-bit text, every byte one unit.
std::string ClientUrlEncode(const std::string& text) { return ToLatin1(UrlEncode(FromLatin1(text))); }

// What one transfer left behind. Status 0 is libcurl's value for no response at all, and length -1
// its value for an unknown length, as with a chunked body.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string contentType;
  curl_off_t contentLength = -1;
  std::string redirectUrl;  // the Location of a redirect (never followed)
  long osError = 0;         // the system error that ended the transfer
  long verifyResult = 0;    // the certificate check's result
};

// The defaults make a plain GET that trusts the test CA. Callers name fields with designated
// initializers, which must follow the declaration order, so moving a field breaks them.
struct Call {
  std::string method = "GET";
  std::string body{};
  std::string contentType{};
  std::string caFile = TestPkiFile("ca.pem");
  // Limits the whole transfer, connecting and the TLS handshake included.
  long timeoutMs = 20000;
};

// libcurl's write callback. It may run many times for one body, so it appends; the data has no
// terminator, hence the explicit length. Returning fewer bytes than were offered would make
// libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

// A verifying libcurl client that trusts only the CA file of each call; it keeps its connection open
// between calls.
class Client {
 public:
  Reply Fetch(const std::string& url, const Call& call = {});

 private:
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> mCurl{curl_easy_init(), curl_easy_cleanup};
};

// Runs one blocking transfer. All options are set anew each time, so only the kept connection
// carries over from an earlier call. A failure ends up in reply.code, with the other fields
// holding whatever had arrived by then.
Reply Client::Fetch(const std::string& url, const Call& call) {
  Reply reply;
  CURL* curl = mCurl.get();
  // Puts the options back to their defaults but leaves live connections open. Without it a GET
  // after a POST on the same Client would still be a POST.
  curl_easy_reset(curl);
  curl_slist* headers = nullptr;
  // Without an explicit type libcurl labels a POST application/x-www-form-urlencoded by itself.
  if (!call.contentType.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + call.contentType).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Some tests fetch on several threads, and signals used for timeouts would not mix with that.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CAINFO, call.caFile.c_str());
  // Clears any built-in CA directory, so that call.caFile alone decides which certificates are
  // trusted.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host of the URL; the wrong-host case rests
  // on it.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, call.timeoutMs);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (call.method == "POST") {
    // Without a size libcurl would measure the body with strlen and cut it at a null byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
    // This option also turns the request into a POST. libcurl keeps the pointer and copies
    // nothing, so call.body has to stay alive until the transfer is done.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.c_str());
  } else if (call.method != "GET") {
    // Replaces only the method word. libcurl still treats the transfer as a GET, so call.body is
    // not sent on this branch.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  }
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  // The string belongs to the curl handle, so it is copied; it stays null when the answer named no
  // type.
  char* contentType = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
  if (contentType) reply.contentType = contentType;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reply.contentLength);
  // libcurl fills this in because following redirects is left off: it is the address it would have
  // gone to next.
  char* redirectUrl = nullptr;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirectUrl);
  if (redirectUrl) reply.redirectUrl = redirectUrl;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &reply.osError);
  curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &reply.verifyResult);
  // Freed only after the transfer, since the handle refers to the list and does not copy it.
  // Freeing a null list does nothing.
  curl_slist_free_all(headers);
  return reply;
}

// Uses a temporary Client, so every call opens its own connection and closes it on return, and
// threads calling it share no curl handle.
Reply Fetch(const std::string& url, const Call& call = {}) { return Client().Fetch(url, call); }

// Waits until the service has seen `count` requests, at most `limit`.
bool AwaitRequests(const LoopbackService& service, std::size_t count,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
  return test::WaitFor([&] { return service.Requests().size() >= count; }, limit);
}

// A service call as the client makes it: the document form-encoded, then encoded once more as the value.
Call ServiceCall(const std::string& argumentName, const std::string& document) {
  return {.method = "POST",
          .body = argumentName + "=" + ClientUrlEncode(ClientUrlEncode(document)),
          .contentType = "application/x-www-form-urlencoded"};
}

// Covers the whole round trip. The announced XML comes back as the escaped text of a single string
// element, so its angle brackets, ampersand and quotes turn into entities.
TEST(LoopbackServiceTest, ServiceCallDecodesTheFormTwiceAndAnswersTheWrappedResponse) {
  // 8-bit text as the client prints it: "Größe" in ISO 8859-1, with bytes that look like hex digits after
  // every escape.
  const std::string document =
      "<?xml version=\"1.0\" ?>\n<QuickCheck>\n    <ProgramName>Gr\xF6\xDF"
      "e 1+1 &amp; 100%</ProgramName>\n    <Empty />\n</QuickCheck>\n";
  LoopbackService service;
  service.ExpectServiceCall(kQuickCheckPath, "QuickCheckXML",
                            "<QuickCheckResponse><ErrorMessage>a & b < \"c\" > Größe</ErrorMessage>"
                            "</QuickCheckResponse>");

  const Reply reply = Fetch(service.BaseUrl() + "Freshen/TesfrWebservice.asmx/QuickCheck",
                            ServiceCall("QuickCheckXML", document));

  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "text/xml; charset=utf-8");
  EXPECT_EQ(reply.body,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">"
            "&lt;QuickCheckResponse&gt;&lt;ErrorMessage&gt;a &amp; b &lt; &quot;c&quot; &gt; Größe"
            "&lt;/ErrorMessage&gt;&lt;/QuickCheckResponse&gt;</string>");
  // ServiceDocuments() holds the text after both decodings, byte for byte, whereas the body in
  // Requests() is still encoded as it was sent.
  EXPECT_EQ(service.ServiceDocuments(), std::vector<std::string>{document});
  const std::vector<HttpRequest> requests = service.Requests();
  // Fatal, because the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kQuickCheckPath);
  // The odd spelling shows that Header() finds a field whatever the case of its name.
  EXPECT_EQ(requests[0].Header("content-TYPE"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, ServiceCall("QuickCheckXML", document).body);
  EXPECT_EQ(requests[0].headers.count("REMOTE_ADDR"), 0u) << "only headers the client sent";
}

// The failure text is a part that the reported message must contain, not the whole message.
struct UnreadableCall {
  const char* name;
  Call call;
  const char* failure;
};

// The service is created and destroyed in here, so whatever it reports up to its end falls within
// the macro around the call.
Reply CallOnce(const Call& call) {
  LoopbackService service;
  service.ExpectServiceCall(kQuickCheckPath, "QuickCheckXML", "<R/>");
  return Fetch(service.BaseUrl() + "Freshen/TesfrWebservice.asmx/QuickCheck", call);
}

// EXPECT_NONFATAL_FAILURE wants exactly one failure. An unreadable call must therefore still use
// up its expectation, or the service would also complain that the announced call never came.
TEST(LoopbackServiceTest, ServiceCallThatCannotBeReadFailsTheTestAndIsAnswered500) {
  Call plainText = ServiceCall("QuickCheckXML", "<A/>");
  plainText.contentType = "text/plain";
  Call twoArguments = ServiceCall("QuickCheckXML", "<A/>");
  // Added after the encoding, so the ampersand really separates a second argument.
  twoArguments.body += "&more=1";
  Call encodedThrice = ServiceCall("QuickCheckXML", "<A/>");
  // Two decodings leave one layer of escapes in place, and that text is not XML.
  encodedThrice.body = "QuickCheckXML=" + ClientUrlEncode(ClientUrlEncode(ClientUrlEncode("<A/>")));
  // In the null byte row the length 7 counts four bytes of XML, the null and two bytes after it.
  // Without the length the string would end before the null and be well-formed.
  const UnreadableCall cases[] = {
      {"wrong content type", plainText, "Content-Type is \"text/plain\""},
      {"other argument name", ServiceCall("UpdateStatusXML", "<A/>"),
       "not the single argument QuickCheckXML"},
      {"more than one argument", twoArguments, "not the single argument QuickCheckXML"},
      {"not well-formed", ServiceCall("QuickCheckXML", "<A><B></A>"), "is not a well-formed XML document"},
      {"null byte", ServiceCall("QuickCheckXML", std::string("<A/>\0<B", 7)),
       "is not a well-formed XML document"},
      {"encoded three times", encodedThrice, "is not a well-formed XML document"},
  };
  for (const UnreadableCall& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply;
    EXPECT_NONFATAL_FAILURE(reply = CallOnce(c.call), c.failure);
    EXPECT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, 500);
  }
}

// The first fetch meets the only expectation, which leaves the second request as the single thing
// to complain about. Asking for the announced path again shows that a used-up expectation does not
// answer twice.
Reply FetchUnannounced(const std::string& target) {
  LoopbackService service;
  service.Expect("GET", "/announced", {});
  Fetch(service.BaseUrl() + "announced");
  return Fetch(service.BaseUrl() + target);
}

TEST(LoopbackServiceTest, UnexpectedRequestIsAnswered404AndFailsTheTest) {
  Reply reply;
  EXPECT_NONFATAL_FAILURE(reply = FetchUnannounced("announced?again=1"),
                          "unexpected request GET /announced?again=1");
  EXPECT_EQ(reply.status, 404);
  EXPECT_NONFATAL_FAILURE(reply = FetchUnannounced("other"), "unexpected request GET /other");
  EXPECT_EQ(reply.status, 404);
}

// Whether a request is still missing is known only when the service ends, so the failure is raised
// as the local service goes out of scope, still inside the caller's macro.
void ExpectTwiceFetchOnce() {
  LoopbackService service;
  // The last argument is the number of requests the expectation takes; left out, it is one.
  service.Expect("GET", "/twice", {}, 2);
  Fetch(service.BaseUrl() + "twice");
}

TEST(LoopbackServiceTest, ExpectedRequestThatNeverCameFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(ExpectTwiceFetchOnce(), "expected GET /twice 2 time(s), it came 1 time(s)");
}

// The first GET uses up the 500 answer, and the other two take the entry that is good for two. The
// POST between them matches by method and leaves the GET counts alone. A query plays no part in
// the matching.
TEST(LoopbackServiceTest, RequestTakesTheFirstExpectationThatStillWantsIt) {
  LoopbackService service;
  service.Expect("GET", "/file", {.status = 500, .body = "first", .contentType = "text/plain"});
  service.Expect("GET", "/file", {.body = "\x01garbage\xFF", .contentType = "text/xml"}, 2);
  service.Expect("POST", "/file", {.status = 201, .body = "posted"});

  const Reply first = Fetch(service.BaseUrl() + "file");
  const Reply second = Fetch(service.BaseUrl() + "file?query=1");
  const Reply posted = Fetch(service.BaseUrl() + "file", {.method = "POST", .body = "x"});
  const Reply third = Fetch(service.BaseUrl() + "file");

  EXPECT_EQ(first.status, 500);
  EXPECT_EQ(first.body, "first");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "\x01garbage\xFF");
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(posted.body, "posted");
  EXPECT_EQ(third.status, 200);
  const std::vector<HttpRequest> requests = service.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // The path drops the query, while the target keeps it.
  EXPECT_EQ(requests[1].path, "/file");
  EXPECT_EQ(requests[1].target, "/file?query=1");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].body, "x");
}

TEST(LoopbackServiceTest, ServesFileBytesWithTheirLength) {
  std::string bytes;
  // As 7 and 256 have no common factor, the pattern runs through all 256 byte values, null and
  // line ends included, before it repeats.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 256);
  LoopbackService service;
  service.ExpectFile("/Freshen/TessikFreshenWorker", bytes);

  const Reply reply = Fetch(service.BaseUrl() + "Freshen/TessikFreshenWorker");

  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/octet-stream");
  EXPECT_EQ(reply.contentLength, static_cast<curl_off_t>(bytes.size()));
  // Compared outside EXPECT_EQ, which would print both 70000-byte strings on a mismatch.
  EXPECT_TRUE(reply.body == bytes);
}

TEST(LoopbackServiceTest, DroppedConnectionGivesTheClientNoAnswer) {
  LoopbackService service;
  service.Expect("POST", "/drop",
                 {.body = "never sent", .misbehaviour = HttpAnswer::Misbehaviour::DropConnection});

  const Reply reply = Fetch(service.BaseUrl() + "drop", {.method = "POST", .body = "a=1"});

  // Which error libcurl picks is left open; what counts is that no status and no body arrived.
  EXPECT_NE(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.body, "");
  // The request is recorded, body included, although no answer went out.
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].body, "a=1");
}

TEST(LoopbackServiceTest, StalledAnswerRunsIntoTheClientTimeout) {
  LoopbackService service;
  service.Expect("GET", "/ready", {.body = "ok"});
  service.Expect("GET", "/stall", {.body = "never sent", .misbehaviour = HttpAnswer::Misbehaviour::Stall});
  // One Client for both calls, because the free Fetch would connect anew for the second.
  Client client;
  // The connection is made first, so the short timeout runs while the answer is awaited.
  ASSERT_EQ(client.Fetch(service.BaseUrl() + "ready").body, "ok");

  const Reply reply = client.Fetch(service.BaseUrl() + "stall", {.timeoutMs = 1000});

  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.body, "");
  // The client gives up by its own clock, so the test waits for the service's record instead of
  // reading it once.
  EXPECT_TRUE(AwaitRequests(service, 2));
}

// The service has a few threads: a stalled answer whose client gave up must not keep one.
TEST(LoopbackServiceTest, StalledAnswersWhoseClientsLeftHoldNoThreadOfTheService) {
  LoopbackService service;
  service.Expect("GET", "/ready", {.body = "ok"});
  service.Expect("GET", "/stall", {.misbehaviour = HttpAnswer::Misbehaviour::Stall}, kAnyNumber);
  // The calls run one after another, each waiting out its 300 ms, about 3.6 s in all. If every
  // stalled answer kept its thread, the service would run out of them and the last request would
  // time out.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(Fetch(service.BaseUrl() + "stall", {.timeoutMs = 300}).code, CURLE_OPERATION_TIMEDOUT);
  }

  EXPECT_EQ(Fetch(service.BaseUrl() + "ready", {.timeoutMs = 5000}).body, "ok");
}

TEST(LoopbackServiceTest, ClientStillWaitingForAStalledAnswerWhenTheServiceEndsSeesAnError) {
  // Both variables outlive the block, so the service can end while the thread is still waiting.
  // The reply is read only after join(), which puts the thread's write before the read.
  Reply reply;
  std::thread client;
  {
    LoopbackService service;
    service.Expect("GET", "/stall", {.misbehaviour = HttpAnswer::Misbehaviour::Stall});
    // The URL is built on the test thread and captured by value, so the client thread never
    // touches the service object that is about to be destroyed.
    client = std::thread([&reply, url = service.BaseUrl() + "stall"] { reply = Fetch(url); });
    // Without this wait the service could end before the request reached it, and the client would
    // meet a failed connection instead of an abandoned answer. A fatal check would return with the
    // thread unjoined, which terminates the program.
    EXPECT_TRUE(AwaitRequests(service, 1));
  }
  client.join();
  EXPECT_NE(reply.code, CURLE_OK);
  // A timeout would mean that the client sat out its full 20 s and the ending service had not let
  // go of it.
  EXPECT_NE(reply.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(LoopbackServiceTest, TrickleSendsTheWholeBodyInPiecesWithPauses) {
  const std::string body = "0123456789abcdefghijklmnopqrstuvwxyz";
  LoopbackService service;
  service.Expect("GET", "/slow",
                 {.body = body,
                  .misbehaviour = HttpAnswer::Misbehaviour::Trickle,
                  .trickleBytes = 4,
                  .tricklePause = std::chrono::milliseconds(30)});
  // The span includes connecting, so only a lower limit can be checked: 36 bytes in pieces of 4
  // make nine pieces and eight pauses, 240 ms.
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = Fetch(service.BaseUrl() + "slow");
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.body, body);
  EXPECT_EQ(reply.contentLength, static_cast<curl_off_t>(body.size()));
  EXPECT_GE(took, std::chrono::milliseconds(8 * 30));  // nine pieces, a pause after each but the last
}

// The body is the 5 bytes of "head:" plus 40000 of filler. FillerByte counts from the start of the
// whole body, so the first filler byte is number 5, not 0.
TEST(LoopbackServiceTest, ChunkedBodyHasNoLengthAndEndsWithItsFiller) {
  LoopbackService service;
  service.Expect("GET", "/chunked",
                 {.body = "head:", .misbehaviour = HttpAnswer::Misbehaviour::Chunked, .fillerBytes = 40000});
  const Reply reply = Fetch(service.BaseUrl() + "chunked");

  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.contentLength, -1);
  ASSERT_EQ(reply.body.size(), 40005u);
  EXPECT_EQ(reply.body.substr(0, 5), "head:");
  for (std::size_t i = 5; i < reply.body.size(); ++i) ASSERT_EQ(reply.body[i], FillerByte(i)) << i;
}

TEST(LoopbackServiceTest, LyingLengthIsAnnouncedWhateverTheBodyIs) {
  LoopbackService service;
  // The client stops after the 4 announced bytes. The filler never runs out, so this answer ends
  // only because the client leaves.
  service.Expect("GET", "/short",
                 {.body = "0123456789",
                  .misbehaviour = HttpAnswer::Misbehaviour::LyingLength,
                  .fillerBytes = kEndless,
                  .announcedLength = 4});
  // Ten bytes come where 1000 were promised, and the connection then closes, which libcurl reports
  // as a partial file.
  service.Expect(
      "GET", "/long",
      {.body = "0123456789", .misbehaviour = HttpAnswer::Misbehaviour::LyingLength, .announcedLength = 1000});
  const Reply shorter = Fetch(service.BaseUrl() + "short");
  const Reply longer = Fetch(service.BaseUrl() + "long");

  EXPECT_EQ(shorter.contentLength, 4);
  EXPECT_EQ(shorter.body, "0123");
  EXPECT_EQ(longer.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(longer.code);
  EXPECT_EQ(longer.body, "0123456789");
}

// The reset comes after the bytes sent before it: the client has them, then sees the connection reset.
TEST(LoopbackServiceTest, ResetEndsTheConnectionWithAResetAfterTheBytesSent) {
  LoopbackService service;
  // Announcing 1000 bytes keeps the client reading after the ten it gets. With the true length its
  // transfer would be complete before the reset mattered.
  service.Expect(
      "GET", "/reset",
      {.body = "0123456789", .misbehaviour = HttpAnswer::Misbehaviour::Reset, .announcedLength = 1000});
  service.Expect("GET", "/after", {.body = "still serving"});

  const Reply reply = Fetch(service.BaseUrl() + "reset");

  // A closed connection would end the body early (CURLE_PARTIAL_FILE); a reset one fails the read. The
  // system error is the reset, or the broken pipe that libcurl's goodbye to the reset peer runs into.
  EXPECT_EQ(reply.code, CURLE_RECV_ERROR) << curl_easy_strerror(reply.code);
  EXPECT_TRUE(reply.osError == ECONNRESET || reply.osError == EPIPE) << reply.osError;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentLength, 1000);
  EXPECT_EQ(reply.body, "0123456789");
  EXPECT_EQ(Fetch(service.BaseUrl() + "after").body, "still serving");
}

TEST(LoopbackServiceTest, AnswersCarryTheirHeaderLinesWrittenByHandOrNot) {
  LoopbackService service;
  const HttpAnswer moved{
      .status = 302, .body = "moved", .headers = {{"Location", "http://elsewhere.example/x"}}};
  HttpAnswer movedByHand = moved;
  movedByHand.misbehaviour = HttpAnswer::Misbehaviour::LyingLength;
  // This is the true length of "moved", so the client sees an ordinary complete answer, only sent
  // the other way. Both ways have to carry the Location line.
  movedByHand.announcedLength = 5;
  service.Expect("GET", "/moved", moved);
  service.Expect("GET", "/moved", movedByHand);

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Reply reply = Fetch(service.BaseUrl() + "moved");
    EXPECT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.redirectUrl, "http://elsewhere.example/x");
    EXPECT_EQ(reply.body, "moved");
  }
}

void MisbehaveWithoutTls(Reply& reply, std::string& baseUrl) {
  LoopbackService service(LoopbackService::Certificate::None);
  baseUrl = service.BaseUrl();
  service.Expect("GET", "/plain", {.body = "plain", .misbehaviour = HttpAnswer::Misbehaviour::Stall});
  reply = Fetch(baseUrl + "plain");
}

TEST(LoopbackServiceTest, ServiceWithoutTlsSpeaksPlainHttpAndCannotMisbehave) {
  LoopbackService service(LoopbackService::Certificate::None);
  service.ExpectFile("/file", "bytes");
  // The slash at the end is what lets the tests append paths directly.
  ASSERT_EQ(service.BaseUrl(), "http://localhost:" + std::to_string(service.Port()) + "/");
  const Reply reply = Fetch(service.BaseUrl() + "file");
  EXPECT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.body, "bytes");

  Reply answered;
  std::string baseUrl;
  // The stall is reported but not carried out: the announced body still reaches the client.
  EXPECT_NONFATAL_FAILURE(MisbehaveWithoutTls(answered, baseUrl), "a misbehaviour needs TLS: GET /plain");
  EXPECT_EQ(answered.body, "plain");
}

// An endless body goes on until the client leaves; the service still stops at once afterwards.
TEST(LoopbackServiceTest, EndlessBodyRunsUntilTheClientGivesUp) {
  Reply reply;
  {
    // The inner block ends the service before the checks, so a service unable to break off its
    // endless body would hang here.
    LoopbackService service;
    service.Expect("GET", "/endless",
                   {.misbehaviour = HttpAnswer::Misbehaviour::Chunked, .fillerBytes = kEndless});
    reply = Fetch(service.BaseUrl() + "endless", {.timeoutMs = 300});
  }
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(reply.code);
  EXPECT_GT(reply.body.size(), 16384u);
  // This answer has no body of its own, so it starts with the first filler bytes.
  EXPECT_EQ(reply.body.substr(0, 4), "abcd");
}

TEST(LoopbackServiceTest, ServesConcurrentClients) {
  constexpr int kClients = 8;
  LoopbackService service;
  service.Expect("GET", "/many", {.body = "ok"}, kClients);
  // Sized up front, so the references held by the threads stay valid and each thread writes only
  // its own element.
  std::vector<Reply> replies(kClients);
  std::vector<std::thread> clients;
  for (Reply& reply : replies) {
    clients.emplace_back([&reply, url = service.BaseUrl() + "many"] { reply = Fetch(url); });
  }
  for (std::thread& client : clients) client.join();
  for (const Reply& reply : replies) EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(service.Requests().size(), static_cast<std::size_t>(kClients));
}

// The CA file is what the client trusts; the certificate is what the service presents.
struct CertificateCase {
  const char* name;
  LoopbackService::Certificate certificate;
  const char* caFile;
  CURLcode expected;
};

TEST(LoopbackServiceTest, VerifyingClientAcceptsOnlyTheTrustedCertificateForItsHost) {
  using Certificate = LoopbackService::Certificate;
  const CertificateCase cases[] = {
      {"trusted", Certificate::Trusted, "ca.pem", CURLE_OK},
      {"untrusted CA", Certificate::Untrusted, "ca.pem", CURLE_PEER_FAILED_VERIFICATION},
      {"untrusted CA when trusted", Certificate::Untrusted, "untrusted-ca.pem", CURLE_OK},
      {"wrong host", Certificate::WrongHost, "ca.pem", CURLE_PEER_FAILED_VERIFICATION},
      {"expired", Certificate::Expired, "ca.pem", CURLE_PEER_FAILED_VERIFICATION},
      {"self-signed", Certificate::SelfSigned, "ca.pem", CURLE_PEER_FAILED_VERIFICATION},
      {"self-signed when trusted", Certificate::SelfSigned, "selfsigned-server.pem", CURLE_OK},
  };
  for (const CertificateCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackService service(c.certificate);
    // Announced only where the client will get through; in the refused cases the request never
    // comes, and the missing one would fail the test.
    if (c.expected == CURLE_OK) service.Expect("GET", "/probe", {.body = "ok"});

    const Reply reply = Fetch(service.BaseUrl() + "probe", {.caFile = TestPkiFile(c.caFile)});

    EXPECT_EQ(reply.code, c.expected) << curl_easy_strerror(reply.code);
    // libcurl checks the certificate before it sends the request, so a refused service sees none.
    EXPECT_EQ(service.Requests().size(), c.expected == CURLE_OK ? 1u : 0u);
  }
}

// Each bad certificate fails for its own reason, the one the client tells its user.
TEST(LoopbackServiceTest, ExpiredAndSelfSignedCertificatesFailForTheirOwnReasons) {
  // Neither service gets an expectation, as a refused client sends no request. The verify result
  // is OpenSSL's own code, finer than the one curl error that both cases share.
  LoopbackService expired(LoopbackService::Certificate::Expired);
  LoopbackService selfSigned(LoopbackService::Certificate::SelfSigned);
  EXPECT_EQ(Fetch(expired.BaseUrl() + "probe").verifyResult, X509_V_ERR_CERT_HAS_EXPIRED);
  EXPECT_EQ(Fetch(selfSigned.BaseUrl() + "probe").verifyResult, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
}

TEST(FormDecodeTest, InvertsTheDoubleClientEncodingOfEveryLatin1Unit) {
  // For 0xE4 the text encodes once to %e4a1F%e4. A decoder taking more than two digits would
  // swallow part of the a1F.
  for (int unit = 0; unit < 256; ++unit) {
    // Followed by characters that could pass for further hex digits.
    const std::string text = std::string(1, static_cast<char>(unit)) + "a1F" + static_cast<char>(unit);
    EXPECT_EQ(FormDecode(FormDecode(ClientUrlEncode(ClientUrlEncode(text)))), text) << "unit " << unit;
  }
}

// A plus becomes a blank, and %2b a plus. An escape that is cut short, as in %4, or has a wrong
// digit, as in %4g, stays as it stands.
TEST(FormDecodeTest, DecodesTwoDigitEscapesAndBlanksAndKeepsEverythingElse) {
  const struct {
    const char* encoded;
    // A std::string rather than a pointer, so that the decoded null byte counts as content.
    std::string decoded;
  } cases[] = {
      {"a+b", "a b"},
      {"%3c%3C%2b", "<<+"},
      {"Gr%f6%dfe",
       "Gr\xF6\xDF"
       "e"},
      {"%e4a",
       "\xE4"
       "a"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(FormDecode(c.encoded), c.decoded) << c.encoded;
}

// The encoder writes all significant hex digits of a unit and the decoder takes two. U+30A2
// becomes %30a2, of which %30 decodes to the digit 0 and a2 remains, giving "0a2".
TEST(FormDecodeTest, UnitAboveLatin1ComesBackAsItsFirstTwoDigitsAndTheRestAsText) {
  EXPECT_EQ(ToLatin1(UrlEncode(u"\u0e4a")), "%e4a");  // the same as for "äa"
  EXPECT_EQ(FormDecode(ToLatin1(UrlEncode(u"\u0e4a"))),
            "\xE4"
            "a");
  EXPECT_EQ(FormDecode(ToLatin1(UrlEncode(u"\u30a2"))), "0a2");
}

TEST(FormDecodeTest, ParseFormSplitsArgumentsAndDecodesBothSides) {
  using Form = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ParseForm("a=x+y&b=1%2f2"), (Form{{"a", "x y"}, {"b", "1/2"}}));
  // Only the first equals sign splits. An argument without one gets an empty value, and an empty
  // name is kept.
  EXPECT_EQ(ParseForm("n%61me=1=2&flag&=v"), (Form{{"name", "1=2"}, {"flag", ""}, {"", "v"}}));
  EXPECT_EQ(ParseForm(""), Form{});
}

// The file is a base name, to which .pem and .key are added. The certificate has to verify against
// the first CA and fail against the second.
struct PkiCase {
  const char* file;
  const char* trustedCa;
  const char* untrustedCa;
  const char* commonName;
  std::uint32_t extendedKeyUsage;
};

// Yields null when the file cannot be opened or holds no PEM certificate, so callers check the
// result first.
std::unique_ptr<X509, decltype(&X509_free)> ReadCertificate(const std::string& path) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "r"), std::fclose);
  return {file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr, X509_free};
}

// Trusts only the given file and passes no intermediate certificates. No purpose or host is set,
// so names and uses need their own checks. A setup error also gives false; each CA file is the
// trusted one in some row, which shows that it loads.
bool VerifiesAgainst(X509* certificate, const std::string& caFile) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          X509_STORE_CTX_free);
  if (X509_STORE_load_file(store.get(), caFile.c_str()) != 1) return false;
  if (X509_STORE_CTX_init(context.get(), store.get(), certificate, nullptr) != 1) return false;
  return X509_verify_cert(context.get()) == 1;
}

// Compares the certificate's public key with the private key. A missing or unreadable key file
// counts as no match.
bool KeyMatches(X509* certificate, const std::string& keyPath) {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(keyPath.c_str(), "r"), std::fclose);
  if (!file) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  return key && X509_check_private_key(certificate, key.get()) == 1;
}

TEST(TestPkiTest, CertificatesChainToTheirCaAndCarryTheirNamesAndUses) {
  const PkiCase cases[] = {
      {"server", "ca.pem", "untrusted-ca.pem", "localhost", XKU_SSL_SERVER},
      {"untrusted-server", "untrusted-ca.pem", "ca.pem", "localhost", XKU_SSL_SERVER},
      {"wronghost-server", "ca.pem", "untrusted-ca.pem", "wrong.example", XKU_SSL_SERVER},
      {"signer", "ca.pem", "untrusted-ca.pem", "Tessik Software Test Signer", XKU_CODE_SIGN},
      {"othersigner", "ca.pem", "untrusted-ca.pem", "Someone Else", XKU_CODE_SIGN},
      {"untrustedsigner", "untrusted-ca.pem", "ca.pem", "Tessik Software Test Signer", XKU_CODE_SIGN},
  };
  for (const PkiCase& c : cases) {
    SCOPED_TRACE(c.file);
    const auto certificate = ReadCertificate(TestPkiFile(std::string(c.file) + ".pem"));
    ASSERT_TRUE(certificate);
    EXPECT_TRUE(VerifiesAgainst(certificate.get(), TestPkiFile(c.trustedCa)));
    EXPECT_FALSE(VerifiesAgainst(certificate.get(), TestPkiFile(c.untrustedCa)));
    EXPECT_TRUE(KeyMatches(certificate.get(), TestPkiFile(std::string(c.file) + ".key")));
    // Zeroed, so a certificate without a common name compares as an empty string.
    char commonName[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, commonName,
                              sizeof commonName);
    EXPECT_STREQ(commonName, c.commonName);
    // Compared for equality, so an additional use fails as well. Without the extension OpenSSL
    // returns UINT32_MAX, which matches no row.
    EXPECT_EQ(X509_get_extended_key_usage(certificate.get()), c.extendedKeyUsage);
    const bool forLocalhost =
        c.extendedKeyUsage == XKU_SSL_SERVER && std::string(c.commonName) == "localhost";
    // A match returns 1 and an error can be negative, hence the comparison with 1.
    EXPECT_EQ(X509_check_host(certificate.get(), "localhost", 0, 0, nullptr) == 1, forLocalhost);
    EXPECT_EQ(X509_check_ip_asc(certificate.get(), "127.0.0.1", 0) == 1, forLocalhost);
  }
  const auto ca = ReadCertificate(TestPkiFile("ca.pem"));
  ASSERT_TRUE(ca);
  char caName[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(ca.get()), NID_commonName, caName, sizeof caName);
  EXPECT_STREQ(caName, "Tessik Freshen Test CA");
}

TEST(TrustTestCaTest, NamesTheTestCaWhileItLives) {
  // Starts from a value of its own, so that restoring the old value can be told from removing the
  // variable.
  ScopedEnv before("FRESHEN_TEST_CA_FILE", "/elsewhere.pem");
  {
    TrustTestCa trust;
    EXPECT_EQ(std::string(std::getenv("FRESHEN_TEST_CA_FILE")), TestPkiFile("ca.pem"));
  }
  EXPECT_EQ(std::string(std::getenv("FRESHEN_TEST_CA_FILE")), "/elsewhere.pem");
}

}  // namespace
}  // namespace freshen::test
