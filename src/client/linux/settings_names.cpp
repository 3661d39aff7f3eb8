/*
 * Turns a UTF-16 name into the two UTF-8 strings the store keeps, the spelling as given and the
 * folded form for comparison. StoredName refuses a name with an unpaired surrogate before it
 * writes to its outputs, then folds through FoldName, which maps each code unit on its own with
 * UpperCase. The mapping is one to one, so folding keeps a name's length in UTF-16.
 */
#include "linux/settings_names.h"

#include "text/convert.h"

namespace freshen::platform {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// In D83D DE00 the pair is skipped as one; DE00 alone, or D83D at the end, counts as unpaired.
bool HasUnpairedSurrogate(std::u16string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsHighSurrogate(name[i]) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(name[i]) || IsLowSurrogate(name[i])) {
      return true;
    }
  }
  return false;
}

// In blocks where a capital and its small letter share a pair, the small one is the odd or the
// even code of the pair.
char16_t PairedUpper(char16_t c, bool smallIsOdd) {
  // With smallIsOdd, 0x101 gives 0x100 and 0x100 stays; without it, 0x13A gives 0x139.
  return ((c & 1) != 0) == smallIsOdd ? static_cast<char16_t>(c - 1) : c;
}

// Exceptions are tested ahead of the ranges around them: 0x3C2 would otherwise become 0x3A2, which
// is no letter, instead of 0x3A3. Codes that match no test, surrogates included, come back
// unchanged.
char16_t UpperCase(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  if (c == 0xB5) return 0x39C;  // micro sign
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x12F) return PairedUpper(c, true);
  if (c == 0x131) return u'I';  // dotless i
  if (c >= 0x132 && c <= 0x137) return PairedUpper(c, true);
  if (c >= 0x139 && c <= 0x148) return PairedUpper(c, false);
  if (c >= 0x14A && c <= 0x177) return PairedUpper(c, true);
  if (c >= 0x179 && c <= 0x17E) return PairedUpper(c, false);
  if (c == 0x17F) return u'S';  // long s
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0x460 && c <= 0x481) return PairedUpper(c, true);
  if (c >= 0x48A && c <= 0x4BF) return PairedUpper(c, true);
  if (c >= 0x4C1 && c <= 0x4CE) return PairedUpper(c, false);
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x4D0 && c <= 0x52F) return PairedUpper(c, true);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

}  // namespace

bool StoredName(std::u16string_view name, std::string& spelling, std::string& folded) {
  if (HasUnpairedSurrogate(name)) return false;
  spelling = ToUtf8(name);
  folded = ToUtf8(FoldName(name));
  return true;
}

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = UpperCase(c);
  return folded;
}

}  // namespace freshen::platform
