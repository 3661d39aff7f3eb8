/*
 * Runs three functions for trailing separators over one table of paths. They differ in what they
 * do with repeated separators and with an empty path.
 */
#include "text/trailing_separator.h"

#include <gtest/gtest.h>

#include "text/convert.h"

namespace freshen {
namespace {

// withoutOne drops at most one separator, so "///" becomes "//". withOne reduces a run to exactly
// one and turns an empty path into "/". ensured adds one only when a non-empty path has none, and
// leaves longer runs alone.
struct SeparatorCase {
  std::u16string_view path;
  char16_t separator;
  std::u16string_view withoutOne;
  std::u16string_view withOne;
  std::u16string_view ensured;
};

// Folders with "/", key paths with a backslash; the other character is no separator.
constexpr SeparatorCase kCases[] = {
    {u"", u'/', u"", u"/", u""},
    {u"/", u'/', u"", u"/", u"/"},
    {u"///", u'/', u"//", u"/", u"///"},
    {u"/opt/tool", u'/', u"/opt/tool", u"/opt/tool/", u"/opt/tool/"},
    {u"/opt/tool/", u'/', u"/opt/tool", u"/opt/tool/", u"/opt/tool/"},
    {u"/opt/tool//", u'/', u"/opt/tool/", u"/opt/tool/", u"/opt/tool//"},
    {u"C:\\Tool\\", u'/', u"C:\\Tool\\", u"C:\\Tool\\/", u"C:\\Tool\\/"},
    {u"Software\\Tessik\\", u'\\', u"Software\\Tessik", u"Software\\Tessik\\", u"Software\\Tessik\\"},
    {u"Software\\Tessik\\\\", u'\\', u"Software\\Tessik\\", u"Software\\Tessik\\", u"Software\\Tessik\\\\"},
    {u"Software/", u'\\', u"Software/", u"Software/\\", u"Software/\\"},
};

TEST(TrailingSeparator, EachOfTheThreeRules) {
  for (const SeparatorCase& c : kCases) {
    const std::string shown = ToUtf8(c.path) + " with " + static_cast<char>(c.separator);
    EXPECT_EQ(WithoutOneTrailingSeparator(c.path, c.separator), c.withoutOne) << shown;
    EXPECT_EQ(WithOneTrailingSeparator(c.path, c.separator), c.withOne) << shown;
    // EnsureTrailingSeparator edits its argument in place, so it gets a copy of the path.
    std::u16string ensured(c.path);
    EnsureTrailingSeparator(ensured, c.separator);
    EXPECT_EQ(ensured, c.ensured) << shown;
  }
}

}  // namespace
}  // namespace freshen
