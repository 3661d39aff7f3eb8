// Conversions between the client's UTF-16 text and the 8-bit forms used at its edges.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace freshen {

// UTF-8 for the operating system; unpaired surrogates and invalid bytes become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// ISO 8859-1, the 8-bit code page of the XML documents: characters above U+00FF become "?".
std::string ToLatin1(std::u16string_view text);

// Latin-1 bytes for the log file: the text up to, not including, the first character above U+00FF.
std::string ToLatin1Prefix(std::u16string_view text);

// Each byte widened to the character of the same value (U+0000 to U+00FF).
std::u16string FromLatin1(std::string_view bytes);

// UTF-16LE bytes, as stored text values keep them; no terminator is added. Reading stops at the
// first null character; an odd last byte is ignored.
std::vector<std::uint8_t> ToUtf16LeBytes(std::u16string_view text);
std::u16string FromUtf16LeBytes(std::span<const std::uint8_t> bytes);

}  // namespace freshen
