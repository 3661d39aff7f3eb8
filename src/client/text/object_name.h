// The object name of an address as it may stand in a request line.
#pragma once

#include <string>
#include <string_view>

namespace freshen {

// The UTF-8 bytes in ASCII: blanks, controls, non-ASCII bytes and the characters URLs never carry
// raw are escaped as %XX; escapes already there stay.
std::string EscapeObjectName(std::string_view utf8);

}  // namespace freshen
