// Stands in for the elevation helper (pkexec) in tests, in the respects the client relies on: it
// records each start as "elevated: <program> <args...>" in the file of FRESHEN_TEST_ELEVATION_LOG;
// after a moment (as long as a prompt takes) it refuses with 127 when its parent has ended; it ends
// with 126 like a user who dismissed the prompt (FRESHEN_TEST_ELEVATION_DECLINE=1) and with 127 like
// a user who is not authorised (FRESHEN_TEST_ELEVATION_REFUSE=1); otherwise it names the calling
// user in PKEXEC_UID (or FRESHEN_TEST_ELEVATION_UID) and runs the program in its place, so the program's exit code passes through.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && std::strcmp(value, "1") == 0;
}

int PromptMilliseconds() {
  const char* value = std::getenv("FRESHEN_TEST_ELEVATION_DELAY_MS");
  return value && *value ? std::atoi(value) : 200;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: freshen-test-elevation PROGRAM [ARGUMENTS...]\n");
    return 127;
  }
  const pid_t parent = getppid();
  if (const char* log = std::getenv("FRESHEN_TEST_ELEVATION_LOG"); log && *log) {
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << "elevated:";
    for (int i = 1; i < argc; ++i) out << ' ' << argv[i];
    out << '\n';
    if (!out.flush()) return 127;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(PromptMilliseconds()));
  // A parent that has ended leaves the helper to PID 1 (perhaps before it could look at its parent).
  if (parent == 1 || getppid() != parent) {
    std::fprintf(stderr, "Refusing to render service to dead parents.\n");
    return 127;
  }
  if (IsSet("FRESHEN_TEST_ELEVATION_DECLINE")) return 126;
  if (IsSet("FRESHEN_TEST_ELEVATION_REFUSE")) {
    std::fprintf(stderr, "Error executing command as another user: Not authorized\n");
    return 127;
  }
  const char* uid = std::getenv("FRESHEN_TEST_ELEVATION_UID");  // a calling user other than the real one
  setenv("PKEXEC_UID", uid && *uid ? uid : std::to_string(getuid()).c_str(), 1);
  execv(argv[1], argv + 1);
  std::fprintf(stderr, "freshen-test-elevation: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
