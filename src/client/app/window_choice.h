// Which window toolkit a run uses: the desktop's where a display can be opened and the run may show
// its window, else none.
#pragma once

#include <memory>

#include "platform/window_backend.h"

namespace freshen {

// The desktop's toolkit for a run that may show its window (MayShowWindow), or that shows the
// debugging message boxes; the headless backend otherwise, so that such a run never opens the display.
std::unique_ptr<WindowBackend> ChooseWindowBackend();

}  // namespace freshen
