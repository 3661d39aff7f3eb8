// Whether a run may ever show its window, from its command line alone, before any window exists.
#pragma once

#include <string>
#include <vector>

namespace freshen {

// False for the runs that never show their window, read from the options (the command line without
// the program): those with UpdateSilent, and a silent quick check (QuickCheck and UpdateCheckSilent
// without ForceUpdate), which ends with its answer and never offers anything.
bool MayShowWindow(const std::vector<std::u16string>& options);

}  // namespace freshen
