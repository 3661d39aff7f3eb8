// The line format the service's text files share (the catalogue, the configuration): UTF-8 lines,
// blank lines and lines beginning with "#" or ";" ignored, settings as "key = value".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace freshen::service {

// The text without blanks, tabs and carriage returns at either end.
std::string_view TrimBlanks(std::string_view text);

// Hands every line of the text (a leading byte order mark dropped, ends trimmed) to `read`, with
// comments and blank lines left out. Stops at the first line `read` refuses: false, with the
// error prefixed "line N: ".
bool ReadSettingLines(std::string_view text,
                      const std::function<bool(std::string_view line, std::string& error)>& read,
                      std::string& error);

// Splits "key = value" (both trimmed); false with the reason when there is no "=" or no value.
bool SplitSetting(std::string_view line, std::string_view& key, std::string_view& value, std::string& error);

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace freshen::service
