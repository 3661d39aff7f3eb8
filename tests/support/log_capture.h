// Starts the process's log in a temporary folder of its own, so a test can read what it logged.
#pragma once

#include <string>

#include "support/temp_env.h"

namespace freshen::test {

class LogCapture {
 public:
  LogCapture();
  // Everything written to the log file since the capture started.
  std::string Text() const;
  bool Contains(const std::string& message) const { return Text().find(message) != std::string::npos; }

 private:
  TempDir mRoot;
  std::string mPath;
};

}  // namespace freshen::test
