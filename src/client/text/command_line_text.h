// A command-line text and its arguments, by the standard Windows rules: blanks and tabs separate
// arguments, double quotes group, 2n backslashes before a quote give n and the quote groups,
// 2n+1 give n and a literal quote; other backslashes are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freshen {

std::vector<std::u16string> SplitCommandLine(std::u16string_view text);

// Joins arguments into one text that SplitCommandLine turns back into the same arguments; an argument
// is quoted only when it needs to be.
std::u16string JoinCommandLine(const std::vector<std::u16string>& args);

// One argument in double quotes, escaped so that SplitCommandLine gives it back unchanged.
std::u16string QuoteArgument(std::u16string_view arg);

}  // namespace freshen
