/*
 * Runs a program with fork and execve and polls for its end until the deadline. Its output goes to
 * files in a temporary folder, not pipes, so a program that writes much cannot block on a full
 * pipe while the parent only waits.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/file_bytes.h"
#include "support/temp_env.h"

extern char** environ;

static_assert(sizeof(uid_t) == sizeof(std::uint32_t), "RunOptions::user holds a uid_t");

namespace freshen::test {
namespace {

bool Redirect(int fd, const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return file >= 0 && dup2(file, fd) == fd && close(file) == 0;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  TempDir output;
  const std::string out = output.Path() + "/stdout";
  const std::string err = output.Path() + "/stderr";
  std::vector<std::string> args = argv;
  // Built before fork(), because the child must not allocate memory.
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (!Redirect(1, out) || !Redirect(2, err)) _exit(127);
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(127);
    // The groups change before the user id, since a process that has given up root may no longer
    // change them. The output files are already open by then, in a folder that belongs to the
    // parent's user.
    if (options.user &&
        (setgroups(0, nullptr) != 0 || setresgid(*options.user, *options.user, *options.user) != 0 ||
         setresuid(*options.user, *options.user, *options.user) != 0))
      _exit(127);
    execve(pointers[0], pointers.data(), environ);
    _exit(127);
  }
  RunResult result;
  if (pid < 0) return result;
  const auto end = std::chrono::steady_clock::now() + options.deadline;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done == 0) {
    kill(pid, SIGKILL);
    // Reaps the killed child; exitCode keeps its -1, as it does for a program ended by a signal.
    waitpid(pid, &status, 0);
  } else if (done == pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  result.out = test::ReadFile(out);
  result.err = test::ReadFile(err);
  return result;
}

}  // namespace freshen::test
