// A window backend without a screen: the dialog's windows are state in memory. Real runs use it where
// no window may or can be shown; tests drive it from their own thread (click, tick, fire the timer,
// answer message boxes) while the dialog runs modally on another.
#pragma once

#include <chrono>

#include "framework/window_mirror.h"
#include "platform/shell_result.h"

namespace freshen {

class HeadlessBackend : public WindowMirror {
 public:
  // Real time: timers fire on schedule. Manual: timers fire only through FireTimer.
  enum class Timers { RealTime, Manual };
  // A screen only tests pretend to have: the dialog then behaves as if people saw it.
  enum class Screen { None, Pretended };
  explicit HeadlessBackend(Timers timers = Timers::RealTime, Screen screen = Screen::None)
      : mTimerMode(timers), mScreen(screen) {}

  bool CanShowWindows() const override { return mScreen == Screen::Pretended; }
  int RunModal(const DialogTemplate& dialog, DialogEvents& events) override;
  CRect MapDialogRect(const CRect& units) const override;
  void Invalidate(int) override {}
  // Pictures have their size only: read from the file's header (BMP or PNG).
  std::shared_ptr<const Bitmap> LoadBitmapResource(int resource) override;
  std::shared_ptr<const Bitmap> LoadBitmapFile(std::u16string_view path) override;
  Colour GetSysColour(SysColour which) const override;
  // Every character as wide as the average one.
  CSize GetTextExtent(int control, std::u16string_view text) const override;
  void MessageBeep(unsigned) override {}
  // No desktop: no handler for any address.
  int ShellOpen(std::u16string_view) override { return platform::kShellNoAssociation; }
  // Records the box and answers at once: the next queued answer, else kIdOk (kIdNo for Yes/No).
  int ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                     unsigned type) override;

 private:
  void ChangeDialogWindow(ZOrder order, WindowPos pos) override;
  bool DeliverClick(int control) override;
  bool DeliverClose() override;
  bool DeliverKey(std::uintptr_t key) override;

  const Timers mTimerMode;
  const Screen mScreen;
};

}  // namespace freshen
