// The desktop's window toolkit (GTK 3 on Linux). Start-up picks it for runs that may show the dialog
// and the headless backend for the others.
#pragma once

#include <memory>

#include "platform/window_backend.h"

namespace freshen {

// Opens the desktop's display; null when none can be opened. Call before any window exists; the
// display stays open until the process ends.
std::unique_ptr<WindowBackend> CreateGtkBackend();

// True when a display can be opened (it then stays open for CreateGtkBackend).
bool DisplayAvailable();

}  // namespace freshen
