#include "platform/internet_session.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>

#include "build_settings.h"
#include "test_hooks.h"
#include "text/answer_body.h"
#include "text/convert.h"
#include "text/object_name.h"
#include "text/server_name.h"
#include "win32/internet_handle.h"
#include "win32/transfer_times.h"
#include "win32/wide_string.h"

namespace freshen {

using platform::InternetErrorFor;
using platform::InternetHandle;

namespace {

using Clock = std::chrono::steady_clock;

// The host as WinINet takes it: an address without its brackets; false for a name no server can have.
bool SplitServerForWinInet(std::u16string_view server, std::u16string& host, std::uint16_t& port) {
  if (!SplitServer(server, host, port)) return false;
  if (host.front() == u'[') host = host.substr(1, host.size() - 2);
  return !host.empty() && host.find_first_of(u"[]") == std::u16string::npos;
}

// The object name as it may stand in a request line, from the root.
std::wstring RequestObjectName(std::u16string_view name) {
  std::string path = "/";
  path += EscapeObjectName(ToUtf8(name));
  return platform::Wide(FromLatin1(path));
}

// The thread's last system error as a step found it; a step that fails leaves its error's number.
class LastErrorScope {
 public:
  LastErrorScope() : mSaved(GetLastError()) {}
  ~LastErrorScope() { SetLastError(mFailure != 0 ? mFailure : mSaved); }
  LastErrorScope(const LastErrorScope&) = delete;
  LastErrorScope& operator=(const LastErrorScope&) = delete;
  void Failed(const InternetError& error) { mFailure = static_cast<DWORD>(error.code); }

 private:
  DWORD mSaved;
  DWORD mFailure = 0;
};

void SetTimeout(HINTERNET handle, DWORD option, std::chrono::milliseconds time) {
  DWORD milliseconds =
      static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(time.count(), 1, MAXDWORD));
  InternetSetOptionW(handle, option, &milliseconds, sizeof milliseconds);
}

// Runs one step that waits for the server up to `timeout`. One that failed only when its whole time
// was up failed by the timeout, also where the Internet layer names it an aborted connection (Wine's
// does for a secure connection).
template <typename Step>
DWORD WaitForServer(HINTERNET handle, std::chrono::milliseconds timeout, Step step) {
  SetTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, timeout);
  const Clock::time_point start = Clock::now();
  if (step()) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  constexpr auto kTimerSlack = std::chrono::milliseconds(50);
  if (error == ERROR_INTERNET_CONNECTION_ABORTED && Clock::now() - start >= timeout - kTimerSlack) {
    return ERROR_INTERNET_TIMEOUT;
  }
  return error;
}

}  // namespace

struct CInternetSession::State {
  // Shared with the connections, so that a session closed first never closes their handles under them.
  std::shared_ptr<InternetHandle> session;
};

struct CHttpConnection::State {
  std::shared_ptr<InternetHandle> session;
  std::shared_ptr<InternetHandle> connection;
  bool secure = false;
};

struct CHttpRequest::State {
  std::shared_ptr<InternetHandle> connection;
  InternetHandle request;
  // An answer larger than this is no answer of the web service; it ends the call.
  AnswerBody answer{test_hooks::MaxAnswerSize().value_or(build::kMaxAnswerSize)};
};

namespace {

// Receives the whole body of the answer under the call's bounds: a read waits no longer than the
// stall time, and the call as a whole ends at its deadline; every chunk is read as soon as it is there.
DWORD ReceiveAnswer(CHttpRequest::State& state, Clock::time_point deadline) {
  const auto stall = platform::CallStallTime();
  HINTERNET handle = state.request.Get();
  std::string chunk;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ERROR_INTERNET_TIMEOUT;
    DWORD available = 0;
    const DWORD waited = WaitForServer(handle, std::min(stall, left),
                                       [&] { return InternetQueryDataAvailable(handle, &available, 0, 0); });
    if (waited != ERROR_SUCCESS) return waited;
    if (available == 0) return ERROR_SUCCESS;
    if (!state.answer.Fits(available)) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    chunk.resize(available);
    DWORD read = 0;
    if (!InternetReadFile(handle, chunk.data(), available, &read)) return GetLastError();
    if (read == 0) return ERROR_SUCCESS;
    state.answer.Append(std::string_view(chunk.data(), read));
  }
}

}  // namespace

CInternetSession::CInternetSession() : mState(std::make_unique<State>()) {
  LastErrorScope scope;
  InternetHandle session(InternetOpenW(L"TessikFreshen", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return;
  SetTimeout(session.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, platform::kConnectTime);
  mState->session = std::make_shared<InternetHandle>(std::move(session));
}

CInternetSession::~CInternetSession() { Close(); }

void CInternetSession::Close() { mState->session.reset(); }

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(std::u16string_view server, bool secure,
                                                                     std::uint16_t port,
                                                                     InternetError& error) {
  LastErrorScope scope;
  if (!mState->session) return nullptr;
  std::u16string host;
  if (!SplitServerForWinInet(server, host, port)) {
    error = InternetErrorFor(ERROR_INTERNET_INVALID_URL);
    scope.Failed(error);
    return nullptr;
  }
  InternetHandle connection(InternetConnectW(mState->session->Get(), platform::Wide(host).c_str(), port,
                                             nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1));
  if (!connection) {
    error = InternetErrorFor(GetLastError());
    scope.Failed(error);
    return nullptr;
  }
  auto state = std::make_unique<CHttpConnection::State>();
  state->session = mState->session;
  state->connection = std::make_shared<InternetHandle>(std::move(connection));
  state->secure = secure;
  return std::make_unique<CHttpConnection>(std::move(state));
}

CHttpConnection::CHttpConnection(std::unique_ptr<State> state) : mState(std::move(state)) {}
CHttpConnection::~CHttpConnection() = default;

std::unique_ptr<CHttpRequest> CHttpConnection::OpenRequest(std::u16string_view verb,
                                                           std::u16string_view objectName,
                                                           InternetError& error) {
  LastErrorScope scope;
  // Always from the server, never into a cache, no cookies, no dialog; a redirect is the caller's
  // answer, never followed; a certificate that does not verify fails the request.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES |
                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_KEEP_CONNECTION;
  if (mState->secure) flags |= INTERNET_FLAG_SECURE;
  InternetHandle request(HttpOpenRequestW(mState->connection->Get(), platform::Wide(verb).c_str(),
                                          RequestObjectName(objectName).c_str(), nullptr, nullptr, nullptr,
                                          flags, 1));
  if (!request) {
    error = InternetErrorFor(GetLastError());
    scope.Failed(error);
    return nullptr;
  }
  SetTimeout(request.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, platform::kConnectTime);
  SetTimeout(request.Get(), INTERNET_OPTION_SEND_TIMEOUT, platform::CallStallTime());
  auto state = std::make_unique<CHttpRequest::State>();
  state->connection = mState->connection;
  state->request = std::move(request);
  return std::make_unique<CHttpRequest>(std::move(state));
}

CHttpRequest::CHttpRequest(std::unique_ptr<State> state) : mState(std::move(state)) {}
CHttpRequest::~CHttpRequest() = default;

bool CHttpRequest::SendRequest(std::string_view header, std::string_view body, InternetError& error) {
  LastErrorScope scope;
  mState->answer.Clear();
  const Clock::time_point deadline = Clock::now() + platform::CallTotalTime();
  HINTERNET handle = mState->request.Get();
  const std::wstring headerLine = platform::Wide(FromLatin1(header));
  DWORD failure = WaitForServer(handle, std::min(platform::CallStallTime(), platform::CallTotalTime()), [&] {
    return HttpSendRequestW(handle, headerLine.empty() ? nullptr : headerLine.c_str(),
                            static_cast<DWORD>(headerLine.size()), const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()));
  });
  if (failure == ERROR_SUCCESS) failure = ReceiveAnswer(*mState, deadline);
  if (failure != ERROR_SUCCESS) {
    error = InternetErrorFor(failure);
    mState->answer.Drop();
    scope.Failed(error);
    return false;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (HttpQueryInfoW(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    mState->answer.SetStatus(status);
  }
  return true;
}

bool CHttpRequest::QueryInfoStatusCode(std::uint32_t& status) const {
  return mState->answer.Status(status);
}

std::size_t CHttpRequest::Read(char* buffer, std::size_t size) { return mState->answer.Read(buffer, size); }

}  // namespace freshen
