/*
 * Reads numbers from UTF-16 text without the locale and without reporting errors: text with no
 * number gives 0. The two integer functions share the template Parse, which stops at the first
 * unit that is not a digit. ParseDecimalFloat copies the part that can belong to a number into
 * ASCII and leaves the conversion to from_chars.
 */
#include "text/decimal.h"

#include <charconv>
#include <limits>
#include <string>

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
      // Tested before multiplying, since signed overflow is undefined. In 32 bits, -214748364
      // followed by 8 passes and gives the minimum, -2147483648; followed by 9 the limit is
      // -214748363, so the result saturates.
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

double ParseDecimalFloat(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  // Taken off here because from_chars accepts no leading plus sign.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Only the characters a number can hold take part; the first other one ends it.
  std::string ascii;
  for (; i < text.size() && text[i] < 0x80 && std::u16string_view(u"0123456789.eE+-").find(text[i]) !=
                                                std::u16string_view::npos;
       ++i)
    ascii += static_cast<char>(text[i]);
  double value = 0;
  // May stop before the end of the collected text: "1.5e" gives 1.5, as no exponent follows.
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  else if (result.ec != std::errc()) value = 0;
  return negative ? -value : value;
}

}  // namespace freshen
