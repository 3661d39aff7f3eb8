/*
 * Splits a command line into arguments and builds one that splits back the same way.
 * SplitCommandLine treats the first argument like the others, with no special rule for a program
 * name.
 */
#include "text/command_line_text.h"

namespace freshen {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view text) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(text[i]))) {
      // A run of backslashes can only be judged once the unit after it is known: three and a quote
      // give one backslash and a literal quote.
      std::size_t backslashes = 0;
      while (i < n && text[i] == u'\\') ++backslashes, ++i;
      if (i < n && text[i] == u'"') {
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg += u'"';
          ++i;
        } else if (quoted && i + 1 < n && text[i + 1] == u'"') {
          arg += u'"';  // "" inside quotes is a literal quote
          i += 2;
        } else {
          // A quote only switches grouping, so a"b c"d is the single argument ab cd, and an
          // unclosed quote runs to the end of the text.
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, u'\\');
        // Tested again because the backslashes may have ended at a blank or at the end of the
        // text.
        if (i < n && (quoted || !IsBlank(text[i]))) arg += text[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::u16string QuoteArgument(std::u16string_view arg) {
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they are literal.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted += c;
  }
  // Otherwise an argument ending in a backslash would escape the closing quote and swallow what
  // follows.
  quoted.append(backslashes * 2, u'\\');  // doubled before the closing quote
  quoted += u'"';
  return quoted;
}

std::u16string JoinCommandLine(const std::vector<std::u16string>& args) {
  std::u16string line;
  for (const std::u16string& arg : args) {
    if (!line.empty()) line += u' ';
    // An empty argument must be quoted or it would vanish from the line.
    const bool plain = !arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos;
    line += plain ? arg : QuoteArgument(arg);
  }
  return line;
}

}  // namespace freshen
