// The service's HTTPS server. Each connection has a worker of its own from a pool large enough that
// slow clients leave room for others, deadlines for its TLS handshake and for the whole request
// that a client cannot extend by trickling bytes, and a cap on the bytes its request may take.
// One request per connection. Stopping is graceful: connections already taken may finish.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace freshen::service {

struct ConnectionLimits {
  std::size_t workers = 128;
  std::chrono::seconds handshake{10};
  std::chrono::seconds request{20};     // headers and body, from the end of the handshake
  std::chrono::seconds writeStall{10};  // a client that takes nothing of the answer for this long
  std::size_t requestBytes = 65536;     // the request as sent: line, headers and body with its framing
};

class DeadlineServer : public httplib::SSLServer {
 public:
  DeadlineServer(const char* certPath, const char* keyPath, const ConnectionLimits& limits);

  // Binds to the address and port (0: any free one) with a queue of pending connections that takes
  // a burst of clients without dropping any. The port bound to; 0 when binding failed.
  int Bind(const std::string& host, int port);

  // Stops taking connections; those already taken have until `grace` from now to finish, then
  // their waits end. listen_after_bind returns once they are all done. Call it from another thread
  // once the server runs (before, it only sets the grace).
  void StopGracefully(std::chrono::seconds grace);

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool PastStopDeadline() const;

  ConnectionLimits mLimits;
  std::atomic<bool> mStopping = false;
  std::atomic<std::chrono::steady_clock::rep> mStopDeadline = 0;
};

}  // namespace freshen::service
