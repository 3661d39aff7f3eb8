// freshen-launch-worker MODE WORKER [ARGUMENTS...]: the program the elevation helper runs as root to
// start the update worker. It opens the worker as the calling user, copies it into a folder that only
// root can write, checks the copy's signature with the client's rules and runs the copy with the
// arguments, never through a shell. Once the worker has started, the marker goes to the launcher's
// standard output (the worker's own standard output is the launcher's standard error). MODE "wait":
// ends with the worker's exit code; "nowait": ends with 0 at once. A refusal ends with the system
// error of the failure, below the helper's own codes, and says why on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calling_user.h"
#include "linux/worker_launch.h"
#include "platform/code_signature.h"
#include "platform/process_start.h"
#include "platform/program_file.h"
#include "text/command_line_text.h"
#include "text/convert.h"
#include "worker_copy.h"

namespace {

using namespace freshen;

// Says why on standard error (with the error's text when `withErrorText`); the launcher's exit code.
int Refuse(std::uint32_t error, const std::string& what, bool withErrorText = true) {
  if (withErrorText) {
    std::fprintf(stderr, "freshen-launch-worker: %s: %s\n", what.c_str(), std::strerror(static_cast<int>(error)));
  } else {
    std::fprintf(stderr, "freshen-launch-worker: %s\n", what.c_str());
  }
  return error > 0 && error < worker_launch::kHelperDeclined ? static_cast<int>(error) : EIO;
}

void WriteMarker(int channel) {
  const std::string_view marker = worker_launch::kStartedMarker;
  for (std::size_t done = 0; channel >= 0 && done < marker.size();) {
    const ssize_t written = write(channel, marker.data() + done, marker.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  if (channel >= 0) close(channel);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argv[1] != worker_launch::kWait && argv[1] != worker_launch::kNoWait)) {
    std::fprintf(stderr, "usage: freshen-launch-worker wait|nowait WORKER [ARGUMENTS...]\n");
    return EINVAL;
  }
  const bool wait = argv[1] == worker_launch::kWait;
  const std::string source = argv[2];
  if (source.empty() || source.front() != '/') return Refuse(EINVAL, "the worker's path is not absolute");

  platform::ProgramFile original;
  {
    launch::AsCallingUser user;
    if (!user.Ok()) return Refuse(static_cast<std::uint32_t>(errno), "cannot act as the calling user");
    if (std::uint32_t error = original.Open(FromUtf8(source)); error != 0) {
      return Refuse(error, "cannot open " + source);
    }
  }
  platform::ProgramFile copy;
  std::string copyPath;
  std::string detail;
  if (std::uint32_t error = launch::CopyWorker(original, launch::CopyFolder(), copy, copyPath, detail);
      error != 0) {
    return Refuse(error, detail);
  }
  std::u16string reason;
  if (!platform::VerifyCodeSignature(copy, reason)) {
    unlink(copyPath.c_str());
    return Refuse(EACCES, "the worker may not be started: " + ToUtf8(reason), false);
  }

  // The marker's channel is kept aside, so that the worker does not hold it open.
  const int channel = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (channel >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    unlink(copyPath.c_str());
    return Refuse(static_cast<std::uint32_t>(errno), "cannot set up the worker's output");
  }
  std::vector<std::u16string> arguments;
  for (int i = 3; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));
  platform::ProcessStart start;
  start.file = FromUtf8(copyPath);
  start.commandLine = JoinCommandLine(arguments);
  start.wait = wait;
  start.program = &copy;
  std::int32_t exitCode = 0;
  const std::uint32_t error = platform::StartProgram(start, exitCode);
  // The worker runs from its descriptor, which keeps its bytes; the name is not needed any more.
  unlink(copyPath.c_str());
  if (error != 0) return Refuse(error, "cannot start the worker");
  WriteMarker(channel);
  return exitCode & 0xff;
}
