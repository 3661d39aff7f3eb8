// Process entry of the update client.
#include <cstdio>
#include <cstdlib>

#include "app/freshen_app.h"
#include "app/window_choice.h"

int main() {
  freshen::SetWindowBackend(freshen::ChooseWindowBackend());
  freshen::TessikFreshen app;
  const int exitCode = freshen::RunApplication(app);
  // Status reports and the banner download may still run: the process ends at once, without the
  // library clean-ups at exit that such threads could still be inside. Every log line is on disk.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}
