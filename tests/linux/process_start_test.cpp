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
#include <vector>

#include "platform/program_file.h"
#include "platform/system_error.h"
#include "support/file_bytes.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "support/wait_for.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::ProcessStart;
using platform::StartProgram;
using test::ScopedEnv;
using test::TempDir;

// The stream is a temporary, so the bytes are flushed and the file closed at the end of that
// statement, before chmod. Setting the mode by chmod makes it independent of the umask. A failed
// assertion here leaves this helper but not the test that called it.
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

  // The two flags change places on the way: callers pass wait before elevated, while ProcessStart
  // is filled with elevated before wait.
  std::uint32_t Start(const std::u16string& commandLine, bool wait, bool elevated, std::int32_t& exitCode) {
    return StartProgram(ProcessStart{FromUtf8(mWorker), commandLine, elevated, wait}, exitCode);
  }

  // The arguments the worker received, one per line; waits for a worker that was not waited for.
  std::string Arguments(bool waitForFile = false) {
    const std::string file = mDir.Path() + "/arguments.txt";
    if (waitForFile) test::WaitFor([&file] { return access(file.c_str(), F_OK) == 0; });
    return test::ReadFile(file);
  }

  // mDir must stay above mWorker, which is built from its path; members are initialised in the
  // order of their declaration.
  TempDir mDir;
  const std::string mWorker = mDir.Path() + "/worker";
  ScopedEnv mExitCode{"FRESHEN_DEMO_WORKER_EXIT_CODE", std::nullopt};
};

// An exit status on Linux keeps eight bits, so a worker that leaves with -1 and one that leaves
// with 255 look the same, and both rows expect -1. 254 stays 254: only the top value is mapped,
// the byte as a whole is not read as signed.
TEST_F(ProcessStartTest, WaitsForTheExitCodeAndReadsEightBitMinusOne) {
  const struct {
    const char* env;
    std::int32_t exitCode;
  } cases[] = {{"0", 0}, {"7", 7}, {"254", 254}, {"-1", -1}, {"255", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", c.env);
    // No exit status can be 12345, so a start that left the output untouched would fail the
    // comparison below.
    std::int32_t exitCode = 12345;
    EXPECT_EQ(Start(u"-ProgramVersion 14.1.234", true, false, exitCode), 0u);
    EXPECT_EQ(exitCode, c.exitCode);
  }
}

TEST_F(ProcessStartTest, SplitsTheCommandLineByTheWindowsRules) {
  std::int32_t exitCode = -5;
  // Backslashes count only before a quote. Inside the quoted name, backslash-quote gives a plain
  // quote, so Größe "Pro" Tool stays one argument. The folder ends in two backslashes and a quote,
  // which give one backslash and close the argument. An empty pair of quotes is an empty argument,
  // the last word keeps its backslashes as they are, and the trailing space adds nothing.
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
  // The first token, quoted here, names the program and is not among the arguments the worker
  // reports.
  const std::u16string line = u"\"" + FromUtf8(mWorker) + u"\" one \"two three\"";
  ASSERT_EQ(StartProgram(ProcessStart{u"", line, false, true}, exitCode), 0u);
  EXPECT_EQ(Arguments(), "one\ntwo three\n");
}

TEST_F(ProcessStartTest, WithoutWaitingReturnsAtOnceWithExitCodeZero) {
  ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", "7");
  std::int32_t exitCode = 99;
  ASSERT_EQ(Start(u"-UpdateSilent", false, false, exitCode), 0u);
  // The worker will leave with 7, but nobody has waited for that code, so the output is 0 and not
  // the preset 99.
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Arguments(true), "-UpdateSilent\n");
}

TEST_F(ProcessStartTest, ASignalEndsWithTheShellsExitCode) {
  std::int32_t exitCode = 0;
  // The quotes make the script a single argument after -c, and the shell replaces $$ with its own
  // process id. It therefore ends by SIGTERM without an exit status, and the expected code is 128
  // + 15 = 143.
  ASSERT_EQ(StartProgram(ProcessStart{u"/bin/sh", u"-c \"kill -TERM $$\"", false, true}, exitCode), 0u);
  EXPECT_EQ(exitCode, 128 + SIGTERM);
}

TEST_F(ProcessStartTest, TheProgramInheritsNoDescriptorsOfTheClient) {
  const int fd = open(mWorker.c_str(), O_RDONLY);  // without close-on-exec
  ASSERT_GE(fd, 0);
  // The script looks up the descriptor's number in its own process: exit code 3 means it was
  // inherited, 0 that it was closed on the way.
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
  // The helper is configured although no row should reach it: had an elevated row started it, the
  // log checked at the end would exist. So the error must be found before any helper runs.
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
      // Cleared for every run, so that the check of the last error cannot pass on a value left by
      // the row before.
      platform::SetLastSystemError(0);
      EXPECT_EQ(StartProgram(ProcessStart{FromUtf8(c.file), u"-x", c.elevated, wait}, exitCode), c.error);
      EXPECT_EQ(platform::LastSystemError(), c.error);
      EXPECT_EQ(exitCode, 0);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(mDir.Path() + "/elevation.log"));
}

// The elevated start as on a desktop: the stand-in helper (which behaves like pkexec) runs the built
// launcher, which copies the signed worker into its folder, checks the copy and runs it there.
class ElevatedStartTest : public ProcessStartTest {
 protected:
  // Replaces the base version without calling it: copy_file without an overwrite option fails on
  // an existing target, so only one of the two may fill mWorker.
  void SetUp() override {
    std::filesystem::copy_file(FRESHEN_SIGNED_DEMO_WORKER_PATH, mWorker);
    ASSERT_EQ(chmod(mWorker.c_str(), 0755), 0);
  }

  std::string Log() { return test::ReadFile(mLogFile); }
  // The arguments the worker received, written beside the file that ran: the launcher's copy.
  std::string LaunchedArguments() { return test::ReadFile(mLaunchFolder + "/arguments.txt"); }
  // directory_iterator promises no order, which is harmless while callers expect one name or none.
  // It throws if the folder does not exist, so a caller also relies on the launcher having made
  // it.
  std::vector<std::string> LaunchFolderFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mLaunchFolder))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // The whole log expected after one start. The rest must bring its own leading space. Arguments
  // are joined by spaces without quotes, so "Sample Tool" shows up as two bare words here; where
  // one argument ends is checked through the worker's own file.
  std::string Helped(const std::string& mode, const std::string& rest) {
    return "elevated: " + std::string(FRESHEN_WORKER_LAUNCHER_PATH) + " " + mode + " " + mWorker + rest + "\n";
  }

  // Both paths must be declared before the ScopedEnv members that take their values from them.
  const std::string mLogFile = mDir.Path() + "/elevation.log";
  const std::string mLaunchFolder = mDir.Path() + "/launch";
  ScopedEnv mHelper{"FRESHEN_TEST_ELEVATION_HELPER", FRESHEN_TEST_ELEVATION_PATH};
  ScopedEnv mLauncher{"FRESHEN_TEST_WORKER_LAUNCHER", FRESHEN_WORKER_LAUNCHER_PATH};
  ScopedEnv mFolder{"FRESHEN_TEST_LAUNCH_FOLDER", mLaunchFolder};
  ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", test::TestPkiFile("ca.pem")};
  ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer"};
  ScopedEnv mLog{"FRESHEN_TEST_ELEVATION_LOG", mLogFile};
  ScopedEnv mDelay{"FRESHEN_TEST_ELEVATION_DELAY_MS", "50"};
  // The last three are unset by default; a test that wants a declined or refused request, or
  // another calling user, sets the variable itself for its own scope.
  ScopedEnv mDecline{"FRESHEN_TEST_ELEVATION_DECLINE", std::nullopt};
  ScopedEnv mRefuse{"FRESHEN_TEST_ELEVATION_REFUSE", std::nullopt};
  ScopedEnv mUid{"FRESHEN_TEST_ELEVATION_UID", std::nullopt};
};

TEST_F(ElevatedStartTest, RunsACheckedCopyWithAnArgumentVectorAndPassesItsExitCodeThrough) {
  // A waited-for worker's 126 and 127 are its own, not the helper's.
  for (const char* code : {"-1", "0", "126", "127"}) {
    SCOPED_TRACE(code);
    ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", code);
    // Log() is compared with a single line, so each round starts without the log of the previous
    // one.
    std::filesystem::remove(mLogFile);
    std::int32_t exitCode = 99;
    ASSERT_EQ(Start(u"-ProgramName \"Sample Tool\" -Language 1031 ", true, true, exitCode), 0u);
    EXPECT_EQ(exitCode, std::stoi(code));
    EXPECT_EQ(Log(), Helped("wait", " -ProgramName Sample Tool -Language 1031"));
    EXPECT_EQ(LaunchedArguments(), "-ProgramName\nSample Tool\n-Language\n1031\n");
  }
  EXPECT_FALSE(std::filesystem::exists(mDir.Path() + "/arguments.txt"));  // the original never ran
  EXPECT_EQ(LaunchFolderFiles(), std::vector<std::string>{"arguments.txt"});  // no copy is left
  struct stat info {};
  ASSERT_EQ(stat(mLaunchFolder.c_str(), &info), 0);
  // The test did not create this folder, so the mode is the one it got during the elevated start:
  // open to its owner and nobody else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ElevatedStartTest, WithoutWaitingReturnsOnceTheWorkerHasStarted) {
  ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", "7");
  std::int32_t exitCode = 99;
  ASSERT_EQ(Start(u"-IsStubExe", false, true, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Log(), Helped("nowait", " -IsStubExe"));
  // The launcher had started the worker before the start returned (the worker itself may still run).
  test::WaitFor([this] { return std::filesystem::exists(mLaunchFolder + "/arguments.txt"); });
  EXPECT_EQ(LaunchedArguments(), "-IsStubExe\n");
}

// The client ends right after a started worker; the helper serves living parents only, so the start
// must not return before the helper has answered.
TEST_F(ElevatedStartTest, AClientThatEndsAfterTheStartStillGetsItsWorker) {
  // Overrides the fixture's 50 ms. The longer the helper takes, the surer it is that a start
  // returning too early would let the client end before the answer.
  ScopedEnv delay("FRESHEN_TEST_ELEVATION_DELAY_MS", "300");
  const test::RunResult run = test::RunProgram({FRESHEN_TEST_START_PATH, "elevated", "nowait", mWorker, "-UpdateSilent"});
  EXPECT_EQ(run.out, "result 0 exit 0\n") << run.err;
  test::WaitFor([this] { return std::filesystem::exists(mLaunchFolder + "/arguments.txt"); });
  EXPECT_EQ(LaunchedArguments(), "-UpdateSilent\n");
  EXPECT_EQ(run.err.find("dead parents"), std::string::npos) << run.err;
}

TEST_F(ElevatedStartTest, TheHelpersAnswersBecomeSystemErrors) {
  const struct {
    // 1223 is the Windows code for a cancelled operation, not an errno value, so a user's refusal
    // can be told from the EACCES of a refused authorisation.
    const char* env;
    std::uint32_t error;
  } cases[] = {{"FRESHEN_TEST_ELEVATION_DECLINE", 1223u}, {"FRESHEN_TEST_ELEVATION_REFUSE", EACCES}};
  for (const auto& c : cases) {
    for (bool wait : {true, false}) {
      SCOPED_TRACE(std::string(c.env) + (wait ? " wait" : " nowait"));
      ScopedEnv answer(c.env, "1");
      std::int32_t exitCode = 99;
      EXPECT_EQ(Start(u"-x", wait, true, exitCode), c.error);
      EXPECT_EQ(platform::LastSystemError(), c.error);
      EXPECT_EQ(exitCode, 0);
    }
  }
  EXPECT_EQ(platform::SystemErrorText(1223), u"The operation was canceled by the user.");
  // The launch folder would exist if the launcher had got as far as copying, so a declined or
  // refused request must end before that.
  EXPECT_FALSE(std::filesystem::exists(mLaunchFolder));
}

// What the user's program swaps in after the client's own check reaches the launcher, which checks
// its own copy: an unsigned script, a damaged worker and a worker of another signer never run.
TEST_F(ElevatedStartTest, TheLauncherRunsOnlyASignedCopy) {
  const std::string marker = mDir.Path() + "/ran";
  std::string damaged = test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH);
  // One flipped bit leaves the size and nearly all of the content as signed, so the refusal has to
  // come from checking the bytes.
  damaged[100] = static_cast<char>(damaged[100] ^ 1);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"unsigned script", "#!/bin/sh\ntouch " + marker + "\n"},
      {"unsigned program", test::ReadFile(FRESHEN_DEMO_WORKER_PATH)},
      {"damaged signed program", damaged},
  };
  for (const auto& c : cases) {
    for (bool wait : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (wait ? " wait" : " nowait"));
      WriteFile(mWorker, c.bytes, 0755);
      std::int32_t exitCode = 99;
      EXPECT_EQ(Start(u"-x", wait, true, exitCode), static_cast<std::uint32_t>(EACCES));
      EXPECT_EQ(exitCode, 0);
      EXPECT_FALSE(std::filesystem::exists(marker));
      // Listing the folder works only if it exists, so this also shows that the launcher got that
      // far and left no rejected copy behind.
      EXPECT_TRUE(LaunchFolderFiles().empty());
    }
  }
  {
    // The worker is intact and signed again in this block; the expected signer's name is the one
    // thing that does not match.
    ScopedEnv signer("FRESHEN_TEST_WORKER_SIGNER", "Someone Else");
    std::filesystem::copy_file(FRESHEN_SIGNED_DEMO_WORKER_PATH, mWorker,
                               std::filesystem::copy_options::overwrite_existing);
    std::int32_t exitCode = 99;
    EXPECT_EQ(Start(u"-x", true, true, exitCode), static_cast<std::uint32_t>(EACCES));
  }
  EXPECT_FALSE(std::filesystem::exists(mLaunchFolder + "/arguments.txt"));
  EXPECT_FALSE(std::filesystem::exists(mDir.Path() + "/arguments.txt"));
}

TEST_F(ElevatedStartTest, TheLauncherRefusesAFolderOthersCanWriteOrALink) {
  const std::string elsewhere = mDir.Path() + "/elsewhere";
  ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "group-writable folder");
    std::filesystem::remove_all(mLaunchFolder);
    if (link) {
      // The link's target gets the mode 0700, so its permissions give no reason for a refusal and
      // the link itself must be the cause.
      ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
      ASSERT_EQ(symlink(elsewhere.c_str(), mLaunchFolder.c_str()), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(mLaunchFolder));
      // create_directory applies the umask, which could drop the group's write permission; chmod
      // makes sure the folder really has it.
      ASSERT_EQ(chmod(mLaunchFolder.c_str(), 0770), 0);
    }
    std::int32_t exitCode = 99;
    EXPECT_EQ(Start(u"-x", true, true, exitCode), static_cast<std::uint32_t>(EPERM));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
}

// The launcher opens the worker as the user who asked for it (pkexec's PKEXEC_UID), so root reads
// nothing for that user that the user could not read.
TEST_F(ElevatedStartTest, TheLauncherReadsTheWorkerAsTheCallingUser) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  ASSERT_EQ(chmod(mWorker.c_str(), 0700), 0);  // root's, and only root may read it
  ScopedEnv uid("FRESHEN_TEST_ELEVATION_UID", "65534");
  std::int32_t exitCode = 99;
  EXPECT_EQ(Start(u"-x", true, true, exitCode), static_cast<std::uint32_t>(EACCES));
  EXPECT_FALSE(std::filesystem::exists(mLaunchFolder + "/arguments.txt"));
  ASSERT_EQ(chmod(mWorker.c_str(), 0755), 0);
  // Reading the worker takes search permission on its folder as well as read permission on the
  // file, so both are opened up before the second try.
  ASSERT_EQ(chmod(mDir.Path().c_str(), 0755), 0);
  EXPECT_EQ(Start(u"-x", true, true, exitCode), 0u);
  EXPECT_EQ(LaunchedArguments(), "-x\n");
}

// Without elevation the file opened (and checked) is the file that runs, whatever lies at its path by
// the time it starts; a script runs from its descriptor too.
TEST_F(ProcessStartTest, AnOpenedProgramRunsItsOwnBytes) {
  const std::string marker = mDir.Path() + "/swapped-in-ran";
  platform::ProgramFile program;
  ASSERT_EQ(program.Open(FromUtf8(mWorker)), 0u);
  const std::string swapped = mDir.Path() + "/swapped";
  WriteFile(swapped, "#!/bin/sh\ntouch " + marker + "\n", 0755);
  // rename puts another file at the path, while the open descriptor goes on referring to the first
  // one. Writing into the existing file instead would have changed the opened bytes too.
  ASSERT_EQ(rename(swapped.c_str(), mWorker.c_str()), 0);
  for (bool wait : {true, false}) {
    ProcessStart start{FromUtf8(mWorker), u"-UpdateSilent", false, wait};
    // ProcessStart holds just a pointer, so the ProgramFile must outlive the call. The same opened
    // file serves both rounds.
    start.program = &program;
    std::int32_t exitCode = 99;
    ASSERT_EQ(StartProgram(start, exitCode), 0u);
    EXPECT_EQ(Arguments(true), "-UpdateSilent\n");
    // Otherwise the next round's wait would be satisfied at once by this round's file.
    std::filesystem::remove(mDir.Path() + "/arguments.txt");
  }
  EXPECT_FALSE(std::filesystem::exists(marker));

  const std::string script = mDir.Path() + "/script";
  // The script writes to the same marker path, so the check that the swapped-in file did not run
  // has to come before it.
  WriteFile(script, "#!/bin/sh\necho \"$1\" > " + marker + "\nexit 5\n", 0755);
  platform::ProgramFile scriptFile;
  ASSERT_EQ(scriptFile.Open(FromUtf8(script)), 0u);
  ProcessStart start{FromUtf8(script), u"hello", false, true};
  start.program = &scriptFile;
  std::int32_t exitCode = 99;
  ASSERT_EQ(StartProgram(start, exitCode), 0u);
  EXPECT_EQ(exitCode, 5);
  EXPECT_EQ(test::ReadFile(marker), "hello\n");
}

}  // namespace
}  // namespace freshen
