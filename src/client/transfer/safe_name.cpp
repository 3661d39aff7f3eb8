/*
 * Keeps ASCII letters, digits, dots and blanks, drops other units below 0x100 and replaces the
 * rest by short ASCII marks.
 */
#include "text/format.h"
#include "transfer/paths.h"

namespace freshen {

std::u16string MakeSafeName(std::u16string_view text) {
  std::u16string safe;
  for (const char16_t c : text) {
    const bool kept = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                      c == u'.' || c == u' ';
    if (kept) {
      safe += c;
    } else if (c >= 0x100) {
      // U+0416 is 1046 and gives ~4G: 1046 / 255 is 4, 1046 % 26 is 6.
      safe += Format(u"~%d%c", static_cast<int>(c / 255), static_cast<int>(u'A' + c % 26));
    }
  }
  return safe;
}

}  // namespace freshen
