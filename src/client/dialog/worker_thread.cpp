/*
 * Connects the dialog with the threads that work beside it. A routine runs on a detached thread,
 * its progress and result reach the window through WithDialog, and the thread's end wakes the
 * dialog. If the dialog has gone meanwhile, these calls do nothing. StartWorkerStub instead
 * launches the worker program directly from the dialog.
 */
#include "dialog/worker_thread.h"

#include <mutex>
#include <shared_mutex>

#include "dialog/dialog.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "protocol/updater.h"
#include "protocol/worker_host.h"
#include "text/format.h"
#include "transfer/process_launch.h"
#include "transfer/worker_command_line.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

// The dialog as the worker step sees it, while it exists.
class DialogWorkerHost : public WorkerHost {
 public:
  void OnProgress(std::uint64_t received, std::uint64_t total) override {
    WithDialog([received, total](Dialog& dialog) { dialog.ProgressDisplay(received, total); });
  }
  void HideForGood() override {
    gDialogMayShow = 0;
    WithDialog([](Dialog& dialog) { dialog.ShowWindow(kSwHide); });
  }
  // Without a dialog both outputs stay as the caller set them.
  bool WindowOrigin(std::int32_t& left, std::int32_t& top) override {
    CRect rect;
    bool known = false;
    WithDialog([&](Dialog& dialog) { known = dialog.GetWindowRect(rect); });
    if (known) {
      left = rect.left;
      top = rect.top;
    }
    return known;
  }
};

}  // namespace

bool StartThread(QuickCheck* updater, UpdaterRoutine routine, ThreadHandle& handle) {
  // Only the pointer is captured, so the updater must outlive the thread.
  handle = StartDetachedThread([updater, routine] { routine(updater); },
                               [] { WithDialog([](Dialog& dialog) { dialog.WakeForThreadEnd(); }); });
  return handle.IsThread();
}

bool WithDialog(const std::function<void(Dialog&)>& use) {
  std::shared_lock access(DialogAccessLock());
  // Read under the lock: the destructor clears the pointer and then waits for this lock, so a
  // dialog found here lives until `use` returns.
  Dialog* dialog = gDialog.load();
  if (!dialog) return false;
  use(*dialog);
  return true;
}

// The lock is not held across the worker step: closing the window never waits for a download.
int WorkerThreadMain(QuickCheck* updater) {
  DialogWorkerHost host;
  // This only skips needless work; the dialog may still vanish during the step, so WithDialog
  // looks again.
  if (gDialog.load() && updater) {
    const CheckResult result = updater->RunWorker(host);
    WithDialog([&result](Dialog& dialog) {
      dialog.mUpdateResult = result.mResultCode;
      dialog.mUpdateId = result.mUpdateId;
    });
  }
  return 0;
}

void StartWorkerStub(Dialog& dialog) {
  const ProgramInfo& info = GetProgramInfo();
  std::u16string folder;
  std::u16string path;
  const bool havePath = GetWorkerPath(info, folder, path);
  if (IsDebugMode()) ShowMessageBox(&dialog, u"TessikFreshenWorkerStub starting ...", u"Debug", kMbOk);
  const std::int32_t major = dialog.Updater() ? dialog.Updater()->mMajorUpgradeVersion : 0;
  const std::u16string commandLine = WorkerStubCommandLine(info.ProgramName, info.Language, major);
  std::int32_t exitCode = 0;
  platform::ProgramFile worker;
  // The order is needed: VerifyWorker fills `worker`, which StartProcess then launches. The first
  // condition that fails skips the rest and leads to showing the dialog.
  if (havePath && VerifyWorker(path, worker) && StartProcess(false, exitCode, false, commandLine, worker) == 0) {
    dialog.EndDialog(END_NOTHING_TO_INSTALL);
    return;
  }
  // Marks the window as shown, so a later RevealDialog returns at once.
  gDialogMayShow = 1;
  dialog.ShowWindow(kSwShowNormal);
  dialog.SetWindowPos(ZOrder::Top, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoRedraw);
}

}  // namespace freshen
