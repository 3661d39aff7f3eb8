// A command-line text and its arguments, by the standard Windows rules: blanks and tabs separate
// arguments, double quotes group, 2n backslashes before a quote give n and the quote groups,
// 2n+1 give n and a literal quote; other backslashes are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freshen {

std::vector<std::u16string> SplitCommandLine(std::u16string_view text);

// Joins arguments into one text that SplitCommandLine turns back into the same arguments.
std::u16string JoinCommandLine(const std::vector<std::u16string>& args);

}  // namespace freshen
