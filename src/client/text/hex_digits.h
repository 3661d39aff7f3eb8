// Hexadecimal digits of ASCII text: reading one of either case, writing a byte as two.
#pragma once

#include <cstdint>
#include <string>

namespace freshen {

// The value of 0-9, a-f or A-F; -1 for any other unit (a digit of another script too).
constexpr int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
constexpr int HexDigitValue(char c) {
  return HexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

enum class HexCase { kLower, kUpper };

// Appends the byte's two digits, the high one first.
void AppendHexByte(std::string& text, std::uint8_t byte, HexCase letters);
void AppendHexByte(std::u16string& text, std::uint8_t byte, HexCase letters);

}  // namespace freshen
