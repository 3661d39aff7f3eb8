// Which window toolkit a run uses: the desktop's where a display can be opened, else none.
#pragma once

#include <memory>

#include "platform/window_backend.h"

namespace freshen {

std::unique_ptr<WindowBackend> ChooseWindowBackend();

}  // namespace freshen
