// Case folding of the ASCII letters A-Z and a-z only, the same in every locale: for names that the
// protocols and the settings store define in ASCII (schemes, header names, hive and type names).
// Every other unit, a letter of another alphabet too, stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace freshen {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The text with A-Z lowered.
std::u16string AsciiLower(std::u16string_view text);

// Same length, and the same units once A-Z are lowered on both sides.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// `text` begins with `prefix`, A-Z lowered on both sides; an empty prefix begins every text.
bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace freshen
