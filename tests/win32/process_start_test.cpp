#include "platform/process_start.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/browser_start.h"
#include "platform/program_file.h"
#include "platform/shell_result.h"
#include "platform/system_error.h"
#include "support/temp_env.h"
#include "support/wait_for.h"
#include "text/convert.h"
#include "win32/elevated_start.h"
#include "win32/unique_handle.h"
#include "win32/wide_string.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

using platform::ProcessStart;
using platform::StartProgram;
using test::ScopedEnv;

// A copy of the program that records how it was started ("arguments.txt" beside it: its path, its
// command line, its arguments), in a folder of the test's own.
class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::CopyRecorder(mWorker)) << "the recorder: " FRESHEN_TEST_ARGUMENTS_PATH; }

  std::uint32_t Start(const std::u16string& commandLine, bool wait, bool elevated, std::int32_t& exitCode) {
    return StartProgram(ProcessStart{mWorker, commandLine, elevated, wait}, exitCode);
  }

  // What the worker recorded; waits for a worker that was not waited for.
  std::string Recorded(bool waitForFile = false) {
    if (waitForFile) test::WaitFor([this] { return test::Exists(mRecord); });
    return test::GetFile(mRecord);
  }
  std::string RecordedArguments(bool waitForFile = false) {
    const std::string all = Recorded(waitForFile);
    const std::size_t second = all.find('\n', all.find('\n') + 1);
    return second == std::string::npos ? "" : all.substr(second + 1);
  }

  test::TempDir mDir;
  const std::u16string mFolder = test::ClientPath(mDir.Path()) + u"\\";
  const std::u16string mWorker = mFolder + u"TessikFreshenWorker.exe";
  const std::u16string mRecord = mFolder + u"arguments.txt";
  ScopedEnv mExitCode{"FRESHEN_TEST_EXIT_CODE", std::nullopt};
};

TEST_F(ProcessStartTest, WaitsForTheExitCodeInThirtyTwoBits) {
  const struct {
    const char* env;
    std::int32_t exitCode;
  } cases[] = {{"0", 0}, {"7", 7}, {"255", 255}, {"256", 256}, {"-1", -1}, {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    ScopedEnv env("FRESHEN_TEST_EXIT_CODE", c.env);
    std::int32_t exitCode = 12345;
    EXPECT_EQ(Start(u"-ProgramVersion 14.1.234", true, false, exitCode), 0u);
    EXPECT_EQ(exitCode, c.exitCode);
  }
}

// The Windows command line reaches the program as it is: the file quoted, a blank, the line.
TEST_F(ProcessStartTest, PassesTheCommandLineAsItIs) {
  const std::u16string line =
      u"QuickCheck -ProgramName \"Größe \\\"Pro\\\" Tool\" -InstalledLocation \"C:\\Program "
      u"Files\\Sample\\\\\" -FileList \"a.exe;b b.dll;\" \"\" a\\\\b\\c %PATH% ^& | > nul ";
  std::int32_t exitCode = -5;
  ASSERT_EQ(Start(line, true, false, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Recorded(), ToUtf8(mWorker) + "\n\"" + ToUtf8(mWorker) + "\" " + ToUtf8(line) + "\n" +
                            "QuickCheck\n-ProgramName\nGröße \"Pro\" Tool\n-InstalledLocation\n"
                            "C:\\Program Files\\Sample\\\n-FileList\na.exe;b b.dll;\n\na\\\\b\\c\n%PATH%\n^&\n|\n>\nnul\n");
}

TEST_F(ProcessStartTest, AnEmptyFileTakesTheProgramFromTheCommandLine) {
  const std::u16string line = u"\"" + mWorker + u"\" one \"two three\"";
  std::int32_t exitCode = -5;
  ASSERT_EQ(StartProgram(ProcessStart{u"", line, false, true}, exitCode), 0u);
  EXPECT_EQ(Recorded(), ToUtf8(mWorker) + "\n" + ToUtf8(line) + "\none\ntwo three\n");
}

TEST_F(ProcessStartTest, WithoutWaitingReturnsAtOnceWithExitCodeZero) {
  ScopedEnv env("FRESHEN_TEST_EXIT_CODE", "7");
  std::int32_t exitCode = 99;
  ASSERT_EQ(Start(u"-UpdateSilent", false, false, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(RecordedArguments(true), "-UpdateSilent\n");
}

// Wine 8 starts a "runas" program without a prompt and always with administrator rights, so a
// declined prompt (1223) cannot be produced here; the start, the kept handle and the wait can.
TEST_F(ProcessStartTest, TheElevatedStartKeepsTheProcessToWaitFor) {
  for (bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "wait" : "nowait");
    DeleteFileW(platform::Wide(mRecord).c_str());
    ScopedEnv env("FRESHEN_TEST_EXIT_CODE", "-1");
    std::int32_t exitCode = 99;
    ASSERT_EQ(Start(u"-ProgramName \"Sample Tool\" -Language 1031 ", wait, true, exitCode), 0u);
    EXPECT_EQ(exitCode, wait ? -1 : 0);
    EXPECT_EQ(RecordedArguments(!wait), "-ProgramName\nSample Tool\n-Language\n1031\n");
  }
}

// A shell in place of the system's, which under Wine never asks: it records the call and then declines
// the prompt as a user would, or starts the program as the system's shell does.
struct FakeShell {
  static inline bool decline = false;
  static inline bool keepsNoHandle = false;  // starts the program but hands back no process, as a DDE start
  static inline int calls = 0;
  static inline SHELLEXECUTEINFOW seen{};
  static inline std::wstring verb, file, parameters;
  static inline HANDLE given = nullptr;

  static BOOL WINAPI Call(SHELLEXECUTEINFOW* info) {
    ++calls;
    seen = *info;
    verb = info->lpVerb ? info->lpVerb : L"";
    file = info->lpFile ? info->lpFile : L"";
    parameters = info->lpParameters ? info->lpParameters : L"";
    if (decline) {
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
    std::wstring line = L"\"" + file + L"\" " + parameters;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return FALSE;
    }
    CloseHandle(process.hThread);
    given = process.hProcess;
    if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) && !keepsNoHandle) {
      info->hProcess = process.hProcess;
    } else {
      CloseHandle(process.hProcess);
    }
    return TRUE;
  }
};

class ElevatedStartTest : public ProcessStartTest {
 protected:
  void SetUp() override {
    ProcessStartTest::SetUp();
    FakeShell::decline = false;
    FakeShell::keepsNoHandle = false;
    FakeShell::calls = 0;
    FakeShell::given = nullptr;
    mReplaced = platform::ReplaceShellExecute(&FakeShell::Call);
  }
  void TearDown() override { platform::ReplaceShellExecute(mReplaced); }

  platform::ShellExecuteCall mReplaced = nullptr;
};

// A declined prompt is the start's failure 1223 (ERROR_CANCELLED), with nothing started and no exit code.
TEST_F(ElevatedStartTest, ADeclinedPromptGivesTwelveTwentyThree) {
  FakeShell::decline = true;
  ScopedEnv env("FRESHEN_TEST_EXIT_CODE", "7");
  for (bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "wait" : "nowait");
    std::int32_t exitCode = 99;
    platform::SetLastSystemError(0);
    EXPECT_EQ(Start(u"-UpdateSilent", wait, true, exitCode), 1223u);
    EXPECT_EQ(platform::LastSystemError(), 1223u);
    EXPECT_EQ(exitCode, 0);
  }
  EXPECT_EQ(FakeShell::calls, 2);
  EXPECT_FALSE(test::Exists(mRecord));
}

// The shell is asked with "runas", the file, the line as its parameters, no folder, no owner and SW_SHOW;
// it keeps the process handle, which the start waits on for the exit code and then closes.
TEST_F(ElevatedStartTest, TheShellStartsTheFileAndTheRunWaitsForItsExitCode) {
  const std::u16string line = u"-ProgramName \"Sample Tool\" -InstalledLocation \"C:\\Program Files\\S\\\\\" ";
  for (const char* code : {"-1", "0", "1223", "2147483647"}) {
    for (bool wait : {true, false}) {
      SCOPED_TRACE(std::string(code) + (wait ? " wait" : " nowait"));
      DeleteFileW(platform::Wide(mRecord).c_str());
      ScopedEnv env("FRESHEN_TEST_EXIT_CODE", code);
      FakeShell::calls = 0;
      std::int32_t exitCode = 99;
      ASSERT_EQ(Start(line, wait, true, exitCode), 0u);
      EXPECT_EQ(FakeShell::calls, 1);
      EXPECT_EQ(FakeShell::verb, L"runas");
      EXPECT_EQ(FakeShell::file, platform::Wide(mWorker));
      EXPECT_EQ(FakeShell::parameters, platform::Wide(line));
      EXPECT_EQ(FakeShell::seen.lpDirectory, nullptr);
      EXPECT_EQ(FakeShell::seen.hwnd, nullptr);
      EXPECT_EQ(FakeShell::seen.nShow, SW_SHOW);
      EXPECT_TRUE(FakeShell::seen.fMask & SEE_MASK_NOCLOSEPROCESS);
      // Waited for: the program has ended and written its record by the time the start returns.
      EXPECT_EQ(exitCode, wait ? std::stoi(code) : 0);
      EXPECT_EQ(RecordedArguments(!wait), "-ProgramName\nSample Tool\n-InstalledLocation\nC:\\Program Files\\S\\\n");
      DWORD flags = 0;
      EXPECT_FALSE(GetHandleInformation(FakeShell::given, &flags)) << "the process handle is closed";
    }
  }
}

// A shell that starts the program without handing back its process leaves no exit code to wait for.
TEST_F(ElevatedStartTest, AStartWithoutAProcessCannotBeWaitedFor) {
  FakeShell::keepsNoHandle = true;
  std::int32_t exitCode = 99;
  EXPECT_EQ(Start(u"-waited", true, true, exitCode), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(RecordedArguments(true), "-waited\n");
  DeleteFileW(platform::Wide(mRecord).c_str());
  EXPECT_EQ(Start(u"-unwaited", false, true, exitCode), 0u);
  EXPECT_EQ(RecordedArguments(true), "-unwaited\n");
}

// A start without elevation, and a file that cannot run, never reach the shell.
TEST_F(ElevatedStartTest, OnlyARunnableElevatedStartAsksTheShell) {
  ASSERT_TRUE(test::PutFile(mFolder + u"readme.txt", "not a program\r\n"));
  std::int32_t exitCode = 99;
  EXPECT_EQ(StartProgram(ProcessStart{mFolder + u"readme.txt", u"-x", true, true}, exitCode),
            static_cast<std::uint32_t>(ERROR_BAD_EXE_FORMAT));
  EXPECT_EQ(Start(u"-plain", true, false, exitCode), 0u);
  EXPECT_EQ(RecordedArguments(), "-plain\n");
  EXPECT_EQ(FakeShell::calls, 0);
}

TEST_F(ProcessStartTest, FilesThatCannotRunGiveTheSystemError) {
  ASSERT_TRUE(test::PutFile(mFolder + u"readme.txt", "not a program\r\n"));
  ASSERT_TRUE(test::PutFile(mFolder + u"linux-program", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)));
  ASSERT_TRUE(test::PutFile(mFolder + u"empty.exe", ""));
  ASSERT_TRUE(test::PutFile(mFolder + u"script.bat", "MZ\r\necho ran > ran.txt\r\n"));
  const struct {
    std::u16string file;
    std::uint32_t error;
  } cases[] = {
      {mFolder + u"missing.exe", ERROR_FILE_NOT_FOUND},
      {mFolder + u"missing\\worker.exe", ERROR_PATH_NOT_FOUND},
      {mFolder + u"readme.txt", ERROR_BAD_EXE_FORMAT},
      {mFolder + u"linux-program", ERROR_BAD_EXE_FORMAT},
      {mFolder + u"empty.exe", ERROR_BAD_EXE_FORMAT},
      {mFolder.substr(0, mFolder.size() - 1), ERROR_ACCESS_DENIED},
      {mFolder + u"NUL", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    for (bool elevated : {false, true}) {
      for (bool wait : {true, false}) {
        SCOPED_TRACE(ToUtf8(c.file) + (elevated ? " elevated" : "") + (wait ? " wait" : ""));
        std::int32_t exitCode = 99;
        platform::SetLastSystemError(0);
        EXPECT_EQ(StartProgram(ProcessStart{c.file, u"-x", elevated, wait}, exitCode), c.error);
        EXPECT_EQ(platform::LastSystemError(), c.error);
        EXPECT_EQ(exitCode, 0);
      }
    }
  }
  EXPECT_FALSE(test::Exists(mFolder + u"ran.txt"));
}

// The opened program is the one that runs: while it is open nobody writes, replaces or deletes it,
// and a path that names another file by the time of the start is refused.
TEST_F(ProcessStartTest, AnOpenedProgramRunsItsOwnBytes) {
  platform::ProgramFile program;
  ASSERT_EQ(program.Open(mWorker), 0u);
  const std::wstring worker = platform::Wide(mWorker);
  const std::u16string other = mFolder + u"other.exe";
  ASSERT_TRUE(test::PutFile(other, "MZ other"));
  EXPECT_FALSE(MoveFileExW(platform::Wide(other).c_str(), worker.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(DeleteFileW(worker.c_str()));
  const HANDLE writer = CreateFileW(worker.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

  for (bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "plain");
    ProcessStart start{mWorker, u"-UpdateSilent", elevated, true};
    start.program = &program;
    std::int32_t exitCode = 99;
    ASSERT_EQ(StartProgram(start, exitCode), 0u);
    EXPECT_EQ(RecordedArguments(), "-UpdateSilent\n");
    DeleteFileW(platform::Wide(mRecord).c_str());
  }

  // Windows keeps a folder that holds an open file where it is; Wine 8 lets it be renamed, and another
  // program may then take the path.
  const std::u16string folder = mFolder.substr(0, mFolder.size() - 1);
  const std::u16string moved = folder + u" moved";
  if (MoveFileW(platform::Wide(folder).c_str(), platform::Wide(moved).c_str())) {
    ASSERT_TRUE(test::MakeFolder(folder));
    ASSERT_TRUE(test::CopyRecorder(mWorker));
    for (bool elevated : {false, true}) {
      ProcessStart start{mWorker, u"-swapped", elevated, true};
      start.program = &program;
      std::int32_t exitCode = 99;
      EXPECT_EQ(StartProgram(start, exitCode), static_cast<std::uint32_t>(ERROR_FILE_INVALID));
    }
    EXPECT_FALSE(test::Exists(mRecord));
    DeleteFileW(platform::Wide(mWorker).c_str());
    RemoveDirectoryW(platform::Wide(folder).c_str());
    program = platform::ProgramFile();
    ASSERT_TRUE(MoveFileW(platform::Wide(moved).c_str(), platform::Wide(folder).c_str()));
  }

  // A program file that was never opened, or no longer is, starts nothing.
  platform::ProgramFile closed;
  ProcessStart start{mWorker, u"-x", false, true};
  start.program = &closed;
  std::int32_t exitCode = 99;
  EXPECT_EQ(StartProgram(start, exitCode), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(test::Exists(mRecord));
}

// The browser: a program started with the address as its one argument, however the address reads.
TEST_F(ProcessStartTest, TheBrowserGetsTheAddressAsOneArgument) {
  const std::u16string address = u"https://example.test/a b?x=\"1\"&y=%1 %L\\";
  ASSERT_TRUE(test::PutFile(mFolder + u"readme.txt", "not a program"));
  const struct {
    std::u16string browser;
    int result;
  } cases[] = {
      {mWorker, platform::kShellOpened},
      {mFolder + u"missing.exe", platform::kShellFileNotFound},
      {mFolder + u"missing\\browser.exe", platform::kShellPathNotFound},
      {mFolder + u"readme.txt", platform::kShellBadProgramFile},
      {mFolder.substr(0, mFolder.size() - 1), platform::kShellAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.browser));
    ScopedEnv browser("FRESHEN_TEST_BROWSER", ToUtf8(c.browser));
    EXPECT_EQ(platform::StartBrowser(address), std::optional<int>(c.result));
  }
  EXPECT_EQ(RecordedArguments(true), ToUtf8(address) + "\n");
}

// The browser registered for http, its placeholder filled with the address and nothing else.
TEST_F(ProcessStartTest, TheRegisteredBrowserGetsTheAddressInPlaceOfItsPlaceholder) {
  ScopedEnv noHook("FRESHEN_TEST_BROWSER", std::nullopt);
  const wchar_t* const key = L"Software\\Classes\\http";
  HKEY existing = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
    RegCloseKey(existing);
    GTEST_SKIP() << "the user has a browser of their own for http";
  }
  HKEY command = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\http\\shell\\open\\command", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &command, nullptr),
            ERROR_SUCCESS);
  const std::wstring registered = L"\"" + platform::Wide(mWorker) + L"\" --single-argument \"%1\" -osint";
  const LSTATUS written = RegSetValueExW(command, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(registered.c_str()),
                                         static_cast<DWORD>((registered.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(command);
  const std::u16string address = u"https://example.test/%L \"-profile\" x";
  const std::optional<int> result = written == ERROR_SUCCESS ? platform::StartBrowser(address) : std::nullopt;
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
  ASSERT_EQ(written, ERROR_SUCCESS);
  EXPECT_EQ(result, std::optional<int>(platform::kShellOpened));
  EXPECT_EQ(RecordedArguments(true), "--single-argument\n" + ToUtf8(address) + "\n-osint\n");
}

TEST(StartNeedsElevationTest, SystemsAfterTheFifthMajorVersionElevateThroughTheShell) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExW(&version));
#pragma GCC diagnostic pop
  // Without a manifest the system reports at most 6.2; whatever it reports is after the fifth.
  ASSERT_GT(version.dwMajorVersion, 5u);
  EXPECT_TRUE(platform::StartNeedsElevation());
}

}  // namespace
}  // namespace freshen
