/*
 * Runs a dialog without any real window, on the thread that calls RunModal. The mirror holds the
 * state; the loop here takes posted work first, then due timers, and sleeps on mWake when there is
 * neither. Handlers and work run with mLock released, since they call back into operations that
 * take it. The Deliver functions imitate what a user's click, close or key press would cause, and
 * pictures are reduced to the size in their header.
 */
#include "framework/headless_backend.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/embedded_resources.h"

namespace freshen {
namespace {

// The screen a headless dialog is centred on, and the dialog font's base units (pixels per 4
// horizontal and 8 vertical dialog units) of an 8-point font.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

class SizedBitmap : public Bitmap {
 public:
  SizedBitmap(int width, int height) : mWidth(width), mHeight(height) {}
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }

 private:
  int mWidth;
  int mHeight;
};

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
         bytes[at + 3];
}

// The size a BMP (Windows header) or PNG file states; null for anything else.
std::shared_ptr<const Bitmap> PictureOfHeader(std::span<const std::uint8_t> bytes) {
  // The size field at 14 must be at least 40 for width and height to be 32-bit values at 18 and
  // 22; the last one ends at byte 26, hence the length check.
  if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M' && LittleEndian(bytes, 14) >= 40) {
    const auto width = static_cast<std::int32_t>(LittleEndian(bytes, 18));
    const auto height = static_cast<std::int32_t>(LittleEndian(bytes, 22));
    // A negative height marks a bitmap stored top row first; its size is the absolute value.
    if (width > 0 && height != 0) return std::make_shared<SizedBitmap>(width, height < 0 ? -height : height);
  }
  constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // PNG keeps both sizes big-endian at 16 and 20, so 24 bytes are enough. A value above the int
  // range turns negative and is refused below.
  if (bytes.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) {
    const auto width = static_cast<int>(BigEndian(bytes, 16));
    const auto height = static_cast<int>(BigEndian(bytes, 20));
    if (width > 0 && height > 0) return std::make_shared<SizedBitmap>(width, height);
  }
  return nullptr;
}

}  // namespace

int HeadlessBackend::RunModal(const DialogTemplate& dialog, DialogEvents& events) {
  // Fails when another dialog is already running; that run's state is left untouched.
  if (!BeginRun(dialog, events)) return -1;
  {
    std::lock_guard lock(mLock);
    CRect& rect = mWindows[kDialogWindow].rect;
    // A dialog of 200 by 100 units measures 300 by 162 pixels, so centring gives left 362, top
    // 303, right 662 and bottom 465.
    const int left = dialog.centred ? (kScreenWidth - rect.Width()) / 2 : 0;
    const int top = dialog.centred ? (kScreenHeight - rect.Height()) / 2 : 0;
    rect = {left, top, left + rect.Width(), top + rect.Height()};
  }

  events.OnInitDialog();
  if (dialog.visible)
    ChangeDialogWindow(ZOrder::Unchanged,
                       {0, 0, 0, 0, kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder});

  std::unique_lock lock(mLock);
  // Checked before each step: once EndModal has set the flag, work still queued is not run and
  // StopRun drops it.
  while (!mEnded) {
    if (!mQueue.empty()) {
      // Taken out of the queue before unlocking, because the work may post more and other threads
      // may push meanwhile.
      std::function<void()> work = std::move(mQueue.front());
      mQueue.pop_front();
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    if (mTimerMode == Timers::RealTime && !mTimers.empty()) {
      auto next = mTimers.begin();
      for (auto it = mTimers.begin(); it != mTimers.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      const auto now = std::chrono::steady_clock::now();
      if (next->second.due <= now) {
        // Rescheduled under the lock and before the handler runs, so the handler may kill or reset
        // its own timer. Counting from now, not from the old due time, means a late timer fires
        // once instead of catching up on missed ticks.
        next->second.due = now + std::chrono::milliseconds(next->second.interval);
        const std::uintptr_t id = next->first;
        lock.unlock();
        events.OnTimer(id);
        lock.lock();
      } else {
        // By value: another thread may kill the timer while the loop waits.
        const auto due = next->second.due;
        mWake.wait_until(lock, due);
      }
      continue;
    }
    // Needs no condition of its own: the loop looks at everything again after any wake-up, even a
    // spurious one.
    mWake.wait(lock);
  }
  lock.unlock();
  // State is cleared before the end is reported, so whoever WaitForEnd releases finds the run
  // already over.
  StopRun();
  return ReportEnd();
}

void HeadlessBackend::ChangeDialogWindow(ZOrder, WindowPos pos) {
  // The dialog may edit pos, for example drop the show flag to stay hidden, so it is asked before
  // anything is applied, and without the lock.
  if (DialogEvents* events = Events()) events->OnWindowPosChanging(pos);
  std::lock_guard lock(mLock);
  ApplyPos(mWindows[kDialogWindow], pos);
  // There is no frame, so the client area equals the full window size.
  if (!(pos.flags & kSwpNoSize)) mClientSize = {pos.cx, pos.cy};
}

// Integer division drops fractions: 100 units of height give 100 * 13 / 8 = 162 pixels.
CRect HeadlessBackend::MapDialogRect(const CRect& units) const {
  return {units.left * kBaseUnitX / 4, units.top * kBaseUnitY / 8, units.right * kBaseUnitX / 4,
          units.bottom * kBaseUnitY / 8};
}

std::shared_ptr<const Bitmap> HeadlessBackend::LoadBitmapResource(int resource) {
  return PictureOfHeader(EmbeddedResource(resource));
}

std::shared_ptr<const Bitmap> HeadlessBackend::LoadBitmapFile(std::u16string_view path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  // 26 bytes cover the longer of the two headers; a shorter file counts as no picture.
  std::vector<std::uint8_t> header(26);
  if (!file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size())))
    return nullptr;
  return PictureOfHeader(header);
}

Colour HeadlessBackend::GetSysColour(SysColour which) const {
  switch (which) {
    case SysColour::ButtonShadow:
      return Rgb(160, 160, 160);
    case SysColour::ButtonHighlight:
      return Rgb(255, 255, 255);
    case SysColour::ButtonFace:
      break;
  }
  return Rgb(240, 240, 240);
}

// Counts UTF-16 units and ignores line breaks: ten units measure 60 by 13, and a surrogate pair
// counts twice.
CSize HeadlessBackend::GetTextExtent(int, std::u16string_view text) const {
  return {static_cast<int>(text.size()) * kBaseUnitX, kBaseUnitY};
}

int HeadlessBackend::ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                                    unsigned type) {
  return RecordMessageBox(owned, text, caption, type).value_or(DefaultAnswer(type));
}

// Automatic buttons change their own state before they report the click.
bool HeadlessBackend::DeliverClick(int control) {
  {
    std::lock_guard lock(mLock);
    WindowState& clicked = mWindows[control];
    if (clicked.kind == ControlKind::CheckBox) clicked.check = clicked.check ? 0 : 1;
    if (clicked.kind == ControlKind::RadioButton) {
      // All radio buttons of the dialog form one group here, so checking one clears the others.
      for (auto& [id, window] : mWindows)
        if (window.kind == ControlKind::RadioButton) window.check = id == control ? 1 : 0;
    }
  }
  if (DialogEvents* events = Events()) events->OnCommand(control);
  return true;
}

bool HeadlessBackend::DeliverClose() {
  if (DialogEvents* events = Events()) events->OnClose();
  return true;
}

bool HeadlessBackend::DeliverKey(std::uintptr_t key) {
  DialogEvents* events = Events();
  // A key the dialog handles itself stops here; otherwise Escape and Return act as the Cancel and
  // OK commands.
  if (!events || events->PreTranslateMessage({kWmKeyDown, key})) return true;
  if (key == kVkEscape) events->OnCommand(kIdCancel);
  if (key == kVkReturn) events->OnCommand(kIdOk);
  return true;
}

}  // namespace freshen
