// The framework's Internet session as the client needs it: a session with the user's proxy settings,
// a connection to one server and one request on it. Blocking; every object belongs to the thread that
// made it. A step that fails with an Internet error leaves its number as the thread's last system
// error; every other step leaves that value as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace freshen {

// An error of the Internet layer: its number (12000 and up) and its message.
struct InternetError {
  std::int32_t code = 0;
  std::u16string text;
};

// Numbers of the Internet layer's errors.
namespace internet_error {
inline constexpr std::int32_t kTimeout = 12002;
inline constexpr std::int32_t kInternalError = 12004;
inline constexpr std::int32_t kInvalidUrl = 12005;
inline constexpr std::int32_t kNameNotResolved = 12007;
inline constexpr std::int32_t kCannotConnect = 12029;
inline constexpr std::int32_t kConnectionAborted = 12030;
inline constexpr std::int32_t kConnectionReset = 12031;
inline constexpr std::int32_t kCertificateDateInvalid = 12037;
inline constexpr std::int32_t kCertificateNameInvalid = 12038;
inline constexpr std::int32_t kCertificateAuthorityInvalid = 12045;
inline constexpr std::int32_t kInvalidServerResponse = 12152;
inline constexpr std::int32_t kSecureChannelError = 12157;
inline constexpr std::int32_t kCertificateInvalid = 12169;
}  // namespace internet_error

// One request: sent once, then its status and body are read from the complete answer.
class CHttpRequest {
 public:
  struct State;
  explicit CHttpRequest(std::unique_ptr<State> state);
  ~CHttpRequest();
  CHttpRequest(const CHttpRequest&) = delete;
  CHttpRequest& operator=(const CHttpRequest&) = delete;

  // Sends the request with one header line (no line end) and the body, and receives the whole
  // answer. False with `error` set when the Internet layer failed.
  [[nodiscard]] bool SendRequest(std::string_view header, std::string_view body, InternetError& error);
  // False until an answer has arrived.
  [[nodiscard]] bool QueryInfoStatusCode(std::uint32_t& status) const;
  // Copies up to `size` bytes of the answer's body that were not read yet; 0 at its end.
  std::size_t Read(char* buffer, std::size_t size);

 private:
  std::unique_ptr<State> mState;
};

// A connection to one server. Its name may end in ":port", which replaces the port it was given.
class CHttpConnection {
 public:
  struct State;
  explicit CHttpConnection(std::unique_ptr<State> state);
  ~CHttpConnection();
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // A request for the object name (the part of the address after the server and its "/"). Null
  // with `error` set when the Internet layer failed, null alone when no request could be made.
  std::unique_ptr<CHttpRequest> OpenRequest(std::u16string_view verb, std::u16string_view objectName,
                                            InternetError& error);

 private:
  std::unique_ptr<State> mState;
};

// Opened on construction with the user's proxy settings and the application's name as user agent.
class CInternetSession {
 public:
  CInternetSession();
  virtual ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // Null with `error` set when the Internet layer failed, null alone when the session is closed.
  std::unique_ptr<CHttpConnection> GetHttpConnection(std::u16string_view server, bool secure,
                                                     std::uint16_t port, InternetError& error);
  virtual void Close();

 private:
  struct State;
  std::unique_ptr<State> mState;
};

}  // namespace freshen
