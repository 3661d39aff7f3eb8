// The system's default locale as a Windows locale identifier (1031 German, 1033 English US, ...).
#pragma once

#include <cstdint>

namespace freshen::platform {

// Asked afresh at every call; 1033 when the system names no locale or one without an identifier.
// Non-blocking, callable from any thread.
std::int32_t GetSystemDefaultLocaleId();

}  // namespace freshen::platform
