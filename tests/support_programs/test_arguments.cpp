// A Windows program that tells how it was started: writes "arguments.txt" beside its own file, in
// UTF-8, one item a line: its own path, its whole command line, then every argument after the first.
// Ends with the exit code in FRESHEN_TEST_EXIT_CODE (a decimal, -1 included; default 0). The file is
// written under another name and renamed, so that a reader never sees half of it.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process_command_line.h"
#include "text/convert.h"
#include "win32/wide_string.h"

namespace {

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

}  // namespace

int main() {
  using namespace freshen;
  const std::u16string own = platform::OwnExecutablePath();
  const std::vector<std::u16string> args = platform::ProcessArguments();
  std::string text = ToUtf8(own) + "\n" + ToUtf8(platform::ProcessCommandLine()) + "\n";
  for (std::size_t i = 1; i < args.size(); ++i) text += ToUtf8(args[i]) + "\n";

  const std::wstring folder = platform::Wide(own.substr(0, own.rfind(u'\\') + 1));
  const std::wstring temporary = folder + L"arguments.txt." + std::to_wstring(GetCurrentProcessId());
  if (own.empty() || !WriteWhole(temporary, text) ||
      !MoveFileExW(temporary.c_str(), (folder + L"arguments.txt").c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 2;
  }
  const char* code = std::getenv("FRESHEN_TEST_EXIT_CODE");
  return code ? static_cast<int>(std::strtoll(code, nullptr, 10)) : 0;
}
