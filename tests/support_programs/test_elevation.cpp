// Stands in for the elevation helper in tests: records each start as "elevated: <file> <args...>" in
// the file of FRESHEN_TEST_ELEVATION_LOG, then runs the program in its place (so its exit code
// passes through), or ends with 126 like a user who dismissed the prompt
// (FRESHEN_TEST_ELEVATION_DECLINE=1). Its own failures end with 127, as the real helper's do.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: freshen-test-elevation PROGRAM [ARGUMENTS...]\n");
    return 127;
  }
  if (const char* log = std::getenv("FRESHEN_TEST_ELEVATION_LOG"); log && *log) {
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << "elevated:";
    for (int i = 1; i < argc; ++i) out << ' ' << argv[i];
    out << '\n';
    if (!out.flush()) return 127;
  }
  if (const char* decline = std::getenv("FRESHEN_TEST_ELEVATION_DECLINE");
      decline && std::strcmp(decline, "1") == 0) {
    return 126;
  }
  execv(argv[1], argv + 1);
  std::fprintf(stderr, "freshen-test-elevation: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
