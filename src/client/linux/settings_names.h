// Names in the settings store: a key path split into its names, and the folded form under which
// key and value names are compared, without regard to case as the registry compares them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freshen::platform {

// Splits "a\b\c" into its names; the empty path is the hive itself. One trailing backslash is
// ignored; a leading backslash or an empty name inside the path makes the path invalid (false).
bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& names);

// A name as the store keeps it: its UTF-8 spelling and the UTF-8 of its folded form. False for a
// name with an unpaired surrogate, which has no UTF-8 spelling.
bool StoredName(std::u16string_view name, std::string& spelling, std::string& folded);

// Each character upper-cased by its simple mapping (Latin, Greek, Cyrillic and full-width Latin
// letters). Stored folded names depend on it: change it only together with a migration.
std::u16string FoldName(std::u16string_view name);

}  // namespace freshen::platform
