// Runs a program as a real process and collects its exit code and output. Every run has a
// deadline: a program still running after it is killed, and the run reports exit code -1.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace freshen::test {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not end by itself (or, on Windows, ended with -1)
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string workingFolder;          // empty: the current one
  std::optional<std::uint32_t> user;  // POSIX only: run as this user id (and group), for tests as root
  std::chrono::seconds deadline{60};
};

// argv[0] is the program's path; on Windows the arguments are joined by the Windows quoting rules
// into the command line the program reads back as the same argv. Paths and texts are UTF-8.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace freshen::test
