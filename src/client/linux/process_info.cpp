/*
 * Gives the kernel's numbers for the calling process and the calling thread.
 */
#include "platform/process_info.h"

#include <unistd.h>

namespace freshen::platform {

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(gettid()); }

}  // namespace freshen::platform
