/*
 * Drives one application run; ExitInstance follows whatever InitInstance returns.
 */
#include "framework/app_framework.h"

namespace freshen {

int RunApplication(CWinApp& app) {
  app.InitInstance();
  app.m_pMainWnd = nullptr;
  return app.ExitInstance();
}

}  // namespace freshen
