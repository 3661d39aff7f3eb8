/*
 * Opens an address by running the desktop's xdg-open command with it. StartBrowser looks up the
 * command and hands it to StartUrlProgram, which turns the system error of the start into a shell
 * result code. No value at all means that no command was found, as opposed to one that failed to
 * start.
 */
#include "platform/browser_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "linux/browser_start.h"
#include "platform/process_start.h"
#include "platform/shell_result.h"
#include "test_hooks.h"
#include "text/command_line_text.h"
#include "text/convert.h"

namespace freshen::platform {
namespace {

// The desktop's browser command, found on the PATH; a test build lets FRESHEN_TEST_BROWSER name it.
std::string BrowserCommand() {
  if (std::optional<std::string> browser = test_hooks::Browser()) return *browser;
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t end = std::min(folders.find(':'), folders.size());
    const std::string candidate = std::string(folders.substr(0, end)) + "/xdg-open";
    // An empty entry, as in "/usr/bin::/bin", is skipped; it would otherwise name "/xdg-open" in
    // the root folder.
    if (end > 0 && access(candidate.c_str(), X_OK) == 0) return candidate;
    // The last folder has no colon after it, so the cut is limited to what is left.
    folders.remove_prefix(std::min(end + 1, folders.size()));
  }
  return {};
}

}  // namespace

int StartUrlProgram(const std::u16string& program, std::u16string_view address) {
  ProcessStart start;
  start.file = program;
  start.commandLine = JoinCommandLine({std::u16string(address)});
  std::int32_t exitCode = 0;
  switch (StartProgram(start, exitCode)) {
    case 0:
      return kShellOpened;
    case ENOENT:
      return kShellFileNotFound;
    case ENOTDIR:
      return kShellPathNotFound;
    case EACCES:
    case EPERM:
      return kShellAccessDenied;
    case ENOMEM:
    case EAGAIN:
      return kShellOutOfMemory;
    default:
      return kShellNoAssociation;
  }
}

std::optional<int> StartBrowser(std::u16string_view address) {
  const std::string command = BrowserCommand();
  if (command.empty()) return std::nullopt;
  return StartUrlProgram(FromUtf8(command), address);
}

}  // namespace freshen::platform
