#include "platform/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_error.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::ProcessStart;
using platform::StartProgram;
using test::ScopedEnv;
using test::TempDir;

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A copy of the demo worker in its own folder, where it leaves "arguments.txt".
class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(FRESHEN_DEMO_WORKER_PATH, mWorker);
    ASSERT_EQ(chmod(mWorker.c_str(), 0755), 0);
  }

  std::uint32_t Start(const std::u16string& commandLine, bool wait, bool elevated, std::int32_t& exitCode) {
    return StartProgram(ProcessStart{FromUtf8(mWorker), commandLine, elevated, wait}, exitCode);
  }

  // The arguments the worker received, one per line; waits for a worker that was not waited for.
  std::string Arguments(bool waitForFile = false) {
    const std::string file = mDir.Path() + "/arguments.txt";
    for (int i = 0; waitForFile && i < 3000 && access(file.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::ReadFile(file);
  }

  TempDir mDir;
  const std::string mWorker = mDir.Path() + "/worker";
  ScopedEnv mExitCode{"FRESHEN_DEMO_WORKER_EXIT_CODE", std::nullopt};
};

TEST_F(ProcessStartTest, WaitsForTheExitCodeAndReadsEightBitMinusOne) {
  const struct {
    const char* env;
    std::int32_t exitCode;
  } cases[] = {{"0", 0}, {"7", 7}, {"254", 254}, {"-1", -1}, {"255", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", c.env);
    std::int32_t exitCode = 12345;
    EXPECT_EQ(Start(u"-ProgramVersion 14.1.234", true, false, exitCode), 0u);
    EXPECT_EQ(exitCode, c.exitCode);
  }
}

TEST_F(ProcessStartTest, SplitsTheCommandLineByTheWindowsRules) {
  std::int32_t exitCode = -5;
  const std::u16string line =
      u"QuickCheck -ProgramName \"Größe \\\"Pro\\\" Tool\" -InstalledLocation \"C:\\Program "
      u"Files\\Sample\\\\\" "
      u"-FileList \"a.exe;b b.dll;\" \"\" a\\\\b\\c ";
  ASSERT_EQ(Start(line, true, false, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Arguments(),
            "QuickCheck\n-ProgramName\nGröße \"Pro\" Tool\n-InstalledLocation\nC:\\Program Files\\Sample\\\n"
            "-FileList\na.exe;b b.dll;\n\na\\\\b\\c\n");
}

TEST_F(ProcessStartTest, AnEmptyFileTakesTheProgramFromTheCommandLine) {
  std::int32_t exitCode = -5;
  const std::u16string line = u"\"" + FromUtf8(mWorker) + u"\" one \"two three\"";
  ASSERT_EQ(StartProgram(ProcessStart{u"", line, false, true}, exitCode), 0u);
  EXPECT_EQ(Arguments(), "one\ntwo three\n");
}

TEST_F(ProcessStartTest, WithoutWaitingReturnsAtOnceWithExitCodeZero) {
  ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", "7");
  std::int32_t exitCode = 99;
  ASSERT_EQ(Start(u"-UpdateSilent", false, false, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Arguments(true), "-UpdateSilent\n");
}

TEST_F(ProcessStartTest, ASignalEndsWithTheShellsExitCode) {
  std::int32_t exitCode = 0;
  ASSERT_EQ(StartProgram(ProcessStart{u"/bin/sh", u"-c \"kill -TERM $$\"", false, true}, exitCode), 0u);
  EXPECT_EQ(exitCode, 128 + SIGTERM);
}

TEST_F(ProcessStartTest, TheProgramInheritsNoDescriptorsOfTheClient) {
  const int fd = open(mWorker.c_str(), O_RDONLY);  // without close-on-exec
  ASSERT_GE(fd, 0);
  const std::u16string check =
      u"-c \"[ -e /proc/self/fd/" + FromUtf8(std::to_string(fd)) + u" ] && exit 3 || exit 0\"";
  std::int32_t exitCode = -5;
  EXPECT_EQ(StartProgram(ProcessStart{u"/bin/sh", check, false, true}, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  close(fd);
}

TEST_F(ProcessStartTest, FilesThatCannotRunGiveTheSystemError) {
  const std::string text = mDir.Path() + "/readme.txt";
  WriteFile(text, "not a program\n", 0644);
  ScopedEnv helper("FRESHEN_TEST_ELEVATION_HELPER", FRESHEN_TEST_ELEVATION_PATH);
  ScopedEnv log("FRESHEN_TEST_ELEVATION_LOG", mDir.Path() + "/elevation.log");
  const struct {
    std::string file;
    bool elevated;
    std::uint32_t error;
  } cases[] = {
      {mDir.Path() + "/missing", false, ENOENT},
      {mDir.Path() + "/missing", true, ENOENT},
      {text, false, EACCES},
      {text, true, EACCES},
      {mDir.Path(), false, EACCES},
      {mDir.Path(), true, EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.elevated ? " elevated" : ""));
    for (bool wait : {true, false}) {
      std::int32_t exitCode = 99;
      platform::SetLastSystemError(0);
      EXPECT_EQ(StartProgram(ProcessStart{FromUtf8(c.file), u"-x", c.elevated, wait}, exitCode), c.error);
      EXPECT_EQ(platform::LastSystemError(), c.error);
      EXPECT_EQ(exitCode, 0);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(mDir.Path() + "/elevation.log"));
}

class ElevatedStartTest : public ProcessStartTest {
 protected:
  std::string Log() { return test::ReadFile(mLogFile); }

  const std::string mLogFile = mDir.Path() + "/elevation.log";
  ScopedEnv mHelper{"FRESHEN_TEST_ELEVATION_HELPER", FRESHEN_TEST_ELEVATION_PATH};
  ScopedEnv mLog{"FRESHEN_TEST_ELEVATION_LOG", mLogFile};
  ScopedEnv mDecline{"FRESHEN_TEST_ELEVATION_DECLINE", std::nullopt};
};

TEST_F(ElevatedStartTest, GoesThroughTheHelperWithAnArgumentVector) {
  ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", "-1");
  std::int32_t exitCode = 0;
  ASSERT_EQ(Start(u"-ProgramName \"Sample Tool\" -Language 1031 ", true, true, exitCode), 0u);
  EXPECT_EQ(exitCode, -1);
  EXPECT_EQ(Log(), "elevated: " + mWorker + " -ProgramName Sample Tool -Language 1031\n");
  EXPECT_EQ(Arguments(), "-ProgramName\nSample Tool\n-Language\n1031\n");
}

TEST_F(ElevatedStartTest, WithoutWaitingTheStartedHelperIsTheStart) {
  std::int32_t exitCode = 99;
  ASSERT_EQ(Start(u"-IsStubExe", false, true, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Arguments(true), "-IsStubExe\n");
  EXPECT_EQ(Log(), "elevated: " + mWorker + " -IsStubExe\n");
}

TEST_F(ElevatedStartTest, ADeclinedPromptIsTheCancelledError) {
  ScopedEnv decline("FRESHEN_TEST_ELEVATION_DECLINE", "1");
  std::int32_t exitCode = 99;
  EXPECT_EQ(Start(u"-x", true, true, exitCode), 1223u);
  EXPECT_EQ(platform::LastSystemError(), 1223u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(platform::SystemErrorText(1223), u"The operation was canceled by the user.");
  EXPECT_EQ(Log(), "elevated: " + mWorker + " -x\n");
  EXPECT_FALSE(std::filesystem::exists(mDir.Path() + "/arguments.txt"));
}

TEST_F(ElevatedStartTest, AHelperThatCannotRunTheProgramIsAccessDenied) {
  // Executable bits, but neither a program nor a script: only the helper finds out.
  WriteFile(mWorker, "not a program\n", 0755);
  std::int32_t exitCode = 99;
  EXPECT_EQ(Start(u"-x", true, true, exitCode), static_cast<std::uint32_t>(EACCES));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Log(), "elevated: " + mWorker + " -x\n");
}

}  // namespace
}  // namespace freshen
