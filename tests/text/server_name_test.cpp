/*
 * Checks how SplitServer divides a server text into host and port, and which texts it refuses.
 * Brackets stay part of an IPv6 host.
 */
#include "text/server_name.h"

#include <gtest/gtest.h>

#include "text/convert.h"

namespace freshen {
namespace {

TEST(ServerName, HostAndPortOfEveryForm) {
  const struct {
    const char16_t* server;
    const char16_t* host;
    std::uint16_t port;
  } cases[] = {
      {u"localhost", u"localhost", 443},
      {u"localhost:8443", u"localhost", 8443},
      {u"localhost:", u"localhost", 443},
      {u"[::1]", u"[::1]", 443},
      {u"[::1]:1", u"[::1]", 1},
      {u"h\u00f6st:65535", u"h\u00f6st", 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.server));
    std::u16string host;
    // Rows without a port number expect to find this preset 443 still in place.
    std::uint16_t port = 443;
    ASSERT_TRUE(SplitServer(c.server, host, port));
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST(ServerName, NameNoServerCanHaveIsRefused) {
  // 4294967297 is 2^32 + 1, which would wrap to the valid port 1 in 32 bits. A bare ::1 is refused
  // because its colons need brackets.
  for (const char16_t* server :
       {u"", u":443", u"local host", u"user@localhost", u"host/path", u"host?q", u"host#f", u"a\\b", u"a\u007f",
        u"localhost:0", u"localhost:65536", u"localhost:4294967297", u"localhost:44x", u"localhost:-1",
        u"localhost:+1", u"a:1:2", u"::1", u"[::1", u"[::1]x", u"[::1]]:1"}) {
    SCOPED_TRACE(ToUtf8(server));
    std::u16string host;
    std::uint16_t port = 443;
    EXPECT_FALSE(SplitServer(server, host, port));
    EXPECT_EQ(port, 443);
  }
}

}  // namespace
}  // namespace freshen
