/*
 * Folds and compares text unit by unit, without consulting the locale; the comparisons and the
 * prefix test share one template.
 */
#include "text/ascii_case.h"

#include <algorithm>

namespace freshen {
namespace {

template <typename Char>
bool Equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  // Texts of different length are unequal, whatever they begin with.
  return std::ranges::equal(a, b, [](Char x, Char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string lower(text);
  // A single char16_t selects the header's one-unit overload, not this function again.
  for (char16_t& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) { return Equal(a, b); }
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) { return Equal(a, b); }

bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix);
}

}  // namespace freshen
