// The 8-bit text of the client's XML documents (ISO 8859-1) and the elements that carry it.
#pragma once

#include <tinyxml.h>

#include <string>
#include <string_view>

namespace freshen {

// The value as ISO 8859-1 bytes; a value with any character above U+00FF is first rewritten by
// MakeSafeName. The whole value is kept, whatever its length.
std::string ToRequestText(std::u16string_view value);

// Appends an element named `name` to `parent`; it holds `text` as its one child unless the text is
// empty, in which case it has no child at all and prints as an empty element.
TiXmlElement* AppendTextElement(TiXmlNode& parent, const char* name, std::string_view text);

}  // namespace freshen
