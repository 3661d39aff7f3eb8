/*
 * Checks reading one hex digit with HexDigitValue and writing a byte as two digits with
 * AppendHexByte. Each is first held against fixed tables, then the last test joins them by reading
 * back what was written for all 256 bytes.
 */
#include "text/hex_digits.h"

#include <gtest/gtest.h>

namespace freshen {
namespace {

TEST(HexDigits, ValueOfEitherCaseAndNothingElse) {
  // The slash, colon, at sign and backquote sit directly beside the digit and letter ranges.
  // U+0146, U+0130 and U+3041 have the low bytes of F, 0 and A, so cutting a unit to 8 bits would
  // accept them.
  const struct {
    char16_t unit;
    int value;
  } cases[] = {
      {u'0', 0},
      {u'9', 9},
      {u'a', 10},
      {u'f', 15},
      {u'A', 10},
      {u'F', 15},
      {u'g', -1},
      {u'G', -1},
      {u'/', -1},
      {u':', -1},
      {u'@', -1},
      {u'`', -1},
      {u'\0', -1},
      {u' ', -1},
      {u'x', -1},
      // Digits of other scripts, and units whose low byte is a digit.
      {u'\uff10', -1},
      {u'\uff21', -1},
      {u'\u0660', -1},
      {u'\u0146', -1},
      {u'\u0130', -1},
      {u'\u3041', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.unit), c.value) << static_cast<int>(c.unit);
}

TEST(HexDigits, BytesAboveAsciiAreNoDigits) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) EXPECT_EQ(HexDigitValue(static_cast<char>(byte)), -1) << byte;
  EXPECT_EQ(HexDigitValue('7'), 7);
  EXPECT_EQ(HexDigitValue('c'), 12);
  EXPECT_EQ(HexDigitValue('D'), 13);
}

TEST(HexDigits, AppendsTwoDigitsHighFirstInTheCaseAsked) {
  const struct {
    std::uint8_t byte;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {0x00, "00", "00"}, {0x0F, "0f", "0F"}, {0xA5, "a5", "A5"}, {0x7F, "7f", "7F"}, {0xFF, "ff", "FF"}};
  for (const auto& c : cases) {
    std::string text = "x";
    AppendHexByte(text, c.byte, HexCase::kLower);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(std::string_view(text).substr(1), c.lower);
    // The two-unit prefix must survive, which puts the digits at 2 and 3.
    std::u16string wide = u"\\x";
    AppendHexByte(wide, c.byte, HexCase::kUpper);
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[2], static_cast<char16_t>(c.upper[0]));
    EXPECT_EQ(wide[3], static_cast<char16_t>(c.upper[1]));
  }
}

TEST(HexDigits, EveryByteReadsBackFromItsDigits) {
  // An int counter, since an 8-bit one could not pass 0xFF and the loop would not end.
  for (int byte = 0; byte <= 0xFF; ++byte) {
    for (const HexCase letters : {HexCase::kLower, HexCase::kUpper}) {
      std::u16string text;
      AppendHexByte(text, static_cast<std::uint8_t>(byte), letters);
      EXPECT_EQ(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]), byte);
    }
  }
}

}  // namespace
}  // namespace freshen
