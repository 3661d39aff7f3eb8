/*
 * Tests the raw options for flags, so the answer needs no parsed CmdLineInfo; ForceUpdate lifts
 * only the quick-check rule.
 */
#include "app/may_show_window.h"

#include "info/command_line.h"

namespace freshen {

bool MayShowWindow(const std::vector<std::u16string>& options) {
  if (HasFlagOption(options, u"UpdateSilent")) return false;
  return !(HasFlagOption(options, u"QuickCheck") && HasFlagOption(options, u"UpdateCheckSilent") &&
           !HasFlagOption(options, u"ForceUpdate"));
}

}  // namespace freshen
