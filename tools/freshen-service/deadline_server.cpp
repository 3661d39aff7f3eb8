/*
 * Runs each connection under its own time and size limits on a pool of worker threads. The
 * constructor sets up the pool, Bind opens the listening socket, and process_and_close_socket
 * takes one connection through handshake, request and closing. StopGracefully shares its deadline
 * with the running connections through two atomics, which PastStopDeadline reads.
 */
#include "deadline_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tls_stream.h"

namespace freshen::service {

DeadlineServer::DeadlineServer(const char* certPath, const char* keyPath, const ConnectionLimits& limits)
    : httplib::SSLServer(certPath, keyPath), mLimits(limits) {
  new_task_queue = [workers = limits.workers] { return new httplib::ThreadPool(workers); };
}

int DeadlineServer::Bind(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : 0);
  // httplib listens with a queue of five; listening again widens it.
  if (bound > 0 && ::listen(svr_sock_, SOMAXCONN) != 0) return 0;
  return std::max(bound, 0);
}

void DeadlineServer::StopGracefully(std::chrono::seconds grace) {
  // The deadline is stored before the flag: a worker that saw the flag first would compare with
  // the initial 0 and end its waits at once.
  mStopDeadline = (Clock::now() + grace).time_since_epoch().count();
  mStopping = true;
  stop();
}

bool DeadlineServer::PastStopDeadline() const {
  return mStopping && Clock::now().time_since_epoch().count() >= mStopDeadline;
}

bool DeadlineServer::process_and_close_socket(socket_t sock) {
  bool served = false;
  const int flags = fcntl(sock, F_GETFL);
  SSL* ssl = flags != -1 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0 ? SSL_new(ssl_context()) : nullptr;
  if (ssl && SSL_set_fd(ssl, sock) == 1) {
    // After a stop, waits end early once the grace for the connections under way is over.
    TlsStream stream(sock, ssl, [this] { return PastStopDeadline(); });
    if (stream.Accept(Clock::now() + mLimits.handshake)) {
      stream.LimitReading(Clock::now() + mLimits.request, mLimits.requestBytes);
      stream.LimitWriteStall(mLimits.writeStall);
      bool closed = false;
      served = process_request(stream, true, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
      stream.Finish();
    }
  }
  // The stream's scope has ended, so nothing uses ssl any more. SSL_free accepts null, which
  // covers a failed setup.
  SSL_free(ssl);
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}

}  // namespace freshen::service
