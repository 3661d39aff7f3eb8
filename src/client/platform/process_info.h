// Ids of the calling process and thread, as the system numbers them. Any thread.
#pragma once

#include <cstdint>

namespace freshen::platform {

std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

}  // namespace freshen::platform
