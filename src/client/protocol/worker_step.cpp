#include "protocol/worker_step.h"

#include <cstdlib>

#include "framework/framework.h"
#include "info/command_line.h"
#include "info/machine_facts.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/process_start.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "text/format.h"
#include "text/text_catalogue.h"
#include "transfer/download_file.h"
#include "transfer/paths.h"
#include "transfer/process_launch.h"
#include "transfer/worker_command_line.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

// Fetches a new worker when the server named one; false when the step cannot go on.
bool FetchWorker(const QuickCheck& updater, const std::u16string& folder, const std::u16string& path,
                 DownloadCallback* progress) {
  if (updater.mWorkerUrl.empty()) return true;  // the worker of an earlier run is started again
  if (FileExists(path) && !platform::DeleteFileAt(path)) {
    LogError(u"Can\u00b4t delete %s", path);
    return false;
  }
  if (!DownloadFile(folder, updater.mWorkerUrl, std::u16string(kWorkerFileName), true, progress)) {
    LogError(u"Can\u00b4t download %s -> %s", updater.mWorkerUrl, path);
    return false;
  }
  if (!platform::MakeExecutable(path)) {
    LogError(u"Can\u00b4t make %s executable: %s", path, FormatSystemError());
    return false;
  }
  return true;
}

}  // namespace

CheckResult RunWorkerStep(QuickCheck& updater, WorkerHost& host) {
  const CheckResult failed{WORKER_FAILED, 0};
  const ProgramInfo& info = GetProgramInfo();
  std::u16string folder;
  std::u16string path;
  if (!GetWorkerPath(info, folder, path) || !FetchWorker(updater, folder, path, &host)) return failed;

  CmdLineInfo& cmdLineInfo = *updater.mCmdLineInfo;
  const bool wait =
      info.IsStubExe != 0 || cmdLineInfo.mWriteCheckResultToReg || cmdLineInfo.mHideUpdateCheckResult;
  if (wait) host.HideForGood();
  if (IsDebugMode()) ShowMessageBox(nullptr, u"TessikFreshenWorker starting ...", u"Debug", kMbOk);
  OsVersionInfo os;
  GetOsVersionInfo(os);
  std::int32_t left = 0;
  std::int32_t top = 0;
  if (host.WindowOrigin(left, top)) cmdLineInfo.mWindowRec = Format(u"%d %d", left, top);
  const std::u16string commandLine = BuildWorkerCommandLine(cmdLineInfo);
  platform::ProgramFile worker;
  if (!VerifyWorker(path, worker)) return failed;

  std::int32_t exitCode = 0;
  if (StartProcess(wait, exitCode, platform::StartNeedsElevation(), commandLine, worker) != 0) return failed;
  if (cmdLineInfo.mWriteCheckResultToReg && exitCode == -1)
    WriteUpdateResult(info, 0, GetText(info.Language, TXT_OTHER_INSTANCE_RUNNING));
  LogInfo(u"exitCodeApplication %d", exitCode);
  // The worker has the update now: the whole client ends, dialog and all, once the status reports
  // still running have had their grace (the -1 of this update among them).
  LetStatusReportsLeave();
  std::_Exit(exitCode);
}

}  // namespace freshen
