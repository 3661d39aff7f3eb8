// Runs a program as a real process and collects its exit code and output. Every run has a
// deadline: a program still running after it is killed, and the run reports exit code -1.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace freshen::test {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not end by itself
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string workingFolder;  // empty: the current one
  std::optional<uid_t> user;  // run as this user (and group), for permission tests as root
  std::chrono::seconds deadline{60};
};

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace freshen::test
