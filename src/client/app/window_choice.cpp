#include "app/window_choice.h"

#include "platform/headless_backend.h"

namespace freshen {

std::unique_ptr<WindowBackend> ChooseWindowBackend() {
  return std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::RealTime);
}

}  // namespace freshen
