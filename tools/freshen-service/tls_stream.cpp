/*
 * Drives a TLS connection by trying the OpenSSL call first and waiting only when it asks for the
 * socket. Accept, read and write share this loop: WaitAfter turns the TLS error into a poll event,
 * and WaitFor polls in slices until the deadline or until mStopping says to stop. Accept comes
 * first, then LimitReading, since the read budget starts at 0; Finish comes after the answer.
 */
#include "tls_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace freshen::service {
namespace {

using std::chrono::milliseconds;

// Waits are cut into slices this long, so a stopping server is noticed soon.
constexpr milliseconds kWaitSlice(100);
// One TLS record at most per call: the same pointer and size are passed again after a wait.
constexpr std::size_t kMostPerCall = 16384;
// After the answer: what the client still sends is dropped, this much at most, for this long.
constexpr std::size_t kMostDrained = 65536;
constexpr milliseconds kDrainTime(1000);

// Leaves ip and port as they were when the address cannot be turned into text.
void AddressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof(host), nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return;
  ip = host;
  port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
                                       : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

}  // namespace

TlsStream::TlsStream(int socket, SSL* ssl, std::function<bool()> stopping)
    : mSocket(socket), mSsl(ssl), mStopping(std::move(stopping)) {}

bool TlsStream::WaitFor(short events, Clock::time_point deadline) const {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline || mStopping()) return false;
    const auto slice = std::min<Clock::duration>(deadline - now, kWaitSlice);
    pollfd entry{mSocket, events, 0};
    // Rounded up, because a remainder under one millisecond would become a timeout of 0 and the
    // loop would spin until the deadline.
    const int ready = poll(&entry, 1, static_cast<int>(std::chrono::ceil<milliseconds>(slice).count()));
    // Errors and hang-ups also count as ready; the call made after the wait then meets the
    // failure.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// The direction comes from the TLS layer, not from the caller: a read may have to wait until the
// socket can be written, and a write until it can be read.
bool TlsStream::WaitAfter(int result, Clock::time_point deadline) const {
  switch (SSL_get_error(mSsl, result)) {
    case SSL_ERROR_WANT_READ:
      return WaitFor(POLLIN, deadline);
    case SSL_ERROR_WANT_WRITE:
      return WaitFor(POLLOUT, deadline);
    default:
      return false;
  }
}

bool TlsStream::Accept(Clock::time_point deadline) {
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, so an old entry left there could make
    // a plain wait look like a failure.
    ERR_clear_error();
    const int result = SSL_accept(mSsl);
    if (result == 1) return true;
    if (!WaitAfter(result, deadline)) return false;
  }
}

void TlsStream::LimitReading(Clock::time_point deadline, std::size_t budget) {
  mReadDeadline = deadline;
  mReadBudget = budget;
}

void TlsStream::LimitWriteStall(Clock::duration stall) { mWriteStall = stall; }

// Bytes that OpenSSL has already decrypted no longer show up in poll, so they are asked for first.
bool TlsStream::is_readable() const { return SSL_pending(mSsl) > 0 || WaitFor(POLLIN, mReadDeadline); }

bool TlsStream::is_writable() const { return WaitFor(POLLOUT, Clock::now() + mWriteStall); }

ssize_t TlsStream::read(char* ptr, std::size_t size) {
  if (mReadBudget == 0) return -1;
  // The smallest limit wins: with room for 20000 bytes and 5000 left in the budget, 5000 are asked
  // for.
  const int wanted = static_cast<int>(std::min({size, mReadBudget, kMostPerCall}));
  for (;;) {
    ERR_clear_error();
    const int result = SSL_read(mSsl, ptr, wanted);
    if (result > 0) {
      mReadBudget -= static_cast<std::size_t>(result);
      return result;
    }
    // The peer closed the TLS session in order: this is the end of the data, not an error.
    if (SSL_get_error(mSsl, result) == SSL_ERROR_ZERO_RETURN) return 0;
    if (!WaitAfter(result, mReadDeadline)) return -1;
  }
}

ssize_t TlsStream::write(const char* ptr, std::size_t size) {
  const int count = static_cast<int>(std::min(size, kMostPerCall));
  for (;;) {
    ERR_clear_error();
    const int result = SSL_write(mSsl, ptr, count);
    if (result > 0) return result;
    // The deadline is set anew for each wait, unlike the fixed one for reading, so a long answer
    // may take longer than mWriteStall in total.
    if (!WaitAfter(result, Clock::now() + mWriteStall)) return -1;
  }
}

void TlsStream::Finish() {
  ERR_clear_error();
  SSL_shutdown(mSsl);
  // Closes the sending half only; the client sees the end of the answer while its own bytes can
  // still be received below.
  shutdown(mSocket, SHUT_WR);
  const Clock::time_point deadline = Clock::now() + kDrainTime;
  char buffer[4096];
  // The amount is checked before each recv, so the last one can pass the limit by up to a buffer
  // less one byte.
  for (std::size_t drained = 0; drained < kMostDrained && WaitFor(POLLIN, deadline);) {
    const ssize_t count = recv(mSocket, buffer, sizeof(buffer), 0);
    if (count <= 0) return;
    drained += static_cast<std::size_t>(count);
  }
}

void TlsStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getpeername(mSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressOf(address, length, ip, port);
}

void TlsStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    AddressOf(address, length, ip, port);
}

}  // namespace freshen::service
