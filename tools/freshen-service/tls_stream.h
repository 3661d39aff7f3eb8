// One TLS connection of the service on a non-blocking socket, where every wait ends at a deadline:
// the handshake and the request have fixed ends that a slow client cannot push back, however it
// spaces its bytes. httplib reads the request from it and writes the answer to it.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace freshen::service {

using Clock = std::chrono::steady_clock;

class TlsStream : public httplib::Stream {
 public:
  // Takes neither the socket nor the TLS object; `stopping` tells a wait to give up early.
  TlsStream(int socket, SSL* ssl, std::function<bool()> stopping);

  // The server side of the handshake; false when it failed or did not end by the deadline.
  bool Accept(Clock::time_point deadline);
  // Reads end at this deadline, and once `budget` bytes have been read (the request's whole size).
  void LimitReading(Clock::time_point deadline, std::size_t budget);
  // A write that makes no progress for this long ends the connection.
  void LimitWriteStall(Clock::duration stall);
  // Says goodbye and gives the client a moment to read the answer: what it still sends is read
  // and dropped (a little, briefly), so closing does not reset the connection under its answer.
  void Finish();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return mSocket; }

 private:
  // Waits for the socket to become ready for `events` (poll flags) until the deadline.
  bool WaitFor(short events, Clock::time_point deadline) const;
  // Waits for what the last TLS call asked for; false for any other failure.
  bool WaitAfter(int result, Clock::time_point deadline) const;

  int mSocket;
  SSL* mSsl;
  std::function<bool()> mStopping;
  Clock::time_point mReadDeadline = Clock::time_point::max();
  std::size_t mReadBudget = 0;
  Clock::duration mWriteStall = std::chrono::seconds(10);
};

}  // namespace freshen::service
