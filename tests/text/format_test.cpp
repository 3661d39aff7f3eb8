/*
 * Checks Format by comparing whole results for printf-style text. The cases move from ordinary
 * conversions through integer widths and enumerations to calls whose arguments are absent or of
 * the wrong kind, and end with argument text that itself holds percent signs.
 */
#include "text/format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace freshen {
namespace {

TEST(Format, PrintfRules) {
  const std::u16string name = u"Sample";
  EXPECT_EQ(Format(u"%s Freshen v%s started", name, u"5.0.78"), u"Sample Freshen v5.0.78 started");
  EXPECT_EQ(Format(u"ExitCode %d", -1), u"ExitCode -1");
  // The 08 stands before the percent sign, so it is plain text and not a field width.
  EXPECT_EQ(Format(u"[08%x] ", 0x1a2cu), u"[081a2c] ");
  EXPECT_EQ(Format(u"%X", 0xbeefu), u"BEEF");
  EXPECT_EQ(Format(u"%02lu.%02lu.%04lu %03lu", 4, 12, 2026, 4), u"04.12.2026 004");
  EXPECT_EQ(Format(u"%-20s|", u"abc"), u"abc                 |");
  EXPECT_EQ(Format(u"%5s|%.2s", u"ab", u"xyz"), u"   ab|xy");
  EXPECT_EQ(Format(u"%.2f KB", 1.5), u"1.50 KB");
  EXPECT_EQ(Format(u"%s%s %lld", u"a", u"b", 4102444800LL), u"ab 4102444800");
  EXPECT_EQ(Format(u"~%d%c", 48, u'A' + 7), u"~48H");
  EXPECT_EQ(Format(u"100%% sure"), u"100% sure");
}

TEST(Format, IntegerConversionsHonourTheArgumentSize) {
  EXPECT_EQ(Format(u"%x", -1), u"ffffffff");
  EXPECT_EQ(Format(u"%llx", -1LL), u"ffffffffffffffff");
  EXPECT_EQ(Format(u"%u", -1), u"4294967295");
  EXPECT_EQ(Format(u"%d", 4294967295u), u"-1");
  // Only the low 16 bits count: 70000 - 65536 = 4464.
  EXPECT_EQ(Format(u"%hd", 70000), u"4464");
}

enum PlainCode : std::int32_t { kMinusThree = -3 };
// 2^32 needs 33 bits, so a cut to 32 bits would print 0.
enum class WideCode : std::uint64_t { kLarge = 0x100000000u };

TEST(Format, EnumerationsAreTheirNumbers) {
  EXPECT_EQ(Format(u"%d", kMinusThree), u"-3");
  EXPECT_EQ(Format(u"%llx", WideCode::kLarge), u"100000000");
}

TEST(Format, MissingOrMismatchedArgumentsAreHarmless) {
  EXPECT_EQ(Format(u"%s and %d"), u" and 0");
  // Each conversion uses up one argument even when the kind is wrong, so %s meets the 5 and prints
  // nothing.
  EXPECT_EQ(Format(u"%d|%s", u"text", 5), u"0|");
  EXPECT_EQ(Format(u"%n%q"), u"%n%q");  // unknown conversions stay as written
  EXPECT_EQ(Format(u"tail %"), u"tail %");
  EXPECT_EQ(Format(u"%99999d", 1).size(), 4096u);  // clamped field
}

TEST(Format, ArgumentTextIsDataNotFormat) {
  EXPECT_EQ(Format(u"<%s>", u"%s%d%%"), u"<%s%d%%>");
}

}  // namespace
}  // namespace freshen
