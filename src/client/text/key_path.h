// A settings key path ("a\b\c"), split into the names of its keys.
#pragma once

#include <string_view>
#include <vector>

namespace freshen {

// Splits "a\b\c" into its names; the empty path is the hive itself. One trailing backslash is
// ignored; a leading backslash or an empty name inside the path makes the path invalid (false).
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& names);

}  // namespace freshen
