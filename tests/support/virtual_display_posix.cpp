/*
 * Starts Xvfb and learns the display number it chose through a pipe, then ends the process in the
 * destructor. A failed start leaves the name empty.
 */
#include "support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace freshen::test {

VirtualDisplay::VirtualDisplay() {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  // Xvfb writes its display number to this descriptor once it accepts connections.
  const int writeEnd = 3;
  std::vector<std::string> args = {
      "Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy at descriptor 3 is not close-on-exec, so Xvfb inherits it but not the pipe's original
  // ends.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], writeEnd);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read() reports end of file if Xvfb exits early.
  close(pipeFds[1]);
  if (error != 0) mPid = 0;
  std::string number;
  // Each wait for a byte lasts up to 30 s. The digits end at the line break, so "99\n" gives
  // ":99".
  pollfd wait{pipeFds[0], POLLIN, 0};
  char c = 0;
  while (mPid > 0 && poll(&wait, 1, 30000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (!number.empty()) mName = ":" + number;
}

// Also ends an Xvfb that started but sent no number, and reaps it so that no zombie stays.
VirtualDisplay::~VirtualDisplay() {
  if (mPid <= 0) return;
  kill(mPid, SIGTERM);
  waitpid(mPid, nullptr, 0);
}

}  // namespace freshen::test
