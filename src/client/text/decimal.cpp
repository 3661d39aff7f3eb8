#include "text/decimal.h"

#include <limits>

namespace freshen {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

template <typename T>
T Parse(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Accumulate towards the sign so that the most negative value needs no special case.
  T value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const T digit = static_cast<T>(text[i] - u'0');
    if (negative) {
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::numeric_limits<T>::min();
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::numeric_limits<T>::max();
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace

std::int32_t ParseDecimal(std::u16string_view text) { return Parse<std::int32_t>(text); }
std::int64_t ParseDecimal64(std::u16string_view text) { return Parse<std::int64_t>(text); }

}  // namespace freshen
