/*
 * Splits the running executable's path at its last separator, giving the folder part or the bare
 * name; on failure both functions log it and leave the caller's text untouched.
 */
#include "info/version_sources.h"
#include "log/folders.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/process_command_line.h"

namespace freshen {

bool GetModulDirectory(std::u16string& directory) {
  const std::u16string path = platform::OwnExecutablePath();
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  // A path without a separator has no folder to give; it is treated as no path at all.
  if (path.empty() || separator == std::u16string::npos) {
    LogError(u"GetModulDirectory failed: %s", FormatSystemError());
    return false;
  }
  // The + 1 keeps the separator, so a file name can be appended directly: with "/" as separator,
  // "/opt/app/client" gives "/opt/app/".
  directory = path.substr(0, separator + 1);
  return true;
}

bool GetOwnFileName(std::u16string& fileName) {
  const std::u16string path = platform::OwnExecutablePath();
  if (path.empty()) {
    LogError(u"GetModuleFileName failed: %s", FormatSystemError());
    return false;
  }
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  if (separator == std::u16string::npos) {
    LogError(u"GetModuleFileName failed!");
    return false;
  }
  fileName = path.substr(separator + 1);
  return true;
}

}  // namespace freshen
