// The application object of the framework: the process runs InitInstance (the whole run), then
// ExitInstance, whose result is the exit code.
#pragma once

#include "framework/command_line_info.h"
#include "framework/framework.h"

namespace freshen {

class CWinApp {
 public:
  virtual ~CWinApp() = default;
  virtual bool InitInstance() = 0;
  virtual int ExitInstance() { return 0; }

  // Feeds the process's command line, token by token, to info's ParseParam.
  void ParseCommandLine(CCommandLineInfo& info) { freshen::ParseCommandLine(info); }

  CWnd* m_pMainWnd = nullptr;
};

// The process entry: runs the application and gives the exit code.
int RunApplication(CWinApp& app);

}  // namespace freshen
