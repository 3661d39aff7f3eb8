// The demo update worker: records the arguments it was started with in "arguments.txt" beside its
// own file, one per line in UTF-8, and ends with the exit code in FRESHEN_DEMO_WORKER_EXIT_CODE
// (default 0). The same program on every system, through the client's system layer.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/process_command_line.h"
#include "text/convert.h"

namespace {

using freshen::platform::kPathSeparator;

// Written under a temporary name and renamed, so that a reader never sees half a file.
bool WriteArguments(std::string& failure) {
  const std::u16string own = freshen::platform::OwnExecutablePath();
  const std::size_t separator = own.rfind(kPathSeparator);
  if (separator == std::u16string::npos) {
    failure = "its own file is unknown";
    return false;
  }
  const std::vector<std::u16string> args = freshen::platform::ProcessArguments();
  std::string text;
  for (std::size_t i = 1; i < args.size(); ++i) text += freshen::ToUtf8(args[i]) + "\n";

  const std::filesystem::path file(own.substr(0, separator + 1) + u"arguments.txt");
  std::filesystem::path temporary = file;
  temporary += "." + std::to_string(std::random_device()());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      failure = "cannot write arguments.txt";
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    // Where a rename does not replace an existing file, the earlier record goes first.
    std::filesystem::remove(file, error);
    std::filesystem::rename(temporary, file, error);
  }
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    failure = "cannot write arguments.txt: " + error.message();
    return false;
  }
  return true;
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

int main() {
  int code = 0;
  if (!ExitCode(code)) {
    std::fprintf(stderr, "freshen-demo-worker: FRESHEN_DEMO_WORKER_EXIT_CODE is not a number\n");
    return 2;
  }
  std::string failure;
  bool written = false;
  try {
    written = WriteArguments(failure);
  } catch (const std::exception& error) {
    failure = std::string("cannot write arguments.txt: ") + error.what();
  }
  if (!written) {
    std::fprintf(stderr, "freshen-demo-worker: %s\n", failure.c_str());
    return 2;
  }
  return code;
}
