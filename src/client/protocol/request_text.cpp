/*
 * Turns wide strings into the 8-bit text of the XML documents and hangs it into their trees.
 */
#include "protocol/request_text.h"

#include <algorithm>

#include "text/convert.h"
#include "transfer/paths.h"

namespace freshen {

std::string ToRequestText(std::u16string_view value) {
  const bool latin1 = std::all_of(value.begin(), value.end(), [](char16_t c) { return c <= 0xFF; });
  return latin1 ? ToLatin1(value) : ToLatin1(MakeSafeName(value));
}

TiXmlElement* AppendTextElement(TiXmlNode& parent, const char* name, std::string_view text) {
  auto* element = new TiXmlElement(name);
  // Linked before its text is created, so the parent already owns the element if that allocation
  // throws.
  parent.LinkEndChild(element);
  if (!text.empty()) element->LinkEndChild(new TiXmlText(std::string(text)));
  return element;
}

}  // namespace freshen
