/*
 * Writes a byte as two characters picked from a sixteen-digit table, with one template serving
 * both string types.
 */
#include "text/hex_digits.h"

namespace freshen {
namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

template <typename String>
void Append(String& text, std::uint8_t byte, HexCase letters) {
  const char* digits = letters == HexCase::kUpper ? kUpperDigits : kLowerDigits;
  // Each half of the byte is 0 to 15 and indexes the table directly: 0xAF gives 10, then 15.
  text.push_back(static_cast<typename String::value_type>(digits[byte >> 4]));
  text.push_back(static_cast<typename String::value_type>(digits[byte & 0x0F]));
}

}  // namespace

void AppendHexByte(std::string& text, std::uint8_t byte, HexCase letters) { Append(text, byte, letters); }
void AppendHexByte(std::u16string& text, std::uint8_t byte, HexCase letters) { Append(text, byte, letters); }

}  // namespace freshen
