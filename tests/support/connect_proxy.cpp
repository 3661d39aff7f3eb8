/*
 * Runs a tunnelling proxy on blocking sockets: one thread accepts clients, and each client gets a
 * thread that reads the request head, connects to the named loopback port and copies bytes both
 * ways. Each poll also watches the read end of a stop pipe, so closing the write end wakes the
 * waiting threads together. The heads are guarded by a mutex and the tunnel count is atomic, so a
 * test can read both while traffic flows.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "support/loopback_listener.h"

namespace freshen::test {
namespace {

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a
    // vanished peer into a false result instead of a SIGPIPE.
    const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A loopback port named by a CONNECT target ("127.0.0.1:443", "localhost:443"); 0 for any other.
int LoopbackTargetPort(std::string_view target) {
  for (std::string_view host : {"127.0.0.1:", "localhost:"}) {
    if (!target.starts_with(host)) continue;
    const std::string digits(target.substr(host.size()));
    // Five digits at most keep atoi from overflowing: "99999" parses and is then refused by the
    // range check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    const int port = std::atoi(digits.c_str());
    return port < 65536 ? port : 0;
  }
  return 0;
}

int ConnectToLoopback(int port) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return server;
  if (server >= 0) close(server);
  return -1;
}

}  // namespace

ConnectProxy::ConnectProxy() {
  EXPECT_EQ(pipe2(mStop, O_CLOEXEC), 0);
  mListener = ListenOnLoopback(16, mPort);
  mAcceptor = std::thread([this] { Accept(); });
}

ConnectProxy::~ConnectProxy() {
  close(mStop[1]);  // every poll below sees the read end's end of file
  mAcceptor.join();
  for (std::thread& connection : mConnections) connection.join();
  // The threads poll the listener and the pipe's read end, so both are closed only after the
  // joins; sooner, their numbers could be reused for other descriptors.
  close(mListener);
  close(mStop[0]);
}

std::string ConnectProxy::Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

std::vector<std::string> ConnectProxy::Heads() const {
  std::lock_guard lock(mMutex);
  return mHeads;
}

void ConnectProxy::Accept() {
  for (;;) {
    pollfd waits[] = {{mListener, POLLIN, 0}, {mStop[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
    const int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only this thread adds to the list, and the destructor reads it after joining this thread.
    mConnections.emplace_back([this, client] { Serve(client); });
  }
}

void ConnectProxy::Serve(int client) {
  std::string head;
  char buffer[16384];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd waits[] = {{client, POLLIN, 0}, {mStop[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) break;
    const ssize_t count = recv(client, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    head.append(buffer, static_cast<std::size_t>(count));
  }
  const std::size_t headEnd = head.find("\r\n\r\n");
  if (headEnd == std::string::npos) {
    close(client);
    return;
  }
  {
    std::lock_guard lock(mMutex);
    mHeads.push_back(head.substr(0, headEnd));
  }
  // "CONNECT host:port HTTP/1.1"
  const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
  // Eight is the length of "CONNECT ". In "CONNECT localhost:443 HTTP/1.1" the next blank is at
  // 21, so the target is the 13 characters from 8.
  const std::size_t targetEnd = line.find(' ', 8);
  const int port = line.starts_with("CONNECT ") && targetEnd != std::string_view::npos
                       ? LoopbackTargetPort(line.substr(8, targetEnd - 8))
                       : 0;
  const int server = port != 0 ? ConnectToLoopback(port) : -1;
  if (server < 0) {
    SendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(client);
    return;
  }
  ++mTunnels;
  // Bytes the client sent after its head belong to the tunnel.
  bool open = SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
              SendAll(server, std::string_view(head).substr(headEnd + 4));
  while (open) {
    pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {mStop[0], POLLIN, 0}};
    if (poll(waits, 3, -1) < 0 || waits[2].revents != 0) break;
    for (int side = 0; side < 2 && open; ++side) {
      // Any event counts, not only POLLIN: after a hang-up or an error recv returns 0 or less,
      // which ends the tunnel. An end of file from one side thus closes both directions at once.
      if (waits[side].revents == 0) continue;
      const ssize_t count = recv(waits[side].fd, buffer, sizeof buffer, 0);
      open =
          count > 0 && SendAll(waits[1 - side].fd, std::string_view(buffer, static_cast<std::size_t>(count)));
    }
  }
  close(server);
  close(client);
}

}  // namespace freshen::test
