// What a backend with real windows shares: its windows live on the one thread inside RunModal, which
// hears of each change of the mirror through the Apply hooks; message boxes may be asked for from any
// thread.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "framework/window_mirror.h"

namespace freshen {

class MirroredBackend : public WindowMirror {
 public:
  // Outside a run the box shows on the thread that made the backend, and other threads get the
  // default answer at once; during a run only the UI thread shows it and the caller waits for the
  // answer. A run that ends first drops the request.
  int ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                     unsigned type) override;

 protected:
  // Runs the work now on the UI thread, later when called elsewhere during the run, else never.
  void OnUi(std::function<void()> work);
  // Runs the queued work on the UI thread; the lock is held on entry and on return, never during work.
  void DrainQueue(std::unique_lock<std::mutex>& lock);

  // Bringing the windows in step with the mirror, on the UI thread during the run.
  virtual void ApplyText(int control) = 0;
  virtual void ApplyVisible(int control) = 0;
  virtual void ApplyEnabled(int control) = 0;
  virtual void ApplyCheck(int control) = 0;
  virtual void ApplyProgress(int control) = 0;
  virtual void ApplyLabelStyle(int control) = 0;
  virtual void ApplyRect(int control) = 0;
  virtual void ApplyToolTip(int control) = 0;
  virtual void ApplyIcon() = 0;
  virtual void ApplyFocus(int control) = 0;
  virtual void ApplyCloseRequest() = 0;
  virtual void CreateChildWindow(int control) = 0;
  // Told on the changing thread; the backend takes to the UI thread what needs it.
  virtual void HandCursorChanged(int control) = 0;
  virtual void ChildDestroyed(int control) = 0;
  // Shows the box and waits for its answer (UI thread, or the home thread outside a run).
  virtual int RunMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                            unsigned type) = 0;

 private:
  void Changed(int control, Facet what) override;

  const std::thread::id mHomeThread = std::this_thread::get_id();  // the thread that made the backend
};

}  // namespace freshen
