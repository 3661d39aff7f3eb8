// The demo update worker: records the arguments it was started with in "arguments.txt" beside its
// own file, one per line, and ends with the exit code in FRESHEN_DEMO_WORKER_EXIT_CODE (default 0).
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool OwnFolder(std::string& folder) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return false;
  folder.assign(path, static_cast<std::size_t>(length));
  folder.erase(folder.rfind('/') + 1);
  return true;
}

// Written under a temporary name and renamed, so that a reader never sees half a file.
bool WriteArguments(int argc, char** argv) {
  std::string folder;
  if (!OwnFolder(folder)) return false;
  const std::string file = folder + "arguments.txt";
  const std::string temporary = file + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), file.c_str()) == 0;
}

bool ExitCode(int& code) {
  const char* text = std::getenv("FRESHEN_DEMO_WORKER_EXIT_CODE");
  code = 0;
  if (!text || !*text) return true;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, code);
  return error == std::errc() && stop == end;
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  if (!ExitCode(code)) {
    std::fprintf(stderr, "freshen-demo-worker: FRESHEN_DEMO_WORKER_EXIT_CODE is not a number\n");
    return 2;
  }
  if (!WriteArguments(argc, argv)) {
    std::fprintf(stderr, "freshen-demo-worker: cannot write arguments.txt: %s\n", std::strerror(errno));
    return 2;
  }
  return code;
}
