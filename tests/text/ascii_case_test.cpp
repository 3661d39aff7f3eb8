/*
 * Checks that the case-insensitive comparison, prefix test and lowering touch the ASCII letters
 * alone, for 8-bit and UTF-16 text alike. The UTF-16 comparisons run from tables whose rows carry
 * the expected verdict, and ToUtf8 only makes a failing row readable.
 */
#include "text/ascii_case.h"

#include <gtest/gtest.h>

#include "text/convert.h"

namespace freshen {
namespace {

// Only A-Z meet a-z: the neighbours of the letters, other alphabets and the letters that a locale or
// Unicode folds onto ASCII (Turkish dotted and dotless i, the long s, the Kelvin sign, full-width
// forms) stay apart.
TEST(AsciiCase, EqualsFoldsOnlyTheAsciiLetters) {
  // In the row of punctuation each pair lies 0x20 apart, as A and a do: @ is 0x40 and the
  // backquote 0x60. Folding by that bit alone would call them equal.
  const struct {
    std::u16string_view a;
    std::u16string_view b;
    bool equal;
  } cases[] = {
      {u"UTF-8", u"utf-8", true},
      {u"ROOT\\CIMV2", u"root\\cimv2", true},
      {u"SELECT * FROM Win32_Product", u"select * from WIN32_PRODUCT", true},
      {u"", u"", true},
      {u"UTF8", u"UTF-8", false},
      {u"a", u"", false},
      {u"@[`{", u"`{@[", false},
      {u"\u00c4", u"\u00e4", false},
      {u"I", u"\u0131", false},
      {u"i", u"\u0130", false},
      {u"s", u"\u017f", false},
      {u"k", u"\u212a", false},
      {u"A", u"\uff41", false},
      {u"\u0141", u"A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
    // Repeated with the sides swapped, since folding just one argument could pass in a single
    // direction.
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << ToUtf8(c.b) << " / " << ToUtf8(c.a);
  }
}

TEST(AsciiCase, EqualsOnBytesLeavesEveryByteAboveAsciiAsItIs) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::string_view("Application/X-WWW-Form-Urlencoded"),
                                      std::string_view("application/x-www-form-urlencoded")));
  // These bytes are also 0x20 apart, and are a capital and its small letter in Latin-1.
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string_view("\xC4"), std::string_view("\xE4")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string_view("text/xml"), std::string_view("text/xml ")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string_view("@"), std::string_view("`")));
}

// An empty prefix fits every text, even an empty one, and a text shorter than its prefix never
// matches.
TEST(AsciiCase, StartsWithComparesThePrefixOnly) {
  const struct {
    std::u16string_view text;
    std::u16string_view prefix;
    bool starts;
  } cases[] = {
      {u"HTTPS://host/path", u"https://", true},
      {u"hTtP://host", u"http://", true},
      {u"https://", u"https://", true},
      {u"anything", u"", true},
      {u"", u"", true},
      {u"https:/", u"https://", false},
      {u"", u"h", false},
      {u"httpſ://host", u"https://", false},
      {u" https://host", u"https://", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StartsWithIgnoringAsciiCase(c.text, c.prefix), c.starts) << ToUtf8(c.text);
}

TEST(AsciiCase, LowerChangesOnlyTheAsciiCapitals) {
  EXPECT_EQ(AsciiLower(std::u16string_view(u"HKEY_Current_USER\\Ä\u0130Z@[")),
            u"hkey_current_user\\Ä\u0130z@[");
  EXPECT_EQ(AsciiLower(std::u16string_view()), u"");
  EXPECT_EQ(AsciiLower('Q'), 'q');
  // Where char is signed this value is negative, and it still has to come back unchanged.
  EXPECT_EQ(AsciiLower('\xC4'), '\xC4');
  EXPECT_EQ(AsciiLower(u'\u00c0'), u'\u00c0');
}

}  // namespace
}  // namespace freshen
