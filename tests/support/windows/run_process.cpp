/*
 * Runs a program to its end or its deadline and returns what it wrote and how it ended. Standard
 * input is the NUL device, while the two output streams go to files in a temporary folder. These
 * are read only after the wait, so a child with much output can't block on a full pipe. Misuse of
 * the options adds a test failure, but a program that doesn't start just returns the result as it
 * was initialised.
 */
#include "support/run_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "text/command_line_text.h"
#include "text/convert.h"
#include "win32/unique_handle.h"
#include "win32/wide_string.h"

namespace freshen::test {
namespace {

using platform::UniqueHandle;
using platform::Wide;

// A file the child inherits as a standard handle.
UniqueHandle InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle inheritable; the child gets it only because CreateProcessW is also told
  // to inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return UniqueHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  if (options.user) {
    ADD_FAILURE() << "running as another user is a POSIX test's option";
    return result;
  }
  if (argv.empty()) {
    ADD_FAILURE() << "no program to run";
    return result;
  }
  TempDir output;
  const std::string out = output.Path() + "\\stdout";
  const std::string err = output.Path() + "\\stderr";
  {
    UniqueHandle in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    UniqueHandle outFile = InheritableFile(Wide(FromUtf8(out)), GENERIC_WRITE, CREATE_ALWAYS);
    UniqueHandle errFile = InheritableFile(Wide(FromUtf8(err)), GENERIC_WRITE, CREATE_ALWAYS);
    if (!in || !outFile || !errFile) {
      ADD_FAILURE() << "cannot make the standard handles, error " << GetLastError();
      return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.Get();
    startup.hStdOutput = outFile.Get();
    startup.hStdError = errFile.Get();

    std::vector<std::u16string> args;
    for (const std::string& arg : argv) args.push_back(FromUtf8(arg));
    // Passed as the application name, so Windows does not search PATH for it: the first argument
    // must locate the file itself.
    const std::wstring program = Wide(args.front());
    // Not const, because CreateProcessW may write into the command line buffer.
    std::wstring commandLine = Wide(JoinCommandLine(args));
    const std::wstring folder = Wide(FromUtf8(options.workingFolder));
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &started))
      return result;
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(options.deadline).count();
    DWORD code = 0;
    if (WaitForSingleObject(process.Get(), static_cast<DWORD>(limit)) == WAIT_OBJECT_0) {
      // The cast keeps negative codes: 0xFFFFFFFF comes back as -1.
      if (GetExitCodeProcess(process.Get(), &code)) result.exitCode = static_cast<int>(code);
    } else {
      TerminateProcess(process.Get(), 1);
      // Termination is asynchronous, so this waits until the process is really gone before its
      // output is read. The exit code 1 is not stored in the result.
      WaitForSingleObject(process.Get(), INFINITE);
    }
  }
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace freshen::test
