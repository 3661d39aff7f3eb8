#include "platform/process_start.h"

#include <fcntl.h>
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
#include "linux/worker_launch.h"
#include "platform/system_error.h"
#include "test_hooks.h"
#include "text/command_line_text.h"
#include "text/convert.h"

namespace freshen::platform {
namespace {

constexpr std::uint32_t kErrorCancelled = 1223;

// The descriptor number an opened program is started from ("/proc/self/fd/3"). It stays open in the
// program, since a script's interpreter opens its script by that name.
constexpr int kProgramDescriptor = 3;

std::string ElevationHelper() { return test_hooks::ElevationHelper().value_or(build::kElevationHelper); }

std::string WorkerLauncher() { return test_hooks::WorkerLauncher().value_or(build::kWorkerLauncher); }

// An exit code has 8 bits here, so a program's -1 arrives as 255. A program ended by a signal gets
// 128 plus the signal number, as shells report it.
std::int32_t ExitCodeOf(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  return code == 255 ? -1 : code;
}

// Checked before the elevation prompt, so that a file that cannot run never asks for consent.
std::uint32_t CheckRunnable(const std::string& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return static_cast<std::uint32_t>(errno);
  if (!S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0) return EACCES;
  return 0;
}

// Where the spawned program's descriptors come from besides 0 and 2; -1: the client's own.
struct Descriptors {
  int output = -1;   // becomes its standard output
  int program = -1;  // becomes kProgramDescriptor, which it is started from
};

// Spawns the program at `path` with the arguments, the client's environment and a clean signal
// state; the client's descriptors beyond the standard three are not inherited.
std::uint32_t Spawn(const std::string& path, const std::vector<std::string>& args, Descriptors fds,
                    pid_t& pid) {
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
  int firstClosed = STDERR_FILENO + 1;
  if (fds.output >= 0) error = posix_spawn_file_actions_adddup2(&actions, fds.output, STDOUT_FILENO);
  if (error == 0 && fds.program >= 0) {
    // A dup2 onto itself clears close-on-exec.
    error = posix_spawn_file_actions_adddup2(&actions, fds.program, kProgramDescriptor);
    firstClosed = kProgramDescriptor + 1;
  }
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &noSignals);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &allSignals);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error == 0) error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return static_cast<std::uint32_t>(error);
}

std::uint32_t WaitForExit(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return static_cast<std::uint32_t>(errno);
  }
  return 0;
}

// Everything the launcher writes to its standard output, until it and the helper have ended (the
// worker does not inherit it); beyond a few bytes it is only drained.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) return text;
    if (count < 0) {
      if (errno == EINTR) continue;
      return text;
    }
    if (text.size() < 4096) text.append(buffer, static_cast<std::size_t>(count));
  }
}

// The elevation helper runs the installed launcher as root, which copies the file, checks the copy
// and runs it. The client stays until the helper has ended: the helper asks on behalf of a living
// parent only, and only its end tells a started worker from a declined or refused start.
std::uint32_t StartElevated(const ProcessStart& start, std::vector<std::string> args, std::int32_t& exitCode) {
  if (std::uint32_t error = CheckRunnable(args.front()); error != 0) return error;
  const std::string helper = ElevationHelper();
  args.insert(args.begin(),
              {helper, WorkerLauncher(),
               std::string(start.wait ? worker_launch::kWait : worker_launch::kNoWait)});
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return static_cast<std::uint32_t>(errno);
  pid_t pid = 0;
  const std::uint32_t spawnError = Spawn(helper, args, Descriptors{channel[1], -1}, pid);
  close(channel[1]);
  if (spawnError != 0) {
    close(channel[0]);
    return spawnError;
  }
  const std::string output = ReadToEnd(channel[0]);
  close(channel[0]);
  int status = 0;
  if (std::uint32_t error = WaitForExit(pid, status); error != 0) return error;

  if (output == worker_launch::kStartedMarker) {
    // Started: a waited-for worker's own code passes through, whatever it is.
    exitCode = start.wait ? ExitCodeOf(status) : 0;
    return 0;
  }
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == worker_launch::kHelperDeclined) return kErrorCancelled;
    if (code == worker_launch::kHelperRefused) return EACCES;
    if (code > 0) return static_cast<std::uint32_t>(code);  // the launcher's own refusal
  }
  return EPROTO;
}

std::uint32_t Start(const ProcessStart& start, std::int32_t& exitCode) {
  std::vector<std::string> args;
  if (!start.file.empty()) args.push_back(ToUtf8(start.file));
  for (const std::u16string& arg : SplitCommandLine(start.commandLine)) args.push_back(ToUtf8(arg));
  if (args.empty() || args.front().empty()) return ENOENT;
  if (start.elevated) return StartElevated(start, std::move(args), exitCode);

  Descriptors fds;
  std::string path = args.front();
  if (start.program) {
    if (!start.program->IsOpen()) return EBADF;
    fds.program = static_cast<int>(start.program->Handle());
    path = "/proc/self/fd/" + std::to_string(kProgramDescriptor);
  }
  pid_t pid = 0;
  if (std::uint32_t error = Spawn(path, args, fds, pid); error != 0) return error;
  // Without waiting the child is left to itself; the client ends soon after a started worker.
  if (!start.wait) return 0;
  int status = 0;
  if (std::uint32_t error = WaitForExit(pid, status); error != 0) return error;
  exitCode = ExitCodeOf(status);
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
