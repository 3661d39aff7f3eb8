// The desktop's window toolkit on Windows. Until the Win32 backend exists every run uses the headless
// backend: no display is offered, so unattended runs work and a run that would show the dialog stays hidden.
#include "platform/window_backend.h"

namespace freshen {

bool DisplayAvailable() { return false; }

std::unique_ptr<WindowBackend> CreateDesktopBackend() { return nullptr; }

}  // namespace freshen
