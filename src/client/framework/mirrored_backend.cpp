/*
 * Carries changes from the in-memory mirror to real windows that belong to the UI thread. A setter
 * on any thread updates the mirror first, then Changed picks the matching Apply hook and OnUi runs
 * it at once or queues it. The derived backend's loop calls DrainQueue to run what was queued.
 * Message boxes asked for on other threads during a run go through that same queue.
 */
#include "framework/mirrored_backend.h"

#include <future>
#include <memory>
#include <string>
#include <utility>

namespace freshen {

void MirroredBackend::OnUi(std::function<void()> work) {
  // Work from the UI thread runs immediately, ahead of anything other threads have already queued.
  if (OnUiThread()) {
    work();
    return;
  }
  Post(std::move(work));
}

void MirroredBackend::DrainQueue(std::unique_lock<std::mutex>& lock) {
  while (!mQueue.empty()) {
    std::function<void()> work = std::move(mQueue.front());
    mQueue.pop_front();
    // Work that waits in a nested loop (a message box) must not hold up the work behind it.
    if (!mQueue.empty()) WakeUiThread();
    lock.unlock();
    work();
    lock.lock();
  }
}

// Hands a change of the mirror to the windows.
void MirroredBackend::Changed(int control, Facet what) {
  // The hooks receive only the control id, so they must read the value from the mirror when they
  // run; by then it may be newer than the change that queued them.
  switch (what) {
    case Facet::Text:
      return OnUi([this, control] { ApplyText(control); });
    case Facet::Visible:
      if (control == kDialogWindow)  // hidden: the dialog hears of it as of any change of its window
        return OnUi([this] {
          ChangeDialogWindow(ZOrder::Unchanged,
                             {0, 0, 0, 0, kSwpHideWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder});
        });
      return OnUi([this, control] { ApplyVisible(control); });
    case Facet::Enabled:
      return OnUi([this, control] { ApplyEnabled(control); });
    case Facet::Check:
      return OnUi([this, control] { ApplyCheck(control); });
    case Facet::Progress:
      return OnUi([this, control] { ApplyProgress(control); });
    case Facet::LabelStyle:
      return OnUi([this, control] { ApplyLabelStyle(control); });
    case Facet::Rect:
      return OnUi([this, control] {
        // Position flags can also show or hide the control, so visibility is applied along with
        // the rectangle.
        ApplyRect(control);
        ApplyVisible(control);
      });
    case Facet::ToolTip:
      return OnUi([this, control] { ApplyToolTip(control); });
    case Facet::HandCursor:
      return HandCursorChanged(control);
    case Facet::Icon:
      return OnUi([this] { ApplyIcon(); });
    case Facet::Focus:
      return OnUi([this, control] { ApplyFocus(control); });
    case Facet::CloseRequest:
      return OnUi([this] { ApplyCloseRequest(); });
    case Facet::ChildCreated:
      return OnUi([this, control] { CreateChildWindow(control); });
    case Facet::ChildDestroyed:
      // The mirror's entry is already erased at this point, so only the id is left to work with.
      return ChildDestroyed(control);
  }
}

int MirroredBackend::ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                                    unsigned type) {
  // Queuing and waiting here would block the very thread that has to run the box.
  if (OnUiThread()) return RunMessageBox(owned, text, caption, type);
  bool running = false;
  {
    std::lock_guard lock(mLock);
    running = mRunning;
  }
  // Outside a run nothing drains the queue, so the request can't be posted; there is no dialog to
  // own the box either.
  if (!running) {
    if (std::this_thread::get_id() != mHomeThread) return DefaultAnswer(type);
    return RunMessageBox(false, text, caption, type);
  }
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> result = answer->get_future();
  Post([this, answer, owned, boxText = std::u16string(text), boxCaption = std::u16string(caption), type] {
    answer->set_value(RunMessageBox(owned, boxText, boxCaption, type));
  });
  try {
    return result.get();
  } catch (const std::future_error&) {
    return DefaultAnswer(type);
  }
}

}  // namespace freshen
