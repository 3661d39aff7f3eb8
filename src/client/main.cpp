// Process entry of the update client.
#include <cstdio>
#include <cstdlib>

#include "app/freshen_app.h"
#include "app/window_choice.h"
#include "protocol/status_report.h"

int main() {
  freshen::SetWindowBackend(freshen::ChooseWindowBackend());
  freshen::TessikFreshen app;
  const int exitCode = freshen::RunApplication(app);
  // The last status reports get a short grace to reach the service. Reports cut off by the grace and
  // the banner download may still run: the process ends at once, without the library clean-ups at
  // exit that such threads could still be inside. Every log line is on disk.
  freshen::LetStatusReportsLeave();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}
