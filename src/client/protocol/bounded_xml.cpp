#include "protocol/bounded_xml.h"

#include <cctype>
#include <cstddef>
#include <string_view>
#include <vector>

#include "text/hex_digits.h"

namespace freshen {
namespace {

// Where the parser gives up: it reads nothing further and descends no deeper.
constexpr std::size_t kStop = std::string_view::npos;

enum class Mode { kUnknown, kLegacy, kUtf8 };

// How many bytes the parser steps over for one character in UTF-8 text, by its lead byte.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// The parser's own reading of a text, followed step for step with the same character tests, but
// without recursion: an explicit list of the open elements replaces the parser's descent. Up to
// the point where the parser gives up, both read the same nodes at the same places, so the list
// is never shorter than the parser's nesting.
class NestingFollower {
 public:
  NestingFollower(std::string_view text, Mode mode, int maxNesting)
      : mText(text), mMode(mode), mMaxNesting(static_cast<std::size_t>(maxNesting)) {}

  // True when reading the whole document never has more than the bound of elements open (the one
  // whose start tag is being read included) and no start tag has too many attributes.
  bool Bounded() {
    if (mMode == Mode::kUnknown && mText.starts_with("\xEF\xBB\xBF")) mMode = Mode::kUtf8;
    return FollowDocument(SkipWhiteSpace(0));
  }

 private:
  enum class Node { kDeclaration, kComment, kCData, kUnknown, kElement };

  // Past the text every position reads as the terminating null.
  char At(std::size_t p) const { return p < mText.size() ? mText[p] : '\0'; }
  unsigned char Byte(std::size_t p) const { return static_cast<unsigned char>(At(p)); }
  bool Utf8() const { return mMode == Mode::kUtf8; }

  static bool IsWhiteSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r';
  }
  static bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
  static bool IsAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }
  static bool IsNameChar(char c) {
    return c != '\0' &&
           (IsAlphaNum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':');
  }
  // As the parser folds case: on the plain (signed) character value.
  int ToLower(char c) const {
    const int value = c;
    if (Utf8() && value >= 128) return value;
    return std::tolower(value);
  }

  // The tag stands at p; false at the end of the text.
  bool StringEqual(std::size_t p, std::string_view tag, bool ignoreCase) const {
    if (At(p) == '\0') return false;
    for (const char t : tag) {
      const char c = At(p++);
      if (c == '\0' || (ignoreCase ? ToLower(c) != ToLower(t) : c != t)) return false;
    }
    return true;
  }

  // kStop when p is at the end already; in UTF-8 the three byte-order-mark-like sequences count as
  // white space too.
  std::size_t SkipWhiteSpace(std::size_t p) const {
    if (At(p) == '\0') return kStop;
    for (;;) {
      if (Utf8() && Byte(p) == 0xEF &&
          ((Byte(p + 1) == 0xBB && Byte(p + 2) == 0xBF) ||
           (Byte(p + 1) == 0xBF && (Byte(p + 2) == 0xBE || Byte(p + 2) == 0xBF)))) {
        p += 3;
      } else if (At(p) != '\0' && IsWhiteSpace(At(p))) {
        ++p;
      } else {
        return p;
      }
    }
  }

  std::size_t ReadName(std::size_t p) const {
    if (At(p) == '\0' || !(IsAlpha(Byte(p)) || At(p) == '_')) return kStop;
    while (IsNameChar(At(p))) ++p;
    return p;
  }

  // A numeric reference runs to the next ";" wherever that is, when the characters before it back
  // to the "x" or "#" are digits; otherwise the parser gives up.
  std::size_t GetEntity(std::size_t p) const {
    if (At(p + 1) == '#' && At(p + 2) != '\0') {
      const bool hex = At(p + 2) == 'x';
      if (hex && At(p + 3) == '\0') return kStop;
      const std::size_t end = mText.find(';', p + (hex ? 3 : 2));
      if (end == std::string_view::npos) return kStop;
      for (std::size_t q = end - 1; At(q) != (hex ? 'x' : '#'); --q) {
        if (hex ? HexDigitValue(At(q)) < 0 : !(At(q) >= '0' && At(q) <= '9')) return kStop;
      }
      return end + 1;
    }
    for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (mText.substr(p).starts_with(entity)) return p + entity.size();
    }
    return p + 1;
  }

  // In UTF-8 the parser steps over a whole character by its lead byte, whatever follows it.
  std::size_t GetChar(std::size_t p) const {
    if (Utf8() && Utf8Length(Byte(p)) > 1) return p + Utf8Length(Byte(p));
    if (At(p) == '&') return GetEntity(p);
    return p + 1;
  }

  // Text up to and past the end mark; kStop when nothing follows it.
  std::size_t ReadText(std::size_t p, bool trimWhiteSpace, std::string_view end) const {
    if (!trimWhiteSpace || !TiXmlBase::IsWhiteSpaceCondensed()) {
      while (At(p) != '\0' && !StringEqual(p, end, false)) {
        p = GetChar(p);
        if (p == kStop) return kStop;
      }
    } else {
      p = SkipWhiteSpace(p);
      if (p == kStop) return kStop;
      while (At(p) != '\0' && !StringEqual(p, end, false)) {
        p = IsWhiteSpace(At(p)) ? p + 1 : GetChar(p);
        if (p == kStop) return kStop;
      }
    }
    if (At(p) != '\0') p += end.size();
    return At(p) != '\0' ? p : kStop;
  }

  std::size_t ReadAttribute(std::size_t p) const {
    p = SkipWhiteSpace(p);
    if (p == kStop) return kStop;
    p = ReadName(p);
    if (p == kStop || At(p) == '\0') return kStop;
    p = SkipWhiteSpace(p);
    if (p == kStop || At(p) != '=') return kStop;
    p = SkipWhiteSpace(p + 1);
    if (p == kStop) return kStop;
    if (At(p) == '"') return ReadText(p + 1, false, "\"");
    if (At(p) == '\'') return ReadText(p + 1, false, "'");
    // An unquoted value ends at white space, "/" or ">"; a quote inside it makes the parser give up.
    while (At(p) != '\0' && !IsWhiteSpace(At(p)) && At(p) != '/' && At(p) != '>') {
      if (At(p) == '"' || At(p) == '\'') return kStop;
      ++p;
    }
    return p;
  }

  // What the node starting with "<" at p is to the parser.
  Node Identify(std::size_t p) const {
    if (StringEqual(p, "<?xml", true)) return Node::kDeclaration;
    if (StringEqual(p, "<!--", false)) return Node::kComment;
    if (StringEqual(p, "<![CDATA[", false)) return Node::kCData;
    if (StringEqual(p, "<!", false)) return Node::kUnknown;
    if (IsAlpha(Byte(p + 1)) || At(p + 1) == '_') return Node::kElement;
    return Node::kUnknown;
  }

  // The declaration's three known attributes are read as attributes, quotes and all; anything
  // else up to white space or ">" is passed over.
  std::size_t ReadDeclaration(std::size_t p) const {
    p += 5;
    while (At(p) != '\0') {
      if (At(p) == '>') return p + 1;
      p = SkipWhiteSpace(p);
      if (At(p) == '\0') return kStop;
      if (StringEqual(p, "version", true) || StringEqual(p, "encoding", true) ||
          StringEqual(p, "standalone", true)) {
        p = ReadAttribute(p);
        if (p == kStop) return kStop;
      } else {
        while (At(p) != '\0' && At(p) != '>' && !IsWhiteSpace(At(p))) ++p;
      }
    }
    return kStop;
  }

  // A node that holds no elements; the position after it (which may be the end of the text).
  std::size_t ReadLeaf(std::size_t p, Node node) const {
    switch (node) {
      case Node::kDeclaration:
        return ReadDeclaration(p);
      case Node::kComment:
        for (p += 4; At(p) != '\0' && !StringEqual(p, "-->", false);) ++p;
        return At(p) != '\0' ? p + 3 : p;
      case Node::kCData:
        for (p += 9; At(p) != '\0' && !StringEqual(p, "]]>", false);) ++p;
        return ReadText(p, false, "]]>");
      default:  // anything else runs to the first ">", quotes or not
        for (++p; At(p) != '\0' && At(p) != '>';) ++p;
        return At(p) == '>' ? p + 1 : p;
    }
  }

  // A start tag up to and past its ">" or "/>"; hasContent tells which. The parser looks each
  // attribute up among the earlier ones, so their number is bounded too.
  std::size_t ReadStartTag(std::size_t p, std::string_view& name, bool& hasContent) {
    p = SkipWhiteSpace(p + 1);
    if (p == kStop) return kStop;
    const std::size_t start = p;
    p = ReadName(p);
    if (p == kStop) return kStop;
    name = mText.substr(start, p - start);
    int attributes = 0;
    for (;;) {
      p = SkipWhiteSpace(p);
      if (p == kStop || At(p) == '\0') return kStop;
      if (At(p) == '/') {
        if (At(p + 1) != '>') return kStop;
        hasContent = false;
        return p + 2;
      }
      if (At(p) == '>') {
        hasContent = true;
        return p + 1;
      }
      if (++attributes > kMaxXmlAttributes) {
        mRefused = true;
        return kStop;
      }
      p = ReadAttribute(p);
      if (p == kStop || At(p) == '\0') return kStop;
    }
  }

  // An element with everything inside it, from its "<" to past its end tag.
  std::size_t ReadElement(std::size_t p) {
    std::vector<std::string_view> open;
    for (;;) {
      if (open.size() == mMaxNesting) {
        mRefused = true;
        return kStop;
      }
      std::string_view name;
      bool hasContent = false;
      p = ReadStartTag(p, name, hasContent);
      if (p == kStop) return kStop;
      if (hasContent) {
        open.push_back(name);
      } else if (open.empty()) {
        return p;
      }
      // The content of the innermost open element, up to the start of a child element.
      for (;;) {
        if (TiXmlBase::IsWhiteSpaceCondensed()) p = SkipWhiteSpace(p);
        if (p == kStop || At(p) == '\0') return kStop;
        if (At(p) != '<') {
          p = ReadText(p, true, "<");
          if (p == kStop) return kStop;
          --p;  // the "<" begins what follows
        } else if (StringEqual(p, "</", false)) {
          if (!StringEqual(p + 2, open.back(), false)) return kStop;
          p = SkipWhiteSpace(p + 2 + open.back().size());
          if (p == kStop || At(p) != '>') return kStop;
          ++p;
          open.pop_back();
          if (open.empty()) return p;
        } else if (const Node node = Identify(p); node != Node::kElement) {
          p = ReadLeaf(p, node);
        } else {
          break;
        }
      }
    }
  }

  // The nodes of the document level from p on. The first declaration of a document read without a
  // known encoding sets the encoding of the rest; both readings are followed then.
  bool FollowDocument(std::size_t p) {
    while (p != kStop && At(p) == '<') {
      const Node node = Identify(p);
      p = node == Node::kElement ? ReadElement(p) : ReadLeaf(p, node);
      if (mRefused) return false;
      if (p == kStop) return true;
      if (node == Node::kDeclaration && mMode == Mode::kUnknown) {
        mMode = Mode::kUtf8;
        if (!FollowDocument(SkipWhiteSpace(p))) return false;
        mMode = Mode::kLegacy;
      }
      p = SkipWhiteSpace(p);
    }
    return true;
  }

  std::string_view mText;
  Mode mMode;
  std::size_t mMaxNesting;
  bool mRefused = false;
};

}  // namespace

// The parser reads up to the first null byte, except that in UTF-8 a lead byte makes it step over
// the bytes that should follow; one standing right before the end would carry it past the end.
bool XmlWithinBounds(const std::string& text, TiXmlEncoding encoding, int maxNesting) {
  const std::string_view read = std::string_view(text).substr(0, text.find('\0'));
  if (encoding != TIXML_ENCODING_LEGACY) {
    for (std::size_t i = read.size() > 3 ? read.size() - 3 : 0; i < read.size(); ++i) {
      if (i + Utf8Length(static_cast<unsigned char>(read[i])) > read.size()) return false;
    }
  }
  const Mode mode = encoding == TIXML_ENCODING_UTF8     ? Mode::kUtf8
                    : encoding == TIXML_ENCODING_LEGACY ? Mode::kLegacy
                                                        : Mode::kUnknown;
  return NestingFollower(read, mode, maxNesting).Bounded();
}

bool ParseBoundedXml(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding) {
  if (!XmlWithinBounds(text, encoding, kMaxXmlNesting)) return false;
  document.Parse(text.c_str(), nullptr, encoding);
  return !document.Error() && document.RootElement();
}

}  // namespace freshen
