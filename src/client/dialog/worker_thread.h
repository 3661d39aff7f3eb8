// The threads that run the check and the worker step beside the dialog.
#pragma once

#include <functional>

#include "framework/thread_handle.h"

namespace freshen {

class Dialog;
class QuickCheck;

using UpdaterRoutine = int (*)(QuickCheck* updater);

// Runs the routine with the updater on a new thread, which wakes the dialog as it ends; false (and a
// handle without a thread) when none could be created.
bool StartThread(QuickCheck* updater, UpdaterRoutine routine, ThreadHandle& handle);

// From a thread other than the UI thread: runs `use` with the dialog while it exists, holding
// DialogAccessLock shared for just that call, so that the dialog is not destroyed meanwhile. False
// when there is no dialog. `use` must not wait for anything slow.
bool WithDialog(const std::function<void(Dialog&)>& use);

// The worker thread: runs the worker step and hands its result pair to the dialog. Returns 0.
int WorkerThreadMain(QuickCheck* updater);

// From the upgrade offer: starts the worker already in the cache folder for the offered major
// version; ends the dialog with 0 when it started, else shows the dialog again.
void StartWorkerStub(Dialog& dialog);

}  // namespace freshen
