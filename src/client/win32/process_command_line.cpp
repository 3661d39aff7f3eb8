/*
 * Gives the process's own command line, whole or split into arguments, and its executable's path,
 * as UTF-16 text.
 */
#include "platform/process_command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "win32/wide_string.h"

namespace freshen::platform {

std::vector<std::u16string> ProcessArguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  std::vector<std::u16string> args;
  for (int i = 0; i < count; ++i) args.push_back(FromWide(arguments[i]));
  // The strings lie in the array's own block, so it is freed only after they are copied.
  LocalFree(arguments);
  return args;
}

std::u16string ProcessCommandLine() { return FromWide(GetCommandLineW()); }

std::u16string OwnExecutablePath() {
  // The path may be longer than MAX_PATH; the buffer grows until the whole path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length means a whole path.
    if (length < buffer.size()) {
      buffer.resize(length);
      return FromWide(buffer);
    }
    // Doubling from 260 ends at 66560, the last size tried.
    if (buffer.size() >= 0x10000) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool IsOptionPrefix(char16_t c) { return c == u'-' || c == u'/'; }

}  // namespace freshen::platform
