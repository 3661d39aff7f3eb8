/*
 * Runs the whole client inside InitInstance: it parses the command line, adopts the product
 * record, opens the log, then runs the dialog modally and keeps its result as the exit code that
 * ExitInstance returns. The updater and the dialog share one options object through raw pointers,
 * so that object is created first and must outlive their use of it.
 */
#include "app/freshen_app.h"

#include <memory>

#include "dialog/banner.h"
#include "dialog/dialog.h"
#include "info/client_version.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "platform/process_command_line.h"
#include "protocol/updater.h"

namespace freshen {

bool TessikFreshen::InitInstance() {
  if (IsDebugMode()) ShowMessageBox(nullptr, u"TessikFreshen start", u"Debug", kMbOk);

  auto cmdLineInfo = std::make_unique<CmdLineInfo>();
  ParseCommandLine(*cmdLineInfo);

  // Every field but the title, which the record computes itself.
  auto record = std::make_unique<ProgramInfo>(cmdLineInfo->mProgramInfo);
  record->ProgramTitle.clear();
  AdoptProgramInfo(*record);

  // Takes its name from the adopted record, so it has to follow AdoptProgramInfo.
  StartLog(GetProgramInfo().ProgramName);
  const ProgramInfo& info = GetProgramInfo();
  LogInfo(u"%s Freshen v%s started", info.ProgramName, ClientVersion);
  LogInfo(u"ProgramName: %s", info.ProgramName);
  LogInfo(u"ProgramVersionNumber: %s", info.ProgramVersion);
  LogInfo(u"ProgramInstallDate: %s", info.InstallDate);
  LogInfo(u"ProgramLanguage: %d", info.Language);
  LogInfo(u"IsStubExe: %d", info.IsStubExe);

  DeleteUpdateResult(info);
  auto updater = std::make_unique<QuickCheck>();
  LogInfo(u"StartParameter: %s", platform::ProcessCommandLine());
  updater->mCmdLineInfo = cmdLineInfo.get();
  auto dialog = std::make_unique<Dialog>();
  dialog->SetCmdLineInfo(cmdLineInfo.get());
  dialog->SetUpdater(updater.get());
  // The banner thread is handed no pointer to the dialog, so it can start before the window exists
  // and run on after it.
  if (!cmdLineInfo->mUpdateSilent) dialog->SetBannerThread(StartDetachedThread([] { BannerThreadMain(); }));

  m_pMainWnd = dialog.get();
  mExitCode = static_cast<std::int32_t>(dialog->DoModal());
  LogInfo(u"ExitCode %d", mExitCode);

  // A check or worker thread that outlives the dialog keeps the updater and the options it reads;
  // the dialog itself is gone for it (gDialog is cleared first).
  const bool workStillRunning = dialog->WorkThreadRunning();
  dialog.reset();
  // Giving up ownership leaves both objects allocated until the process ends, because
  // CheckThreadMain may still be inside Check.
  if (workStillRunning) {
    (void)updater.release();
    (void)cmdLineInfo.release();
  }
  return true;
}

// Drops the base class's result in favour of the dialog's code, which stays END_NOTHING_TO_INSTALL
// until DoModal has returned.
int TessikFreshen::ExitInstance() {
  CWinApp::ExitInstance();
  if (IsDebugMode()) ShowMessageBox(nullptr, u"TessikFreshen end", u"Debug", kMbOk);
  return mExitCode;
}

}  // namespace freshen
