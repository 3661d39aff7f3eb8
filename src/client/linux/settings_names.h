// Names in the settings store: the spelling and the folded form under which key and value names
// are compared, without regard to case as the registry compares them.
#pragma once

#include <string>
#include <string_view>

namespace freshen::platform {

// A name as the store keeps it: its UTF-8 spelling and the UTF-8 of its folded form. False for a
// name with an unpaired surrogate, which has no UTF-8 spelling.
bool StoredName(std::u16string_view name, std::string& spelling, std::string& folded);

// Each character upper-cased by its simple mapping (Latin, Greek, Cyrillic and full-width Latin
// letters). Stored folded names depend on it: change it only together with a migration.
std::u16string FoldName(std::u16string_view name);

}  // namespace freshen::platform
