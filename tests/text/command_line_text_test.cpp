/*
 * Checks splitting a command line into arguments by the Windows quoting rules, and joining
 * arguments so that splitting returns the same list.
 */
#include "text/command_line_text.h"

#include <gtest/gtest.h>

namespace freshen {
namespace {

using Args = std::vector<std::u16string>;

// Backslashes count as escapes only before a quote: three and a quote give one backslash and a
// literal quote, while two and a quote give one backslash and open a quoted part.
TEST(SplitCommandLine, WindowsRules) {
  const struct {
    std::u16string_view line;
    Args expected;
  } cases[] = {
      {u"a b\tc", {u"a", u"b", u"c"}},
      {u"  \"two words\"  x ", {u"two words", u"x"}},
      {u"\"\" end", {u"", u"end"}},
      {u"C:\\Temp\\ next", {u"C:\\Temp\\", u"next"}},
      {u"\"C:\\Temp\\\\\" next", {u"C:\\Temp\\", u"next"}},
      {u"a\\\\\\\"b", {u"a\\\"b"}},
      {u"a\\\\\"b c\"", {u"a\\b c"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"in\"side quote\"s", {u"inside quotes"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected);
}

TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
  const Args samples[] = {
      {u"plain", u"two words", u""},
      {u"C:\\Program Files\\Tool\\", u"trailing\\"},
      {u"quote\"inside", u"back\\\"slash", u"\\\\server\\share"},
      {u"tab\there", u"-ProgramName", u"Grüße 日本"},
  };
  for (const Args& args : samples) EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
  EXPECT_EQ(JoinCommandLine({u"a", u"b c", u"x\\"}), u"a \"b c\" x\\");
}

}  // namespace
}  // namespace freshen
