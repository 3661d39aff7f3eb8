/*
 * Copies text character by character, replacing control characters with visible escapes;
 * backslashes already in the text pass unchanged.
 */
#include "log/outside_text.h"

#include <cstdint>

#include "text/hex_digits.h"

namespace freshen {

std::u16string EscapeControlCharacters(std::u16string_view text, bool keepLineFeeds) {
  std::u16string escaped;
  escaped.reserve(text.size());
  for (const char16_t c : text) {
    if (c >= 0x20 && (c < 0x7F || c > 0x9F)) {
      escaped += c;
    } else if (c == u'\n') {
      escaped += keepLineFeeds ? u"\n" : u"\\n";
    } else if (c == u'\r') {
      escaped += u"\\r";
    } else if (c == u'\t') {
      escaped += u"\\t";
    } else {
      escaped += u"\\x";
      // Just control characters up to U+009F get here, so the cast loses nothing: U+001B becomes
      // "\x1b".
      AppendHexByte(escaped, static_cast<std::uint8_t>(c), HexCase::kLower);
    }
  }
  return escaped;
}

}  // namespace freshen
