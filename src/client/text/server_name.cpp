/*
 * Finds where the host ends, checks its characters, then reads the port; host and port are written
 * only once everything has passed.
 */
#include "text/server_name.h"

namespace freshen {

bool SplitServer(std::u16string_view server, std::u16string& host, std::uint16_t& port) {
  std::size_t hostEnd = server.rfind(u':');
  if (!server.empty() && server.front() == u'[') {
    const std::size_t close = server.find(u']');
    if (close == std::u16string_view::npos) return false;
    hostEnd = close + 1 == server.size() ? std::u16string_view::npos : close + 1;
    if (hostEnd != std::u16string_view::npos && server[hostEnd] != u':') return false;
  } else if (server.find(u':') != hostEnd) {
    // The first and last colon differ, as in "::1": such an address needs brackets.
    return false;
  }
  const std::u16string_view name = server.substr(0, hostEnd);
  if (name.empty()) return false;
  for (const char16_t c : name) {
    if (c <= 0x20 || c == 0x7f || std::u16string_view(u"/?#@\\").find(c) != std::u16string_view::npos)
      return false;
  }
  std::uint16_t number = port;
  // "host:" with nothing after the colon keeps the caller's port.
  if (hostEnd != std::u16string_view::npos && hostEnd + 1 != server.size()) {
    unsigned value = 0;
    for (const char16_t c : server.substr(hostEnd + 1)) {
      // Testing the bound before each multiplication keeps value at 655359 or less, so a long run
      // of digits cannot wrap.
      if (c < u'0' || c > u'9' || value > 65535) return false;
      value = value * 10 + (c - u'0');
    }
    if (value == 0 || value > 65535) return false;
    number = static_cast<std::uint16_t>(value);
  }
  host = name;
  port = number;
  return true;
}

}  // namespace freshen
