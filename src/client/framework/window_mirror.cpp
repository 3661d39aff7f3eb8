/*
 * Keeps the state of the dialog's windows, timers and work queue in memory under mLock, so any
 * thread can read or change it. A change updates the state under the lock and then, with the lock
 * released, tells the derived backend through Changed. A run goes BeginRun, the backend's loop,
 * StopRun, ReportEnd, and mWake signals its start, its end and new work. The driving functions,
 * such as Click, queue their action on the UI thread and wait for its result.
 */
#include "framework/window_mirror.h"

#include <future>
#include <memory>

namespace freshen {

// An unknown id yields T(), so the getters answer false, 0 or empty text instead of failing.
template <typename T>
T WindowMirror::Read(int control, T WindowState::*member) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() ? it->second.*member : T();
}

bool WindowMirror::Change(int control, Facet what, const std::function<void(WindowState&)>& change) {
  {
    std::lock_guard lock(mLock);
    const auto it = mWindows.find(control);
    if (it == mWindows.end()) return false;
    // Runs under the lock, so the change must touch only the given state and not call back into
    // the mirror.
    change(it->second);
  }
  // Called after unlocking, because a backend may run its hook right here and read the mirror
  // again.
  Changed(control, what);
  return true;
}

bool WindowMirror::BeginRun(const DialogTemplate& dialog, DialogEvents& events) {
  // The template gives the client size, in dialog units; it also serves as the window size until
  // the backend knows better.
  const CRect client = MapDialogRect({0, 0, dialog.cx, dialog.cy});
  {
    std::lock_guard lock(mLock);
    if (mRunning) return false;  // one modal dialog at a time
    mWindows.clear();
    mTimers.clear();
    mQueue.clear();
    WindowState& window = mWindows[kDialogWindow];
    window.text = dialog.caption;
    window.rect = {0, 0, client.Width(), client.Height()};
    mClientSize = {client.Width(), client.Height()};
    for (const ControlTemplate& control : dialog.controls) {
      // Controls that share an id share one entry, and the last one in the template wins.
      WindowState& child = mWindows[control.id];
      child.kind = control.kind;
      child.style = control.style;
      child.text = control.text;
      child.visible = (control.style & kStyleVisible) != 0;
      child.enabled = (control.style & kStyleDisabled) == 0;
      // Corners are converted, not sizes, so neighbours still meet. With 6 pixels per 4 units, x 5
      // and cx 5 give 7 to 15, a width of 8, where the size alone would give 7.
      child.rect = MapDialogRect({control.x, control.y, control.x + control.cx, control.y + control.cy});
    }
    mCloseEnabled = dialog.closeEnabled;
    mEvents = &events;
    mUiThread = std::this_thread::get_id();
    mRunning = true;
    mEnded = false;
    mEndCode = 0;
    // Forgets the previous run's code, so WaitForEnd waits for this run.
    mLastEndCode.reset();
  }
  mWake.notify_all();
  return true;
}

// Window entries stay until the next BeginRun, so text and check states can still be read after
// the run; just the dialog is marked hidden.
void WindowMirror::StopRun() {
  std::lock_guard lock(mLock);
  mRunning = false;
  mEvents = nullptr;
  mUiThread = {};
  // Destroying queued work also breaks the promises held by Drive, which frees its waiting
  // callers.
  mQueue.clear();
  mTimers.clear();
  mWindows[kDialogWindow].visible = false;
}

int WindowMirror::ReportEnd() {
  int code = 0;
  {
    std::lock_guard lock(mLock);
    // Set only now, after StopRun, as this is what WaitForEnd waits for.
    mLastEndCode = mEndCode;
    code = mEndCode;
  }
  mWake.notify_all();
  return code;
}

bool WindowMirror::OnUiThread() const {
  std::lock_guard lock(mLock);
  return mRunning && std::this_thread::get_id() == mUiThread;
}

// Null outside a run. The pointer is used after the lock is released, so call it on the UI thread,
// where StopRun can't clear it in between.
DialogEvents* WindowMirror::Events() const {
  std::lock_guard lock(mLock);
  return mEvents;
}

// Returns a copy because another thread may change or erase the entry as soon as the lock is
// released.
std::optional<WindowMirror::WindowState> WindowMirror::Copy(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  if (it == mWindows.end()) return std::nullopt;
  return it->second;
}

// Moving keeps the size, and sizing then works from the new corner. {10, 10, 60, 30} with position
// 100, 50 and size 80, 20 becomes {100, 50, 180, 70}; with kSwpNoMove it becomes {10, 10, 90, 30}.
// If both show and hide are set, hide wins.
void WindowMirror::ApplyPos(WindowState& window, const WindowPos& pos) {
  if (!(pos.flags & kSwpNoMove))
    window.rect = {pos.x, pos.y, pos.x + window.rect.Width(), pos.y + window.rect.Height()};
  if (!(pos.flags & kSwpNoSize))
    window.rect.right = window.rect.left + pos.cx, window.rect.bottom = window.rect.top + pos.cy;
  if (pos.flags & kSwpShowWindow) window.visible = true;
  if (pos.flags & kSwpHideWindow) window.visible = false;
}

void WindowMirror::EndModal(int code) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return;
    // A second call before the loop notices the first replaces its code.
    mEndCode = code;
    mEnded = true;
    // Woken under the lock, so the run seen above can't be stopped in between. WakeUiThread must
    // therefore not take mLock.
    WakeUiThread();
  }
  mWake.notify_all();
}

void WindowMirror::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mLock);
    // Outside a run the work is dropped silently, and the caller isn't told.
    if (!mRunning) return;
    mQueue.push_back(std::move(work));
    WakeUiThread();
  }
  mWake.notify_all();
}

void WindowMirror::PostClose() {
  Post([this] {
    // Looked up when the work runs, not when it is posted. Unlike RequestClose, this ignores
    // whether closing is enabled.
    if (DialogEvents* events = Events()) events->OnClose();
  });
}

bool WindowMirror::SetTimer(std::uintptr_t id, unsigned milliseconds) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
    // An existing timer with this id is replaced and starts its interval anew.
    mTimers[id] = {milliseconds, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)};
  }
  // A sleeping loop must recompute its earliest due time. KillTimer needs no such signal: the loop
  // wakes at the old time, finds nothing due and sleeps again.
  mWake.notify_all();
  TimerChanged(id);
  return true;
}

bool WindowMirror::KillTimer(std::uintptr_t id) {
  {
    std::lock_guard lock(mLock);
    if (mTimers.erase(id) == 0) return false;
  }
  TimerChanged(id);
  return true;
}

void WindowMirror::SetText(int control, std::u16string_view text) {
  // The view can be captured as it is, since Change copies the text before returning.
  Change(control, Facet::Text, [text](WindowState& window) { window.text = text; });
}

std::u16string WindowMirror::GetText(int control) const { return Read(control, &WindowState::text); }

bool WindowMirror::Show(int control, int command) {
  bool wasVisible = false;
  {
    std::lock_guard lock(mLock);
    const auto it = mWindows.find(control);
    if (it == mWindows.end()) return false;
    wasVisible = it->second.visible;
  }
  // Controls change at once, and so does hiding the dialog; showing it asks the dialog first.
  if (control != kDialogWindow || command == kSwHide) {
    Change(control, Facet::Visible, [command](WindowState& window) { window.visible = command != kSwHide; });
    return wasVisible;
  }
  SetPos(kDialogWindow, ZOrder::Unchanged, 0, 0, 0, 0,
         kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder);
  // The state before the call; the dialog may still alter the request, or it may still be waiting
  // in the queue.
  return wasVisible;
}

bool WindowMirror::IsVisible(int control) const { return Read(control, &WindowState::visible); }

void WindowMirror::Enable(int control, bool enable) {
  Change(control, Facet::Enabled, [enable](WindowState& window) { window.enabled = enable; });
}

bool WindowMirror::IsEnabled(int control) const { return Read(control, &WindowState::enabled); }

bool WindowMirror::GetRect(int control, CRect& rect) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  if (it == mWindows.end()) return false;
  rect = it->second.rect;
  return true;
}

// Controls are updated at once and ignore the order. For the dialog, true means that the request
// was accepted, not that it has been applied.
bool WindowMirror::SetPos(int control, ZOrder order, int x, int y, int cx, int cy, unsigned flags) {
  const WindowPos pos{x, y, cx, cy, flags};
  if (control != kDialogWindow)
    return Change(control, Facet::Rect, [&pos](WindowState& window) { ApplyPos(window, pos); });
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
  }
  if (OnUiThread())
    ChangeDialogWindow(order, pos);
  else
    Post([this, order, pos] { ChangeDialogWindow(order, pos); });
  return true;
}

void WindowMirror::SetCheck(int control, int state) {
  Change(control, Facet::Check, [state](WindowState& window) { window.check = state; });
}

int WindowMirror::GetCheck(int control) const { return Read(control, &WindowState::check); }

void WindowMirror::SetProgressRange(int control, int lower, int upper) {
  Change(control, Facet::Progress,
         [lower, upper](WindowState& window) { window.progressLower = lower, window.progressUpper = upper; });
}

void WindowMirror::SetProgressPos(int control, int position) {
  Change(control, Facet::Progress, [position](WindowState& window) { window.progressPos = position; });
}

void WindowMirror::SetBold(int control, bool bold) {
  Change(control, Facet::LabelStyle, [bold](WindowState& window) { window.bold = bold; });
}

void WindowMirror::SetTextColour(int control, Colour colour) {
  Change(control, Facet::LabelStyle, [colour](WindowState& window) { window.colour = colour; });
}

void WindowMirror::SetUnderline(int control, bool underline) {
  Change(control, Facet::LabelStyle, [underline](WindowState& window) { window.underline = underline; });
}

void WindowMirror::SetToolTip(int control, std::u16string_view text) {
  Change(control, Facet::ToolTip, [text](WindowState& window) { window.toolTip = text; });
}

// Nothing here turns the hand cursor off again; false means that the control doesn't exist.
bool WindowMirror::SetHandCursor(int control) {
  return Change(control, Facet::HandCursor, [](WindowState& window) { window.handCursor = true; });
}

// Stores a plain pointer and owns nothing: the receiver must outlive its entry here or be replaced
// first. The backend isn't told.
void WindowMirror::Subclass(int control, ControlEvents* events) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.events = events;
}

void WindowMirror::SetIcon(int iconResource) {
  {
    std::lock_guard lock(mLock);
    // BeginRun leaves the icon alone, so one set before the run stays recorded.
    mIcon = iconResource;
  }
  Changed(kDialogWindow, Facet::Icon);
}

void WindowMirror::SetFocus(int control) {
  {
    std::lock_guard lock(mLock);
    mFocus = control;
  }
  Changed(control, Facet::Focus);
}

void WindowMirror::EnableCloseRequest(bool enable) {
  {
    std::lock_guard lock(mLock);
    // BeginRun overwrites this with the template's setting, so a call made before the run has no
    // lasting effect.
    mCloseEnabled = enable;
  }
  Changed(kDialogWindow, Facet::CloseRequest);
}

bool WindowMirror::GetClientRect(int control, CRect& rect) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  if (it == mWindows.end()) return false;
  // The dialog's client size is kept apart from its outer rectangle; a control's is simply its
  // full size. Both start at 0, 0.
  if (control == kDialogWindow)
    rect = {0, 0, mClientSize.cx, mClientSize.cy};
  else
    rect = {0, 0, it->second.rect.Width(), it->second.rect.Height()};
  return true;
}

bool WindowMirror::CreateChild(int control, const CRect& rect, PaintHandler& painter) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
    WindowState& child = mWindows[control];
    // Reusing an id discards the earlier state, including any subclass receiver.
    child = WindowState();
    child.visible = true;
    child.rect = rect;
    // Not owned, so the painter must live until DestroyChild. A set painter also marks the entry
    // as made here, which keeps DestroyChild from removing template controls.
    child.painter = &painter;
  }
  Changed(control, Facet::ChildCreated);
  return true;
}

void WindowMirror::DestroyChild(int control) {
  {
    std::lock_guard lock(mLock);
    const auto it = mWindows.find(control);
    if (it == mWindows.end() || !it->second.painter) return;
    mWindows.erase(it);
  }
  Changed(control, Facet::ChildDestroyed);
}

std::optional<int> WindowMirror::RecordMessageBox(bool owned, std::u16string_view text,
                                                  std::u16string_view caption, unsigned type) {
  std::lock_guard lock(mLock);
  // Records and queued answers both survive BeginRun, so answers can be prepared before the dialog
  // starts.
  mMessageBoxes.push_back({owned, std::u16string(text), std::u16string(caption), type});
  if (mAnswers.empty()) return std::nullopt;
  const int answer = mAnswers.front();
  mAnswers.pop_front();
  return answer;
}

bool WindowMirror::WaitUntilRunning(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mLock);
  // True from BeginRun on, which is before OnInitDialog; in the headless loop, work queued this
  // early runs after it.
  return mWake.wait_for(lock, timeout, [this] { return mRunning; });
}

bool WindowMirror::Drive(const std::function<bool()>& work, std::chrono::milliseconds timeout) {
  // Already on the UI thread: queuing and waiting would block the thread that has to do the work.
  if (OnUiThread()) return work();
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
    // The queue holds the only reference to the promise: a run that ends first drops the work, which
    // breaks the promise and ends the wait below at once.
    mQueue.push_back([done = std::move(done), work] { done->set_value(work()); });
    WakeUiThread();
  }
  mWake.notify_all();
  // After a timeout the work stays queued and may still run, so whatever it refers to must outlive
  // this call.
  if (result.wait_for(timeout) != std::future_status::ready) return false;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;
  }
}

bool WindowMirror::RunOnUi(const std::function<void()>& work, std::chrono::milliseconds timeout) {
  return Drive(
      [work] {
        work();
        return true;
      },
      timeout);
}

// Call it once the run has begun: before that, the previous run's code would come back at once.
// Empty means timeout.
std::optional<int> WindowMirror::WaitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mLock);
  mWake.wait_for(lock, timeout, [this] { return mLastEndCode.has_value(); });
  return mLastEndCode;
}

bool WindowMirror::Click(int control) {
  return Drive([this, control] {
    {
      std::lock_guard lock(mLock);
      const auto it = mWindows.find(control);
      // Checked on the UI thread at the moment of the click, so changes queued earlier count. As
      // with a real user, a hidden or disabled control can't be clicked.
      if (it == mWindows.end() || !it->second.visible || !it->second.enabled) return false;
    }
    return DeliverClick(control);
  });
}

bool WindowMirror::FireTimer(std::uintptr_t id) {
  return Drive([this, id] {
    DialogEvents* events = nullptr;
    {
      std::lock_guard lock(mLock);
      // Only a timer that is set can fire; its next scheduled time isn't moved.
      if (!mTimers.count(id)) return false;
      events = mEvents;
    }
    // Called without the lock, since the handler may set or kill timers.
    if (events) events->OnTimer(id);
    return true;
  });
}

bool WindowMirror::RequestClose() {
  return Drive([this] {
    {
      std::lock_guard lock(mLock);
      if (!mCloseEnabled) return false;
    }
    return DeliverClose();
  });
}

bool WindowMirror::PressKey(std::uintptr_t key) {
  return Drive([this, key] { return DeliverKey(key); });
}

int WindowMirror::ProgressPos(int control) const { return Read(control, &WindowState::progressPos); }

bool WindowMirror::IsBold(int control) const { return Read(control, &WindowState::bold); }

int WindowMirror::Icon() const {
  std::lock_guard lock(mLock);
  return mIcon;
}

int WindowMirror::Focus() const {
  std::lock_guard lock(mLock);
  return mFocus;
}

bool WindowMirror::CloseRequestEnabled() const {
  std::lock_guard lock(mLock);
  return mCloseEnabled;
}

std::optional<unsigned> WindowMirror::TimerInterval(std::uintptr_t id) const {
  std::lock_guard lock(mLock);
  const auto it = mTimers.find(id);
  if (it == mTimers.end()) return std::nullopt;
  return it->second.interval;
}

Colour WindowMirror::TextColour(int control) const {
  // The colour is optional in the state; an unset one and an unknown control both give Colour().
  return Read(control, &WindowState::colour).value_or(Colour());
}

std::u16string WindowMirror::ToolTip(int control) const { return Read(control, &WindowState::toolTip); }

void WindowMirror::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(mLock);
  mAnswers.push_back(answer);
}

std::vector<WindowMirror::MessageBoxRecord> WindowMirror::MessageBoxes() const {
  std::lock_guard lock(mLock);
  return mMessageBoxes;
}

}  // namespace freshen
