/*
 * Escapes text byte by byte, so "ü", the bytes C3 BC, becomes "%C3%BC".
 */
#include "text/object_name.h"

#include <cstring>

#include "text/hex_digits.h"

namespace freshen {

std::string EscapeObjectName(std::string_view utf8) {
  std::string escaped;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // The range test also catches a zero byte, which strchr would match as its terminator.
    if (byte <= 0x20 || byte >= 0x7f || std::strchr("\"<>\\^`{|}", c)) {
      escaped += '%';
      AppendHexByte(escaped, byte, HexCase::kUpper);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace freshen
