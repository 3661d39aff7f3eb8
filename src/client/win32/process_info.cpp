/*
 * Passes on the system's numbers for the calling process and thread, unchanged.
 */
#include "platform/process_info.h"

#include <windows.h>

namespace freshen::platform {

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace freshen::platform
