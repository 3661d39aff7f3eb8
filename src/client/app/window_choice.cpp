#include "app/window_choice.h"

#include <algorithm>

#include "platform/gtk_backend.h"
#include "platform/headless_backend.h"
#include "platform/process_command_line.h"

namespace freshen {
namespace {

// A run with UpdateSilent never shows its window, so it never opens a display.
bool NeverShowsWindow() {
  const std::vector<std::u16string> args = platform::ProcessArguments();
  return std::any_of(args.begin(), args.end(), [](const std::u16string& arg) {
    std::u16string_view name = arg;
    if (!name.empty() && platform::IsOptionPrefix(name.front())) name.remove_prefix(1);
    return name == u"UpdateSilent";
  });
}

}  // namespace

std::unique_ptr<WindowBackend> ChooseWindowBackend() {
  if (!NeverShowsWindow()) {
    if (std::unique_ptr<WindowBackend> desktop = CreateGtkBackend()) return desktop;
  }
  return std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::RealTime);
}

}  // namespace freshen
