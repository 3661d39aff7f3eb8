#include "platform/process_start.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "build_settings.h"
#include "platform/system_error.h"
#include "text/command_line_text.h"
#include "text/convert.h"

namespace freshen::platform {
namespace {

constexpr std::uint32_t kErrorCancelled = 1223;

// pkexec's own exit codes: the user dismissed the prompt, or was not authorised (or the helper failed).
constexpr int kHelperDeclined = 126;
constexpr int kHelperRefused = 127;

std::string ElevationHelper() {
  if constexpr (build::kTestHooks) {
    if (const char* env = std::getenv("FRESHEN_TEST_ELEVATION_HELPER"); env && *env) return env;
  }
  return build::kElevationHelper;
}

// An exit code has 8 bits here, so a program's -1 arrives as 255. A program ended by a signal gets
// 128 plus the signal number, as shells report it.
std::int32_t ExitCodeOf(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  return code == 255 ? -1 : code;
}

// The helper runs the file as root, and root may run any file with an execute bit; checked here
// because the helper's own failure shows only in its exit code, which is not read without waiting.
std::uint32_t CheckRunnable(const std::string& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return static_cast<std::uint32_t>(errno);
  if (!S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0) return EACCES;
  return 0;
}

// Spawns argv[0] with the client's environment and a clean signal state; the client's descriptors
// beyond the standard three are not inherited.
std::uint32_t Spawn(const std::vector<std::string>& args, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return static_cast<std::uint32_t>(error);
  }
  posix_spawnattr_t attributes;
  int error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return static_cast<std::uint32_t>(error);
  }
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &noSignals);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &allSignals);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error == 0) error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return static_cast<std::uint32_t>(error);
}

std::uint32_t WaitForExit(pid_t pid, std::int32_t& exitCode) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return static_cast<std::uint32_t>(errno);
  }
  exitCode = ExitCodeOf(status);
  return 0;
}

std::uint32_t Start(const ProcessStart& start, std::int32_t& exitCode) {
  std::vector<std::string> args;
  if (!start.file.empty()) args.push_back(ToUtf8(start.file));
  for (const std::u16string& arg : SplitCommandLine(start.commandLine)) args.push_back(ToUtf8(arg));
  if (args.empty() || args.front().empty()) return ENOENT;

  if (start.elevated) {
    if (std::uint32_t error = CheckRunnable(args.front()); error != 0) return error;
    args.insert(args.begin(), ElevationHelper());
  }
  pid_t pid = 0;
  if (std::uint32_t error = Spawn(args, pid); error != 0) return error;
  // Without waiting the child is left to itself; the client ends soon after a started worker.
  if (!start.wait) return 0;
  if (std::uint32_t error = WaitForExit(pid, exitCode); error != 0) return error;
  if (start.elevated) {
    // The helper's failures can be told apart only here; a program of its own that ends with 126
    // or 127 is taken for the helper's.
    if (exitCode == kHelperDeclined) return kErrorCancelled;
    if (exitCode == kHelperRefused) return EACCES;
  }
  return 0;
}

}  // namespace

std::uint32_t StartProgram(const ProcessStart& start, std::int32_t& exitCode) {
  exitCode = 0;
  const std::uint32_t error = Start(start, exitCode);
  if (error != 0) {
    exitCode = 0;
    SetLastSystemError(error);
  }
  return error;
}

// The worker installs into the system's folders, which belong to root. A client that runs as root
// starts it directly: the helper would only ask root for consent it already has, and may lack an
// agent to ask with.
bool StartNeedsElevation() { return geteuid() != 0; }

}  // namespace freshen::platform
