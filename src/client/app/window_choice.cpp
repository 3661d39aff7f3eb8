/*
 * Picks the window toolkit from the process arguments and the debug setting, before any dialog is
 * built.
 */
#include "app/window_choice.h"

#include "app/may_show_window.h"
#include "framework/headless_backend.h"
#include "info/registry_settings.h"
#include "platform/process_command_line.h"

namespace freshen {

std::unique_ptr<WindowBackend> ChooseWindowBackend() {
  std::vector<std::u16string> options = platform::ProcessArguments();
  if (!options.empty()) options.erase(options.begin());  // the program file
  if (MayShowWindow(options) || IsDebugMode() != 0) {
    // A null result means that no desktop toolkit could be made, and the headless backend below
    // takes over.
    if (std::unique_ptr<WindowBackend> desktop = CreateDesktopBackend()) return desktop;
  }
  return std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::RealTime);
}

}  // namespace freshen
