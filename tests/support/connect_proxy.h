// A loopback HTTP proxy that only tunnels: a CONNECT to a port of 127.0.0.1 or localhost is answered
// "200 Connection established" and its bytes are relayed both ways; anything else is answered 403 and
// closed. It counts the tunnels it opened, so a test can tell whether a transfer went through it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace freshen::test {

class ConnectProxy {
 public:
  ConnectProxy();   // on 127.0.0.1, on a free port
  ~ConnectProxy();  // ends every tunnel
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int Port() const { return mPort; }
  std::string Url() const;  // "http://127.0.0.1:<port>"
  int Tunnels() const { return mTunnels; }
  // The request heads it received, in arrival order.
  std::vector<std::string> Heads() const;

 private:
  void Accept();
  void Serve(int client);

  int mListener = -1;
  int mStop[2] = {-1, -1};  // a pipe: its read end becomes readable when the proxy stops
  int mPort = 0;
  std::atomic<int> mTunnels{0};
  mutable std::mutex mMutex;
  std::vector<std::string> mHeads;
  std::vector<std::thread> mConnections;
  std::thread mAcceptor;
};

}  // namespace freshen::test
