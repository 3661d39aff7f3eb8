// Starting a program that opens an address: the address is its one argument, never a shell's text.
#pragma once

#include <string>
#include <string_view>

namespace freshen::platform {

// A shell result code: greater than 32 when the program started (it is not waited for), else the
// reason (2 not found, 3 path not found, 5 access denied, 8 out of memory, 11 no program).
int StartUrlProgram(const std::u16string& program, std::u16string_view address);

}  // namespace freshen::platform
