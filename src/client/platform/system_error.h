// The calling thread's last system error and its text.
#pragma once

#include <cstdint>
#include <string>

namespace freshen::platform {

std::uint32_t LastSystemError();
void SetLastSystemError(std::uint32_t code);

// The system's message for the code, in the user's language; empty when there is none.
std::u16string SystemErrorText(std::uint32_t code);

// True for the code that says a folder or file exists already.
bool IsAlreadyExistsError(std::uint32_t code);

// True for the code that says there is no such file or folder.
bool IsNotFoundError(std::uint32_t code);

}  // namespace freshen::platform
