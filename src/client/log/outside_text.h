// Outside text inside a log line: its control characters are written escaped, so that it can never
// begin a line of its own nor hide what follows it.
#pragma once

#include <string>
#include <string_view>

namespace freshen {

// CR, LF and TAB become "\r", "\n" and "\t"; every other control character (U+0000 to U+001F,
// U+007F to U+009F) becomes "\x" and two lowercase hex digits. With keepLineFeeds, LF stays as it is.
std::u16string EscapeControlCharacters(std::u16string_view text, bool keepLineFeeds = false);

}  // namespace freshen
