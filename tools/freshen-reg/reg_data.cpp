/*
 * Converts between the text of the command line and the bytes of a stored value. EncodeData serves
 * add and is strict: it refuses malformed text with a message, and `data` is meaningful only when
 * it returns true. DisplayData serves query and has no failure: bytes that do not fit their
 * numeric type, or whose type has no form of its own, are shown as hex. Texts are UTF-16 and
 * numbers are little-endian, written and read byte by byte, so the result does not depend on the
 * machine's byte order.
 */
#include "reg_data.h"

#include <limits>

#include "platform/settings_store.h"
#include "text/ascii_case.h"
#include "text/format.h"
#include "text/hex_digits.h"

namespace freshen::reg {

namespace {

using namespace platform;

// Two characters, a backslash and a zero, and not a NUL; used both to split the given data and to
// join the displayed list.
constexpr std::u16string_view kDefaultSeparator = u"\\0";

// Indexed by the type's number, so the order is fixed: REG_SZ is 1, REG_DWORD is 4 and REG_QWORD
// is 11.
constexpr std::u16string_view kTypeNames[] = {u"REG_NONE",
                                              u"REG_SZ",
                                              u"REG_EXPAND_SZ",
                                              u"REG_BINARY",
                                              u"REG_DWORD",
                                              u"REG_DWORD_BIG_ENDIAN",
                                              u"REG_LINK",
                                              u"REG_MULTI_SZ",
                                              u"REG_RESOURCE_LIST",
                                              u"REG_FULL_RESOURCE_DESCRIPTOR",
                                              u"REG_RESOURCE_REQUIREMENTS_LIST",
                                              u"REG_QWORD"};

void AppendText(std::u16string_view text, std::vector<std::uint8_t>& data) {
  for (const char16_t c : text) {
    data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    data.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

std::u16string DecodeText(std::span<const std::uint8_t> data) {
  std::u16string text;
  // An odd last byte is ignored, as it makes no whole UTF-16 unit.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

// Decimal digits, or "0x" and hex digits; false for anything else or a number above the limit.
bool ParseNumber(std::u16string_view text, std::uint64_t limit, std::uint64_t& value) {
  std::uint64_t base = 10;
  // A bare "0x" stays decimal and then fails at the "x".
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  value = 0;
  for (const char16_t c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) return false;
    // Tests before multiplying, so that the value cannot wrap round. For 32 bits, 429496729
    // followed by 5 gives (4294967295 - 5) / 10 = 429496729 and passes; followed by 6 the quotient
    // is 429496728 and the number is refused.
    if (value > (limit - static_cast<std::uint64_t>(digit)) / base) return false;
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  return true;
}

void AppendLittleEndian(std::uint64_t value, std::size_t bytes, std::vector<std::uint8_t>& data) {
  for (std::size_t i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t ReadLittleEndian(std::span<const std::uint8_t> data) {
  std::uint64_t value = 0;
  // Starts at the last byte, the highest one: 01 02 00 00 gives 0x0201.
  for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
  return value;
}

std::u16string HexBytes(std::span<const std::uint8_t> data) {
  std::u16string text;
  for (const std::uint8_t byte : data) AppendHexByte(text, byte, HexCase::kUpper);
  return text;
}

}  // namespace

std::u16string TypeName(std::uint32_t type) {
  if (type < std::size(kTypeNames)) return std::u16string(kTypeNames[type]);
  return Format(u"REG_0x%X", type);
}

bool ParseTypeName(std::u16string_view name, std::uint32_t& type) {
  // Fewer types than TypeName can show: a value of another type can be queried but not added.
  // `type` stays unchanged when nothing matches, so callers have to test the result.
  for (const std::uint32_t candidate :
       {kRegSz, kRegExpandSz, kRegMultiSz, kRegDword, kRegQword, kRegBinary}) {
    if (EqualsIgnoringAsciiCase(name, kTypeNames[candidate])) {
      type = candidate;
      return true;
    }
  }
  return false;
}

bool EncodeData(std::uint32_t type, std::u16string_view text, std::u16string_view separator,
                std::vector<std::uint8_t>& data, std::u16string& error) {
  data.clear();
  const std::u16string name = TypeName(type);
  switch (type) {
    case kRegSz:
    case kRegExpandSz:
      AppendText(text, data);
      return true;
    case kRegMultiSz: {
      if (separator.empty()) separator = kDefaultSeparator;
      // Each text with its terminator, and an empty text closing the list.
      while (!text.empty()) {
        // With the default separator `a\0b` gives "a" and "b", each with a NUL, and then the
        // closing NUL: 10 bytes. A separator at the very end is accepted, because nothing is left
        // after it; one at the start or two in a row give an empty item, which would read as the
        // end of the list.
        const std::size_t end = text.find(separator);
        const std::u16string_view item = text.substr(0, end);
        if (item.empty()) {
          error = u"ERROR: Invalid data for REG_MULTI_SZ: a list cannot hold an empty text.";
          return false;
        }
        AppendText(item, data);
        AppendText(std::u16string_view(u"\0", 1), data);
        text = end == std::u16string_view::npos ? std::u16string_view() : text.substr(end + separator.size());
      }
      AppendText(std::u16string_view(u"\0", 1), data);
      return true;
    }
    case kRegDword:
    case kRegQword: {
      const bool dword = type == kRegDword;
      std::uint64_t value = 0;
      if (!ParseNumber(
              text,
              dword ? std::numeric_limits<std::uint32_t>::max() : std::numeric_limits<std::uint64_t>::max(),
              value)) {
        error = u"ERROR: Invalid data for " + name + u": \"" + std::u16string(text) +
                (dword ? u"\" (decimal or 0x hex, at most 32 bits)."
                       : u"\" (decimal or 0x hex, at most 64 bits).");
        return false;
      }
      AppendLittleEndian(value, dword ? 4 : 8, data);
      return true;
    }
    case kRegBinary:
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        // A missing second digit counts as a bad one, so "0AF" fails at the "F"; an empty text
        // gives a value without bytes.
        const int low = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
          error = u"ERROR: Invalid data for REG_BINARY: \"" + std::u16string(text) +
                  u"\" (an even number of hex digits).";
          return false;
        }
        data.push_back(static_cast<std::uint8_t>(high << 4 | low));
      }
      return true;
    default:
      error = u"ERROR: Unknown type " + name + u".";
      return false;
  }
}

std::u16string DisplayData(std::uint32_t type, std::span<const std::uint8_t> data) {
  switch (type) {
    case kRegSz:
    case kRegExpandSz: {
      const std::u16string text = DecodeText(data);
      // Ends at the first NUL; without one, find returns npos and the whole text is shown.
      return text.substr(0, text.find(u'\0'));
    }
    case kRegMultiSz: {
      const std::u16string text = DecodeText(data);
      std::u16string shown;
      for (std::size_t start = 0; start < text.size();) {
        // A last text without a terminator ends with the data, and `start` then moves past the end
        // and stops the loop.
        const std::size_t end = std::min(text.find(u'\0', start), text.size());
        if (end == start) break;  // the empty text that closes the list
        if (!shown.empty()) shown += kDefaultSeparator;
        shown.append(text, start, end - start);
        start = end + 1;
      }
      return shown;
    }
    case kRegDword:
    case kRegQword:
      // Stored data can have any length, so a REG_DWORD of 3 bytes leaves the switch and is shown
      // as hex bytes instead of a number.
      if (data.size() == (type == kRegDword ? 4u : 8u)) return Format(u"0x%llx", ReadLittleEndian(data));
      break;
    default:
      break;
  }
  return HexBytes(data);
}

}  // namespace freshen::reg
