// A window backend without a screen: the dialog's windows are state in memory. Real runs use it where
// no window may or can be shown; tests drive it from their own thread (click, tick, fire the timer,
// answer message boxes) while the dialog runs modally on another.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/window_backend.h"

namespace freshen {

class HeadlessBackend : public WindowBackend {
 public:
  // Real time: timers fire on schedule. Manual: timers fire only through FireTimer.
  enum class Timers { RealTime, Manual };
  // A screen only tests pretend to have: the dialog then behaves as if people saw it.
  enum class Screen { None, Pretended };
  explicit HeadlessBackend(Timers timers = Timers::RealTime, Screen screen = Screen::None)
      : mTimerMode(timers), mScreen(screen) {}

  struct MessageBoxRecord {
    bool owned = false;
    std::u16string text;
    std::u16string caption;
    unsigned type = 0;
  };

  bool CanShowWindows() const override { return mScreen == Screen::Pretended; }
  int RunModal(const DialogTemplate& dialog, DialogEvents& events) override;
  void EndModal(int code) override;
  void Post(std::function<void()> work) override;
  void PostClose() override;
  bool SetTimer(std::uintptr_t id, unsigned milliseconds) override;
  bool KillTimer(std::uintptr_t id) override;
  void SetText(int control, std::u16string_view text) override;
  std::u16string GetText(int control) const override;
  bool Show(int control, int command) override;
  bool IsVisible(int control) const override;
  void Enable(int control, bool enable) override;
  bool IsEnabled(int control) const override;
  bool GetRect(int control, CRect& rect) const override;
  bool SetPos(int control, ZOrder order, int x, int y, int cx, int cy, unsigned flags) override;
  CRect MapDialogRect(const CRect& units) const override;
  void SetCheck(int control, int state) override;
  int GetCheck(int control) const override;
  void SetProgressRange(int control, int lower, int upper) override;
  void SetProgressPos(int control, int position) override;
  void SetBold(int control, bool bold) override;
  void SetIcon(int iconResource) override;
  void SetFocus(int control) override;
  void EnableCloseRequest(bool enable) override;
  bool GetClientRect(int control, CRect& rect) const override;
  bool CreateChild(int control, const CRect& rect, PaintHandler& painter) override;
  void DestroyChild(int control) override;
  void Invalidate(int) override {}
  // Pictures have their size only: read from the file's header (BMP or PNG).
  std::shared_ptr<const Bitmap> LoadBitmapResource(int resource) override;
  std::shared_ptr<const Bitmap> LoadBitmapFile(std::u16string_view path) override;
  Colour GetSysColour(SysColour which) const override;
  void Subclass(int control, ControlEvents* events) override;
  void SetTextColour(int control, Colour colour) override;
  void SetUnderline(int control, bool underline) override;
  void SetToolTip(int control, std::u16string_view text) override;
  bool SetHandCursor(int) override { return true; }
  // Every character as wide as the average one.
  CSize GetTextExtent(int control, std::u16string_view text) const override;
  void MessageBeep(unsigned) override {}
  // No desktop: no handler for any address.
  int ShellOpen(std::u16string_view) override { return kNoHandler; }
  static constexpr int kNoHandler = 31;
  // Records the box and answers at once: the next queued answer, else kIdOk (kIdNo for Yes/No).
  int ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption, unsigned type) override;

  // Driving a running dialog from another thread. Each waits until the UI thread has handled it and
  // returns false when the dialog is not running, the control cannot take the action (hidden or
  // disabled, as on a screen) or the wait timed out.
  bool WaitUntilRunning(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool Click(int control);
  bool FireTimer(std::uintptr_t id);
  // The window's own close button; refused while close requests are disabled.
  bool RequestClose();
  bool PressKey(std::uintptr_t key);
  bool RunOnUi(const std::function<void()>& work);
  std::optional<int> WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // What the windows show.
  int ProgressPos(int control) const;
  bool IsBold(int control) const;
  int Icon() const;
  int Focus() const;
  bool CloseRequestEnabled() const;
  std::optional<unsigned> TimerInterval(std::uintptr_t id) const;
  Colour TextColour(int control) const;
  std::u16string ToolTip(int control) const;
  void QueueMessageBoxAnswer(int answer);
  std::vector<MessageBoxRecord> MessageBoxes() const;

 private:
  struct Window {
    ControlKind kind = ControlKind::Static;
    std::u16string text;
    bool visible = false;
    bool enabled = true;
    bool bold = false;
    int check = 0;
    int progressLower = 0, progressUpper = 100, progressPos = 0;
    CRect rect;
    Colour textColour;
    bool underline = false;
    std::u16string toolTip;
    ControlEvents* controlEvents = nullptr;
  };
  struct Timer {
    unsigned interval = 0;
    std::chrono::steady_clock::time_point due;
  };

  bool OnUiThread() const { return std::this_thread::get_id() == mUiThread; }
  // Applies a change of the dialog window after the dialog's own handler saw it (UI thread).
  void ChangeDialogWindow(ZOrder order, WindowPos pos);
  bool Drive(const std::function<bool()>& work);

  const Timers mTimerMode;
  const Screen mScreen;
  mutable std::mutex mLock;
  std::condition_variable mWake;
  std::map<int, Window> mWindows;
  std::map<std::uintptr_t, Timer> mTimerTable;
  std::deque<std::function<void()>> mQueue;
  DialogEvents* mEvents = nullptr;
  std::thread::id mUiThread;
  bool mRunning = false;
  bool mEnded = false;
  int mEndCode = 0;
  std::optional<int> mLastEndCode;
  int mIcon = 0;
  int mFocus = 0;
  bool mCloseEnabled = true;
  std::deque<int> mAnswers;
  std::vector<MessageBoxRecord> mMessageBoxes;
};

}  // namespace freshen
