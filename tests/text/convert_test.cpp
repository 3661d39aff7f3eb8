/*
 * Checks the conversions between UTF-16 and UTF-8, Latin-1 or raw little-endian bytes, and the
 * lenient number parsing. Broken or unrepresentable input has a fixed result in each case, and
 * these tests hold it in place.
 */
#include "text/convert.h"

#include <gtest/gtest.h>

#include "text/decimal.h"

namespace freshen {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  // The last symbol lies beyond U+FFFF: two units in UTF-16, four bytes in UTF-8.
  const std::u16string text = u"Grüße 日本 \U0001F600 end";
  EXPECT_EQ(ToUtf8(text), "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 end");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(Utf8, BrokenInputBecomesReplacementCharacters) {
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(FromUtf8("a\xC3"), u"a\uFFFD");                  // cut sequence
  EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");          // overlong form
  EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
}

// The katakana letter lies above 0xFF. ToLatin1 puts a question mark there and goes on, while
// ToLatin1Prefix drops it and everything after it.
TEST(Latin1, DocumentsReplaceAndLogStopsAtTheFirstWideCharacter) {
  const std::u16string text = u"Müller ß ア tail";
  EXPECT_EQ(ToLatin1(text), "M\xFCller \xDF ? tail");
  EXPECT_EQ(ToLatin1Prefix(text), "M\xFCller \xDF ");
  EXPECT_EQ(FromLatin1("\x41\x80\xFF"), std::u16string(u"A\u0080\u00FF"));
}

TEST(Utf16LeBytes, StoredWithoutTerminatorAndReadUpToTheFirstNull) {
  EXPECT_EQ(ToUtf16LeBytes(u"Aü"), (std::vector<std::uint8_t>{0x41, 0x00, 0xFC, 0x00}));
  // The units are 0x0041, 0x30C7, a null and 0x0042; reading stops at the null, so the B is left
  // out.
  const std::vector<std::uint8_t> terminated = {0x41, 0x00, 0xC7, 0x30, 0x00, 0x00, 0x42, 0x00};
  EXPECT_EQ(FromUtf16LeBytes(terminated), u"A\u30C7");
  EXPECT_EQ(FromUtf16LeBytes(std::vector<std::uint8_t>{0x41, 0x00, 0x42}), u"A");  // odd byte ignored
}

// Leading blanks and one sign are accepted, and parsing stops at the first character that does not
// fit. Without digits the result is 0, and values out of range stick at the nearest limit.
TEST(Decimal, FollowsTheRuntimeConversion) {
  const struct {
    std::u16string_view text;
    std::int32_t expected;
  } cases[] = {
      {u"42", 42},         {u"  \t-17x", -17},       {u"+8", 8},
      {u"abc", 0},         {u"", 0},                 {u"- 5", 0},
      {u"12.7", 12},       {u"2147483647", 2147483647}, {u"2147483648", 2147483647},
      {u"-2147483648", -2147483647 - 1}, {u"-99999999999", -2147483647 - 1}, {u"0x1A", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(Decimal, FloatingPointForm) {
  EXPECT_EQ(ParseDecimalFloat(u"1033.0"), 1033.0);
  EXPECT_EQ(ParseDecimalFloat(u" 1031abc"), 1031.0);
  EXPECT_EQ(ParseDecimalFloat(u"-2.5e1x"), -25.0);
  EXPECT_EQ(ParseDecimalFloat(u"abc"), 0.0);
  EXPECT_EQ(ParseDecimalFloat(u""), 0.0);
}

// 4102444800 is above 2147483647, the largest 32-bit value.
TEST(Decimal, SixtyFourBitsHoldTimesBeyond2038) {
  EXPECT_EQ(ParseDecimal64(u"4102444800"), 4102444800LL);
  EXPECT_EQ(ParseDecimal64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseDecimal64(u"99999999999999999999"), INT64_MAX);
}

}  // namespace
}  // namespace freshen
