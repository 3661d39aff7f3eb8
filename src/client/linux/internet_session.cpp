/*
 * Carries out HTTP calls over libcurl in three stages. A session, open once libcurl has started,
 * makes connections that hold just the origin text; a connection prepares requests, each with its
 * own curl handle. SendRequest blocks until the transfer ends, while ReceiveAnswer gathers the
 * body in the request's state; the status and the bytes are read from there afterwards. The stages
 * report failure by a null pointer or false, and a scope object settles errno as each one returns.
 */
#include "platform/internet_session.h"

#include <cerrno>

#include "build_settings.h"
#include "linux/curl_easy.h"
#include "test_hooks.h"
#include "text/answer_body.h"
#include "text/convert.h"
#include "text/object_name.h"
#include "text/server_name.h"

namespace freshen {

using platform::CurlEasy;

namespace {

// The thread's last system error as a step found it; a step that fails leaves its error's number.
class SystemErrorScope {
 public:
  SystemErrorScope() : mSaved(errno) {}
  // Calls made during a step may change errno. The destructor puts back the value from the step's
  // start, unless Failed recorded a code other than 0.
  ~SystemErrorScope() { errno = mFailure != 0 ? mFailure : mSaved; }
  SystemErrorScope(const SystemErrorScope&) = delete;
  SystemErrorScope& operator=(const SystemErrorScope&) = delete;
  void Failed(const InternetError& error) { mFailure = error.code; }

 private:
  int mSaved;
  int mFailure = 0;
};

}  // namespace

struct CInternetSession::State {
  bool open = false;
};

struct CHttpConnection::State {
  // The scheme is "http" for a connection that is not secure; the port is written out even when it
  // is the scheme's default.
  std::string origin;  // "https://host:port"
};

struct CHttpRequest::State {
  CurlEasy easy{platform::TransferKind::Call};
  bool post = false;
  std::string body;
  // An answer larger than this is no answer of the web service; it ends the call.
  AnswerBody answer{test_hooks::MaxAnswerSize().value_or(build::kMaxAnswerSize)};
  bool tooLarge = false;
};

namespace {

// Libcurl calls this for each piece of the body. Returning fewer bytes than it offered makes it
// abort the transfer, and tooLarge tells SendRequest why.
std::size_t ReceiveAnswer(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<CHttpRequest::State*>(user);
  const std::size_t bytes = size * count;
  if (!state->answer.Fits(bytes)) {
    state->tooLarge = true;
    return 0;
  }
  state->answer.Append(std::string_view(data, bytes));
  return bytes;
}

}  // namespace

CInternetSession::CInternetSession() : mState(std::make_unique<State>()) {
  SystemErrorScope scope;
  // Every request is a transfer of its own with the user's settings; the session needs libcurl only.
  mState->open = platform::StartLibcurl();
}

CInternetSession::~CInternetSession() { Close(); }

// Closing only stops new connections from being made; those already handed out hold no reference
// to the session. Repeated calls do no harm, and the destructor relies on that.
void CInternetSession::Close() { mState->open = false; }

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(std::u16string_view server, bool secure,
                                                                     std::uint16_t port,
                                                                     InternetError& error) {
  SystemErrorScope scope;
  if (!mState->open) return nullptr;
  std::u16string host;
  if (!SplitServer(server, host, port)) {
    error = platform::InternetErrorFor(internet_error::kInvalidUrl);
    scope.Failed(error);
    return nullptr;
  }
  auto state = std::make_unique<CHttpConnection::State>();
  state->origin = (secure ? "https://" : "http://") + ToUtf8(host) + ":" + std::to_string(port);
  return std::make_unique<CHttpConnection>(std::move(state));
}

CHttpConnection::CHttpConnection(std::unique_ptr<State> state) : mState(std::move(state)) {}
CHttpConnection::~CHttpConnection() = default;

std::unique_ptr<CHttpRequest> CHttpConnection::OpenRequest(std::u16string_view verb,
                                                           std::u16string_view objectName, InternetError&) {
  SystemErrorScope scope;
  auto state = std::make_unique<CHttpRequest::State>();
  CURL* handle = state->easy.Handle();
  if (!handle) return nullptr;
  const std::string url = mState->origin + "/" + EscapeObjectName(ToUtf8(objectName));
  const std::string method = ToUtf8(verb);
  state->post = method == "POST";
  // Only the headers the caller sends, beside those HTTP needs: no Accept, no waiting for a
  // "100 Continue" before a larger body.
  if (!state->easy.SetUrl(url) || !state->easy.AddHeader("Accept:") || !state->easy.AddHeader("Expect:")) {
    return nullptr;
  }
  if (state->post) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
  } else if (method != "GET") {
    // Libcurl copies this string, so the local `method` may go out of scope. GET needs no option,
    // being the default.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ReceiveAnswer);
  // The callback gets the address of the state itself, which stays the same when the unique_ptr
  // moves into the request.
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, state.get());
  return std::make_unique<CHttpRequest>(std::move(state));
}

CHttpRequest::CHttpRequest(std::unique_ptr<State> state) : mState(std::move(state)) {}
CHttpRequest::~CHttpRequest() = default;

bool CHttpRequest::SendRequest(std::string_view header, std::string_view body, InternetError& error) {
  SystemErrorScope scope;
  CURL* handle = mState->easy.Handle();
  if (!header.empty() && !mState->easy.AddHeader(std::string(header).c_str())) return false;
  // Libcurl does not copy POSTFIELDS, so the body is kept in the state, where it outlives the
  // transfer.
  mState->body = body;
  if (mState->post || !body.empty()) {
    // With the size given, libcurl does not look for a terminating null: a body may contain null
    // bytes, and an empty POST sends length 0.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(mState->body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, mState->body.data());
  }
  // Clears what an earlier send on this request left behind.
  mState->answer.Clear();
  mState->tooLarge = false;
  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) {
    // For an oversized answer libcurl reports just a failed write, so the flag is looked at first
    // to give the more exact error.
    error = mState->tooLarge ? platform::InternetErrorFor(internet_error::kInvalidServerResponse)
                             : platform::InternetErrorOf(handle, result);
    mState->answer.Drop();
    scope.Failed(error);
    return false;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Libcurl leaves the code at 0 when no response code arrived.
  mState->answer.SetStatus(status > 0 ? static_cast<std::uint32_t>(status) : 0);
  return true;
}

bool CHttpRequest::QueryInfoStatusCode(std::uint32_t& status) const {
  return mState->answer.Status(status);
}

std::size_t CHttpRequest::Read(char* buffer, std::size_t size) { return mState->answer.Read(buffer, size); }

}  // namespace freshen
