// freshen-test-desktop [--name NAME] [--size WxH] PROGRAM [ARGUMENTS...]: runs PROGRAM on a desktop of its
// own (NAME, or one named after this process) and ends with its exit code; the program ends with this one.
// Under Wine a desktop with a size is a virtual desktop on the X display: a process started on it loads
// its window driver for that desktop from its first step, whatever display the prefix's default desktop
// was started with, and its windows need no window manager.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/command_line_text.h"
#include "win32/unique_handle.h"
#include "win32/wide_string.h"

namespace {

using freshen::platform::UniqueHandle;
using freshen::platform::Wide;

int Usage() {
  std::fprintf(stderr, "usage: freshen-test-desktop [--name NAME] [--size WxH] PROGRAM [ARGUMENTS...]\n");
  return 2;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* raw = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!raw) return Usage();
  std::vector<std::wstring> args(raw + 1, raw + count);
  LocalFree(raw);

  std::wstring name = L"FreshenTests" + std::to_wstring(GetCurrentProcessId());
  std::wstring size = L"1024x768";
  size_t next = 0;
  for (; next + 1 < args.size() && (args[next] == L"--name" || args[next] == L"--size"); next += 2) {
    (args[next] == L"--name" ? name : size) = args[next + 1];
  }
  if (next >= args.size() || name.empty() || name.find(L'\\') != std::wstring::npos) return Usage();

  const std::wstring desktops = L"Software\\Wine\\Explorer\\Desktops";
  RegSetKeyValueW(HKEY_CURRENT_USER, desktops.c_str(), name.c_str(), REG_SZ, size.c_str(),
                  static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
  HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop) {
    std::fprintf(stderr, "freshen-test-desktop: cannot make the desktop, error %lu\n", GetLastError());
    return 1;
  }

  std::vector<std::u16string> programArgs;
  for (size_t i = next; i < args.size(); ++i) programArgs.emplace_back(args[i].begin(), args[i].end());
  std::wstring commandLine = Wide(freshen::JoinCommandLine(programArgs));
  std::wstring desktopName = name;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktopName.data();
  PROCESS_INFORMATION started{};
  // The program is in a job that ends with this process: a test run that kills the launcher at its
  // deadline ends the program too.
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "freshen-test-desktop: cannot start the program, error %lu\n", GetLastError());
    CloseDesktop(desktop);
    return 1;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  AssignProcessToJobObject(job.Get(), process.Get());
  ResumeThread(thread.Get());
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.Get(), &code);
  CloseDesktop(desktop);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, desktops.c_str(), name.c_str());
  return static_cast<int>(code);
}
