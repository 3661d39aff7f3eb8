// A listening TCP socket on 127.0.0.1 at a port the system picks, for the tests' own small servers.
#pragma once

namespace freshen::test {

// Opens the socket (close-on-exec) listening with BACKLOG; sets PORT. Returns the socket, or -1 with a
// test failure recorded.
int ListenOnLoopback(int backlog, int& port);

}  // namespace freshen::test
