#include "app/window_choice.h"

#include "framework/headless_backend.h"
#include "info/command_line.h"
#include "platform/process_command_line.h"
#include "platform/window_backend.h"

namespace freshen {
namespace {

// A run with UpdateSilent never shows its window, so it never opens a display.
bool NeverShowsWindow() {
  std::vector<std::u16string> args = platform::ProcessArguments();
  if (!args.empty()) args.erase(args.begin());  // the program file
  return HasFlagOption(args, u"UpdateSilent");
}

}  // namespace

std::unique_ptr<WindowBackend> ChooseWindowBackend() {
  if (!NeverShowsWindow()) {
    if (std::unique_ptr<WindowBackend> desktop = CreateDesktopBackend()) return desktop;
  }
  return std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::RealTime);
}

}  // namespace freshen
