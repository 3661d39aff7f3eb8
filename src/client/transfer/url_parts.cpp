/*
 * Cuts an address at its scheme and the first slash after it, without checking or decoding the
 * parts.
 */
#include "transfer/url_parts.h"

#include "text/ascii_case.h"

namespace freshen {

UrlParts SplitUrl(std::u16string_view url) {
  UrlParts parts;
  std::u16string_view rest = url;
  if (StartsWithIgnoringAsciiCase(url, u"https://")) {
    parts.secure = true;
    rest.remove_prefix(8);
  } else if (StartsWithIgnoringAsciiCase(url, u"http://")) {
    rest.remove_prefix(7);
  }
  const std::size_t slash = rest.find(u'/');
  // Without a slash the count is npos, so the whole rest is the server; host:81/a/b gives host:81
  // and a/b.
  parts.server = rest.substr(0, slash);
  if (slash != std::u16string_view::npos) parts.objectName = rest.substr(slash + 1);
  return parts;
}

bool IsWebAddress(std::u16string_view url) {
  return StartsWithIgnoringAsciiCase(url, u"https://") || StartsWithIgnoringAsciiCase(url, u"http://");
}

}  // namespace freshen
