// The client as a process: start-up, the dialog's modal run, shut-down and the exit code.
#pragma once

#include <cstdint>

#include "dialog/dialog.h"
#include "framework/app_framework.h"

namespace freshen {

class TessikFreshen : public CWinApp {
 public:
  bool InitInstance() override;
  int ExitInstance() override;

 private:
  std::int32_t mExitCode = END_NOTHING_TO_INSTALL;
};

}  // namespace freshen
