#include "platform/process_start.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <charconv>
#include <string>
#include <vector>

#include "platform/machine_facts.h"
#include "platform/system_error.h"
#include "text/command_line_text.h"
#include "win32/elevated_start.h"
#include "win32/unique_handle.h"
#include "win32/user_folders.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

std::atomic<ShellExecuteCall> gShellExecute{&ShellExecuteExW};

// The file that is about to run, opened again by its path while its folders are held, so that the
// path names that file until the start has opened it.
struct PinnedFile {
  HeldFolders folders;
  UniqueHandle file;
};

bool SameFile(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(one, &first) && GetFileInformationByHandle(other, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Checked before the start, so that a file that cannot run never asks for consent and is never handed
// to a shell that would open it some other way: a regular file that begins as a Windows program does.
// Where the opened program is given, the path must still name it.
std::uint32_t PinRunnable(const std::wstring& path, const ProgramFile* program, PinnedFile& pinned) {
  pinned.file = OpenRegularFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                pinned.folders);
  if (!pinned.file) return GetLastError();
  if (program && !SameFile(pinned.file.Get(), reinterpret_cast<HANDLE>(program->Handle()))) {
    return ERROR_FILE_INVALID;
  }
  char magic[2] = {};
  DWORD read = 0;
  if (!ReadFile(pinned.file.Get(), magic, sizeof magic, &read, nullptr)) return GetLastError();
  if (read != sizeof magic || magic[0] != 'M' || magic[1] != 'Z') return ERROR_BAD_EXE_FORMAT;
  return 0;
}

// Waits for the process's end and reads its 32-bit exit code, -1 included.
std::uint32_t WaitForExit(HANDLE process, std::int32_t& exitCode) {
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return GetLastError();
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return GetLastError();
  exitCode = static_cast<std::int32_t>(code);
  return 0;
}

// The shell's start with the verb "runas", which asks for administrator rights; the process handle is
// kept for the wait. The shell shows no message of its own: the caller reports failures.
std::uint32_t StartElevated(const std::wstring& file, const std::wstring& parameters, bool wait,
                            std::int32_t& exitCode) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOW;
  const bool started = gShellExecute.load()(&info) != FALSE;
  const std::uint32_t error = started ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return error != 0 ? error : static_cast<std::uint32_t>(ERROR_GEN_FAILURE);
  const UniqueHandle process(info.hProcess);
  if (!wait) return 0;
  if (!process) return ERROR_INVALID_HANDLE;
  return WaitForExit(process.Get(), exitCode);
}

// No shell and no search: the file checked is the application that runs, with the line as it is.
std::uint32_t StartDirect(const std::wstring& file, std::wstring line, bool wait, std::int32_t& exitCode) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return GetLastError();
  }
  const UniqueHandle processHandle(process.hProcess);
  const UniqueHandle threadHandle(process.hThread);
  if (!wait) return 0;
  return WaitForExit(processHandle.Get(), exitCode);
}

std::uint32_t Start(const ProcessStart& start, std::int32_t& exitCode) {
  std::wstring path = Wide(start.file);
  std::wstring parameters = Wide(start.commandLine);
  if (path.empty()) {
    std::vector<std::u16string> args = SplitCommandLine(start.commandLine);
    if (args.empty() || args.front().empty()) return ERROR_FILE_NOT_FOUND;
    path = Wide(args.front());
    if (start.elevated) {
      args.erase(args.begin());
      parameters = Wide(JoinCommandLine(args));
    }
  }
  if (start.program && !start.program->IsOpen()) return ERROR_INVALID_HANDLE;
  PinnedFile pinned;
  if (const std::uint32_t error = PinRunnable(path, start.program, pinned); error != 0) return error;
  if (start.elevated) return StartElevated(path, parameters, start.wait, exitCode);
  // With a file, the line begins with it quoted; without, the line's first argument names it already.
  std::wstring line = start.file.empty() ? parameters : L"\"" + path + L"\" " + parameters;
  return StartDirect(path, std::move(line), start.wait, exitCode);
}

}  // namespace

ShellExecuteCall ReplaceShellExecute(ShellExecuteCall call) {
  return gShellExecute.exchange(call ? call : &ShellExecuteExW);
}

std::uint32_t StartProgram(const ProcessStart& start, std::int32_t& exitCode) {
  exitCode = 0;
  const std::uint32_t error = Start(start, exitCode);
  if (error != 0) {
    exitCode = 0;
    SetLastSystemError(error);
  }
  return error;
}

// Administrator rights come through the shell's consent prompt since Windows Vista (major version 6).
bool StartNeedsElevation() {
  std::string release;
  if (ReadSystemRelease(release) != 0) return true;
  unsigned major = 0;
  std::from_chars(release.data(), release.data() + release.size(), major);
  return major > 5;
}

}  // namespace freshen::platform
