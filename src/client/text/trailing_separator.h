// A trailing separator of a folder path or a key path. The separator is the caller's: the platform's
// path separator (platform::kPathSeparator) for folders, a backslash for settings key paths.
#pragma once

#include <string>
#include <string_view>

namespace freshen {

// Without one trailing separator, if it has one; a second one stays.
std::u16string_view WithoutOneTrailingSeparator(std::u16string_view path, char16_t separator);

// Without any trailing separators, then with exactly one: "" and a path of separators only give the
// separator alone.
std::u16string WithOneTrailingSeparator(std::u16string_view path, char16_t separator);

// Appends the separator unless the path is empty or ends with it already.
void EnsureTrailingSeparator(std::u16string& path, char16_t separator);

}  // namespace freshen
