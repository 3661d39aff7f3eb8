// The server part of an address: a host name or a bracketed address, with an optional port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace freshen {

// Splits "host", "host:port", "[address]" or "[address]:port"; false for a name no server can have.
// An address keeps its brackets in host; port is left as it is when the server names none.
bool SplitServer(std::u16string_view server, std::u16string& host, std::uint16_t& port);

}  // namespace freshen
