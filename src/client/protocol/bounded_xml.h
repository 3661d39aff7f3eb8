// Parsing outside XML with a bound on nesting. The XML parser, the printer and the destructor of a
// document descend recursively, so an input nested deeper than any real document would exhaust the
// thread's stack; such an input is refused before the parser sees it.
#pragma once

#include <tinyxml.h>

#include <string>

namespace freshen {

// Deepest element nesting a document may have, the root counting as 1, and the most attributes one
// element may have (the parser looks each up among the earlier ones).
inline constexpr int kMaxXmlNesting = 64;
inline constexpr int kMaxXmlAttributes = 256;

// True when the parser, reading the text with that encoding, would never be inside more than
// maxNesting elements at once nor read more than kMaxXmlAttributes attributes in one start tag. The
// text is followed as the parser reads it; where that cannot be done with certainty, false.
bool XmlWithinBounds(const std::string& text, TiXmlEncoding encoding, int maxNesting);

// Parses the text into the document with the given encoding; false when it is not well-formed, has
// no root element, or is not within the bounds above. Any thread.
bool ParseBoundedXml(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding);

}  // namespace freshen
