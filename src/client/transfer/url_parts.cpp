#include "transfer/url_parts.h"

namespace freshen {
namespace {

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + 0x20) : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

UrlParts SplitUrl(std::u16string_view url) {
  UrlParts parts;
  std::u16string_view rest = url;
  if (StartsWithIgnoringCase(url, u"https://")) {
    parts.secure = true;
    rest.remove_prefix(8);
  } else if (StartsWithIgnoringCase(url, u"http://")) {
    rest.remove_prefix(7);
  }
  const std::size_t slash = rest.find(u'/');
  parts.server = rest.substr(0, slash);
  if (slash != std::u16string_view::npos) parts.objectName = rest.substr(slash + 1);
  return parts;
}

}  // namespace freshen
