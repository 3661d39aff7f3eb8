// The running process's command line and its own program file.
#pragma once

#include <string>
#include <vector>

namespace freshen::platform {

// The process's arguments in order, the program file first.
std::vector<std::u16string> ProcessArguments();

// The whole command line as one text (on Linux: the arguments joined by the Windows quoting rules).
std::u16string ProcessCommandLine();

// The full path of the running program file; empty when the system cannot tell.
std::u16string OwnExecutablePath();

// True for a character that marks an option: "-" on Linux (where "/" begins a path), "-" or "/" on Windows.
bool IsOptionPrefix(char16_t c);

}  // namespace freshen::platform
