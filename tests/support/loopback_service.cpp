/*
 * Serves scripted answers from a cpp-httplib server that runs on a listener thread. Each request
 * is recorded and matched against the expectations under one mutex; the answer then goes out
 * through httplib or, for some misbehaviours, is written straight onto the TLS connection, which
 * is then ended by hand. Mismatches are collected in a list that the destructor reports once the
 * server has stopped. Stopping sets a flag under the same mutex and signals a condition variable,
 * so stalled and trickling answers let go of their threads.
 */
#include "support/loopback_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "text/ascii_case.h"

namespace freshen::test {

namespace {

std::string ServerFileStem(LoopbackService::Certificate certificate) {
  switch (certificate) {
    case LoopbackService::Certificate::Untrusted:
      return "untrusted-server";
    case LoopbackService::Certificate::WrongHost:
      return "wronghost-server";
    case LoopbackService::Certificate::Expired:
      return "expired-server";
    case LoopbackService::Certificate::SelfSigned:
      return "selfsigned-server";
    case LoopbackService::Certificate::Trusted:
    case LoopbackService::Certificate::None:
      break;
  }
  return "server";
}

std::unique_ptr<httplib::Server> MakeServer(LoopbackService::Certificate certificate) {
  if (certificate == LoopbackService::Certificate::None) return std::make_unique<httplib::Server>();
  return std::make_unique<httplib::SSLServer>(TestPkiFile(ServerFileStem(certificate) + ".pem").c_str(),
                                              TestPkiFile(ServerFileStem(certificate) + ".key").c_str());
}

// httplib lists the connection's addresses among the request headers; they were never sent.
bool IsConnectionPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

HttpRequest ToHttpRequest(const httplib::Request& req) {
  HttpRequest request;
  request.method = req.method;
  request.target = req.target;
  // Without a '?' find gives npos and substr keeps the whole target: "/a?b=1" and "/a" both give
  // "/a".
  request.path = req.target.substr(0, req.target.find('?'));
  request.body = req.body;
  for (const auto& [name, value] : req.headers) {
    if (!IsConnectionPseudoHeader(name)) request.headers.emplace(name, value);
  }
  return request;
}

// Ends the connection without an answer: whatever httplib writes afterwards goes nowhere.
void DropConnection(const httplib::Request& req) {
  const int socket = req.ssl ? SSL_get_fd(req.ssl) : -1;
  // shutdown, not close: the descriptor stays httplib's to close, so its number cannot pass to
  // another socket while httplib still uses it.
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

// Ends the connection with a reset (RST) once every byte written so far is on its way: the socket
// lingers for no time and is closed by putting a fresh unconnected socket under its descriptor, which
// httplib then uses (failing harmlessly) and closes in the end.
void ResetConnection(const httplib::Request& req) {
  const int socket = req.ssl ? SSL_get_fd(req.ssl) : -1;
  if (socket < 0) return;
  // Sends what Nagle's rule still holds back, at once.
  const int noDelay = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  // Checks once a millisecond, for about two seconds at most, so a client that has stopped reading
  // cannot hold the thread forever. The count leaves out bytes that are sent but not yet
  // acknowledged.
  for (int waited = 0; waited < 2000; ++waited) {
    int unsent = 0;
    if (ioctl(socket, SIOCOUTQNSD, &unsent) != 0 || unsent == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const linger noLinger{.l_onoff = 1, .l_linger = 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  const int standIn = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // dup3 closes the old socket in the same step that refills its number, so no other thread can be
  // handed that number in between.
  if (standIn < 0 || dup3(standIn, socket, O_CLOEXEC) < 0) {
    ADD_FAILURE() << "LoopbackService: cannot reset the connection";
    shutdown(socket, SHUT_RDWR);
  }
  if (standIn >= 0) close(standIn);
}

// Writes all bytes on the connection; false when the client has gone.
bool WriteAll(SSL* ssl, std::string_view bytes) {
  while (!bytes.empty()) {
    const int written =
        SSL_write(ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string HexNumber(std::uint64_t value) {
  // Sixteen hex digits hold the largest 64-bit value, and one more char the terminator; 16384
  // gives "4000".
  char digits[17];
  const int length = std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  return std::string(digits, static_cast<std::size_t>(length));
}

}  // namespace

// Offsets 0 and 26 both give 'a' and 25 gives 'z', so a test can work out any filler byte from its
// position alone.
char FillerByte(std::uint64_t offset) { return static_cast<char>('a' + offset % 26); }

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    // The map orders its keys case-sensitively, so a plain find for "Content-Type" would miss
    // "content-type"; hence the walk over all headers.
    if (EqualsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

TrustTestCa::TrustTestCa() : mCaFile("FRESHEN_TEST_CA_FILE", TestPkiFile("ca.pem")) {}

std::string TestPkiFile(const std::string& name) { return std::string(FRESHEN_TEST_PKI_DIR) + "/" + name; }

class LoopbackService::Impl {
 public:
  explicit Impl(Certificate certificate);
  ~Impl() { Stop(); }

  struct Expectation {
    std::string method{};
    std::string path{};
    HttpAnswer answer{};
    int times = 0;
    int served = 0;
    // A web-service method when not empty: the answer is built from the call.
    std::string argumentName{};
    std::string responseDocument{};
  };

  void Serve(const httplib::Request& req, httplib::Response& res);
  HttpAnswer AnswerServiceCall(const HttpRequest& request, const Expectation& expectation);
  void Stall(const httplib::Request& req);
  void WriteByHand(const httplib::Request& req, const HttpAnswer& answer);
  // Waits up to `pause`; false when the service is stopping.
  bool Pause(std::chrono::milliseconds pause);
  void Stop();

  std::unique_ptr<httplib::Server> mServer;
  int mPort = -1;
  std::thread mListener;
  // Set when listening returns, so the constructor's wait also ends if the listener fails to
  // start.
  std::atomic<bool> mListenerEnded = false;
  bool mTls = true;

  mutable std::mutex mMutex;
  std::condition_variable mStopped;
  bool mStopping = false;
  std::vector<Expectation> mExpectations;
  std::vector<HttpRequest> mRequests;
  std::vector<std::string> mDocuments;
  std::vector<std::string> mProblems;
};

LoopbackService::Impl::Impl(Certificate certificate)
    : mServer(MakeServer(certificate)), mTls(certificate != Certificate::None) {
  // A client that goes away while its answer is written must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // Returning early leaves mPort at -1 and the listener thread unstarted; Stop copes with that
  // through joinable().
  if (!mServer->is_valid()) {
    ADD_FAILURE() << "LoopbackService: cannot load the certificate " << ServerFileStem(certificate);
    return;
  }
  const httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
    Serve(req, res);
  };
  // httplib matches paths as regular expressions. A plain dot would not match a line break, while
  // this class matches any character.
  const std::string anyPath = R"([\s\S]*)";
  mServer->Get(anyPath, handler);
  mServer->Post(anyPath, handler);
  mServer->Put(anyPath, handler);
  mServer->Patch(anyPath, handler);
  mServer->Delete(anyPath, handler);
  mServer->Options(anyPath, handler);
  // An idle kept-alive connection holds a server thread this long, also while stopping.
  mServer->set_keep_alive_timeout(2);
  // Binding happens before the thread starts, so the port is known when the constructor returns.
  mPort = mServer->bind_to_any_port("127.0.0.1");
  if (mPort <= 0) {
    ADD_FAILURE() << "LoopbackService: cannot bind a port on 127.0.0.1";
    return;
  }
  mListener = std::thread([this] {
    mServer->listen_after_bind();
    mListenerEnded = true;
  });
  // stop() only works on a running server: wait until the listener has started.
  while (!mServer->is_running() && !mListenerEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackService::Impl::Stop() {
  {
    std::lock_guard lock(mMutex);
    // Changed under the mutex so that a thread in Pause cannot test the flag, find it unset and
    // then miss the notification.
    mStopping = true;
  }
  mStopped.notify_all();
  // Both the service's destructor and ~Impl call Stop; after the first join the thread is no
  // longer joinable, so the second call does nothing here. Waiting handlers were woken first,
  // because a stalled one would hold up the join.
  if (mListener.joinable()) {
    mServer->stop();
    mListener.join();
  }
}

void LoopbackService::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  const HttpRequest request = ToHttpRequest(req);
  std::optional<Expectation> wanted;
  {
    std::lock_guard lock(mMutex);
    mRequests.push_back(request);
    for (Expectation& expectation : mExpectations) {
      // With two entries for one path, times 1 and then times 2, the first request takes the first
      // entry and the next two the second; a fourth finds none and gets 404. A kAnyNumber entry is
      // never used up, so it hides later entries for the same method and path.
      if (expectation.method == request.method && expectation.path == request.path &&
          (expectation.times == kAnyNumber || expectation.served < expectation.times)) {
        ++expectation.served;
        // Copied because the answer is built after the lock is released, when Expect may already
        // have moved the vector's elements.
        wanted = expectation;
        break;
      }
    }
    if (!wanted) mProblems.push_back("unexpected request " + request.method + " " + request.target);
  }
  if (!wanted) {
    res.status = 404;
    return;
  }
  HttpAnswer answer = wanted->argumentName.empty() ? wanted->answer : AnswerServiceCall(request, *wanted);
  // The misbehaviours work on the SSL object, which a plain HTTP connection lacks; there the
  // answer is sent normally and the mismatch noted as a problem.
  if (answer.misbehaviour != HttpAnswer::Misbehaviour::None && !req.ssl) {
    std::lock_guard lock(mMutex);
    mProblems.push_back("a misbehaviour needs TLS: " + request.method + " " + request.target);
    answer.misbehaviour = HttpAnswer::Misbehaviour::None;
  }
  switch (answer.misbehaviour) {
    case HttpAnswer::Misbehaviour::DropConnection:
      DropConnection(req);
      return;
    case HttpAnswer::Misbehaviour::Stall:
      Stall(req);
      DropConnection(req);
      return;
    case HttpAnswer::Misbehaviour::Trickle:
    case HttpAnswer::Misbehaviour::Chunked:
    case HttpAnswer::Misbehaviour::LyingLength:
      WriteByHand(req, answer);
      // The shutdown keeps httplib's own response from following the bytes written by hand.
      DropConnection(req);
      return;
    case HttpAnswer::Misbehaviour::Reset:
      WriteByHand(req, answer);
      ResetConnection(req);
      return;
    case HttpAnswer::Misbehaviour::None:
      break;
  }
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  res.set_content(answer.body, answer.contentType);
}

HttpAnswer LoopbackService::Impl::AnswerServiceCall(const HttpRequest& request,
                                                    const Expectation& expectation) {
  const std::string call = request.method + " " + request.path;
  std::string problem;
  const std::string contentType = request.Header("Content-Type");
  const auto form = ParseForm(request.body);
  // The whole value is compared, so a header with a parameter such as "; charset=utf-8" is refused
  // too.
  if (!EqualsIgnoringAsciiCase(contentType, "application/x-www-form-urlencoded")) {
    problem = call + ": Content-Type is \"" + contentType + "\", not application/x-www-form-urlencoded";
  } else if (form.size() != 1 || form.front().first != expectation.argumentName) {
    problem =
        call + ": the form is not the single argument " + expectation.argumentName + ": " + request.body;
  } else {
    // The second decoding, after the one in ParseForm: "%253C" in the body is "%3C" here and
    // becomes "<".
    const std::string document = FormDecode(form.front().second);
    TiXmlDocument parsed;
    parsed.Parse(document.c_str());
    std::lock_guard lock(mMutex);
    // Kept before the check, so ServiceDocuments also returns a malformed document. The lock ends
    // with this branch, which lets the block below take the mutex again.
    mDocuments.push_back(document);
    // TinyXML reads up to a null byte; XML allows none anywhere.
    if (parsed.Error() || !parsed.RootElement() || document.find('\0') != std::string::npos) {
      problem = call + ": " + expectation.argumentName + " is not a well-formed XML document: " + document;
    }
  }
  if (!problem.empty()) {
    std::lock_guard lock(mMutex);
    mProblems.push_back(problem);
    return HttpAnswer{.status = 500, .body = "cannot read the call", .contentType = "text/plain"};
  }
  return HttpAnswer{.body = ServiceStringResult(expectation.responseDocument)};
}

// Holds the connection until the client goes away or the service stops: a stalled answer must not
// keep one of the server's few threads for the rest of the suite.
void LoopbackService::Impl::Stall(const httplib::Request& req) {
  const int socket = req.ssl ? SSL_get_fd(req.ssl) : -1;
  std::unique_lock lock(mMutex);
  while (!mStopping) {
    pollfd peer{.fd = socket, .events = POLLRDHUP, .revents = 0};
    // The zero timeout makes poll return at once, since the mutex is held. The wait below gives
    // the mutex up for up to 50 ms, so other requests go on, a stop wakes it directly and a
    // departed client is noticed on a later round.
    if (socket >= 0 && poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    mStopped.wait_for(lock, std::chrono::milliseconds(50));
  }
}

bool LoopbackService::Impl::Pause(std::chrono::milliseconds pause) {
  std::unique_lock lock(mMutex);
  // wait_for returns the predicate's value, true when stopping, hence the negation. A zero pause
  // merely checks the flag.
  return !mStopped.wait_for(lock, pause, [this] { return mStopping; });
}

void LoopbackService::Impl::WriteByHand(const httplib::Request& req, const HttpAnswer& answer) {
  // The handler runs on the connection's own thread: writing on it directly is safe.
  SSL* ssl = const_cast<SSL*>(req.ssl);
  if (!ssl) return;
  using Misbehaviour = HttpAnswer::Misbehaviour;
  const bool chunked = answer.misbehaviour == Misbehaviour::Chunked;
  const bool trickle = answer.misbehaviour == Misbehaviour::Trickle;
  // Filler follows the body: 10 body bytes and 20 filler bytes give 30. kEndless is used as the
  // size by itself, with no body length added.
  const std::uint64_t size =
      answer.fillerBytes == kEndless ? kEndless : answer.body.size() + answer.fillerBytes;
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) +
                     (answer.status == 200 ? " OK" : " Status") + "\r\nContent-Type: " + answer.contentType +
                     "\r\n";
  if (chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else {
    const bool lying =
        answer.misbehaviour == Misbehaviour::LyingLength || answer.misbehaviour == Misbehaviour::Reset;
    head += "Content-Length: " + std::to_string(lying ? answer.announcedLength : size) + "\r\n";
  }
  for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!WriteAll(ssl, head)) return;
  // At least one byte per piece; with 0 the loop below would never advance.
  const std::uint64_t piece = trickle ? std::max<std::size_t>(answer.trickleBytes, 1) : 16384;
  std::string bytes;
  for (std::uint64_t sent = 0; sent < size;) {
    // The last piece may be shorter: without trickling, 40000 bytes go out as 16384, 16384 and
    // 7232.
    const std::uint64_t count = std::min(piece, size - sent);
    bytes.clear();
    // Offsets count from the start of the body, so after a 3-byte body the first filler byte is
    // FillerByte(3), 'd'.
    for (std::uint64_t offset = sent; offset < sent + count; ++offset)
      bytes += offset < answer.body.size() ? answer.body[offset] : FillerByte(offset);
    if (chunked) bytes = HexNumber(count) + "\r\n" + bytes + "\r\n";
    if (!WriteAll(ssl, bytes)) return;
    sent += count;
    if (!Pause(trickle ? answer.tricklePause : std::chrono::milliseconds(0))) return;
  }
  // The zero-length chunk marks a complete body. The early returns above skip it, so a body cut
  // short stays recognisably unfinished.
  if (chunked) WriteAll(ssl, "0\r\n\r\n");
}

LoopbackService::LoopbackService(Certificate certificate) : mImpl(std::make_unique<Impl>(certificate)) {}

LoopbackService::~LoopbackService() {
  mImpl->Stop();
  for (const std::string& problem : mImpl->mProblems) ADD_FAILURE() << "LoopbackService: " << problem;
  for (const Impl::Expectation& expectation : mImpl->mExpectations) {
    // Serve never raises served above times, as a surplus request finds no entry and is noted as a
    // problem, so only a shortfall is left to check.
    if (expectation.times != kAnyNumber && expectation.served < expectation.times) {
      ADD_FAILURE() << "LoopbackService: expected " << expectation.method << " " << expectation.path << " "
                    << expectation.times << " time(s), it came " << expectation.served << " time(s)";
    }
  }
}

std::string LoopbackService::BaseUrl() const {
  return (mImpl->mTls ? "https://localhost:" : "http://localhost:") + std::to_string(Port()) + "/";
}

int LoopbackService::Port() const { return mImpl->mPort; }

void LoopbackService::Expect(const std::string& method, const std::string& path, HttpAnswer answer,
                             int times) {
  std::lock_guard lock(mImpl->mMutex);
  mImpl->mExpectations.push_back(
      {.method = method, .path = path, .answer = std::move(answer), .times = times});
}

void LoopbackService::ExpectServiceCall(const std::string& path, const std::string& argumentName,
                                        const std::string& responseDocument, int times) {
  std::lock_guard lock(mImpl->mMutex);
  // The answer keeps its defaults; the non-empty argumentName is what makes Serve build the answer
  // from the call.
  mImpl->mExpectations.push_back({.method = "POST",
                                  .path = path,
                                  .times = times,
                                  .argumentName = argumentName,
                                  .responseDocument = responseDocument});
}

void LoopbackService::ExpectFile(const std::string& path, const std::string& bytes, int times) {
  Expect("GET", path, HttpAnswer{.body = bytes, .contentType = "application/octet-stream"}, times);
}

std::vector<HttpRequest> LoopbackService::Requests() const {
  std::lock_guard lock(mImpl->mMutex);
  // The copy is made under the lock, so the caller can walk it while more requests arrive.
  return mImpl->mRequests;
}

std::vector<std::string> LoopbackService::ServiceDocuments() const {
  std::lock_guard lock(mImpl->mMutex);
  return mImpl->mDocuments;
}

}  // namespace freshen::test
