// A virtual X display (Xvfb) for a test and the programs it starts, ended when the holder goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace freshen::test {

class VirtualDisplay {
 public:
  // Starts Xvfb and waits until it takes connections; Name() is empty when it could not be started.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The display's name for DISPLAY (":<number>").
  const std::string& Name() const { return mName; }

 private:
  pid_t mPid = 0;
  std::string mName;
};

}  // namespace freshen::test
