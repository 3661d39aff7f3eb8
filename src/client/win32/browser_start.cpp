#include "platform/browser_start.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "platform/process_start.h"
#include "platform/shell_result.h"
#include "test_hooks.h"
#include "text/command_line_text.h"
#include "text/convert.h"
#include "win32/browser_start.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

// The command of the user's own registration for http addresses ("\"...\" -url \"%1\""); empty when
// there is none.
std::u16string UserCommand() {
  DWORD size = 0;
  constexpr const wchar_t* kKey = L"Software\\Classes\\http\\shell\\open\\command";
  constexpr DWORD kFlags = RRF_RT_REG_SZ;  // an expandable text comes expanded
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kKey, nullptr, kFlags, nullptr, buffer.data(), &size);
    if (status == ERROR_SUCCESS) return FromWide(buffer.c_str());
    if (status != ERROR_MORE_DATA) return {};
  }
  return {};
}

// The command the system associates with opening http addresses; empty when there is none.
std::u16string AssociatedCommand() {
  std::wstring buffer(512, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const HRESULT result =
        AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L"http", L"open", buffer.data(), &size);
    if (result == S_OK) return FromWide(buffer.c_str());
    if (result != E_POINTER || size <= buffer.size()) return {};
    buffer.resize(size);
  }
  return {};
}

// The registered browser: the user's own registration first, as the classes root shows it on Windows,
// then the system's association (which also knows the user's choice of a default browser).
std::u16string RegisteredCommand() {
  std::u16string command = UserCommand();
  return command.empty() ? AssociatedCommand() : command;
}

// The browser's arguments with the address in place of each placeholder ("%1", "%L"), or after them
// when the command has none. The address stays one argument whatever it holds, and is never itself
// searched for placeholders.
std::vector<std::u16string> BrowserArguments(const std::vector<std::u16string>& args, std::u16string_view address) {
  bool placed = false;
  std::vector<std::u16string> result;
  for (const std::u16string& arg : args) {
    if (arg == u"%*") continue;
    std::u16string filled;
    for (std::size_t at = 0; at < arg.size(); ++at) {
      const char16_t next = at + 1 < arg.size() ? arg[at + 1] : u'\0';
      if (arg[at] == u'%' && (next == u'1' || next == u'L' || next == u'l')) {
        filled += address;
        placed = true;
        ++at;
      } else {
        filled += arg[at];
      }
    }
    result.push_back(std::move(filled));
  }
  if (!placed) result.emplace_back(address);
  return result;
}

// Starts the program with the arguments, not waiting for it; a shell result code.
int StartWithArguments(const std::u16string& program, const std::vector<std::u16string>& args) {
  ProcessStart start;
  start.file = program;
  start.commandLine = JoinCommandLine(args);
  std::int32_t exitCode = 0;
  switch (StartProgram(start, exitCode)) {
    case 0:
      return kShellOpened;
    case ERROR_FILE_NOT_FOUND:
      return kShellFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return kShellPathNotFound;
    case ERROR_ACCESS_DENIED:
      return kShellAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kShellOutOfMemory;
    case ERROR_BAD_EXE_FORMAT:
      return kShellBadProgramFile;
    case ERROR_SHARING_VIOLATION:
      return kShellSharingViolation;
    default:
      return kShellNoAssociation;
  }
}

}  // namespace

int StartUrlProgram(const std::u16string& program, std::u16string_view address) {
  return StartWithArguments(program, {std::u16string(address)});
}

std::optional<int> StartBrowser(std::u16string_view address) {
  // A test build lets FRESHEN_TEST_BROWSER name the browser.
  if (std::optional<std::string> browser = test_hooks::Browser()) return StartUrlProgram(FromUtf8(*browser), address);
  const std::vector<std::u16string> command = SplitCommandLine(RegisteredCommand());
  if (command.empty() || command.front().empty()) return std::nullopt;
  return StartWithArguments(command.front(), BrowserArguments({command.begin() + 1, command.end()}, address));
}

}  // namespace freshen::platform
