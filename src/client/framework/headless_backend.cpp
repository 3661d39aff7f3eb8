#include "framework/headless_backend.h"

#include <filesystem>
#include <fstream>
#include <future>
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

constexpr std::chrono::seconds kDriveTimeout{30};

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
  if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M' && LittleEndian(bytes, 14) >= 40) {
    const auto width = static_cast<std::int32_t>(LittleEndian(bytes, 18));
    const auto height = static_cast<std::int32_t>(LittleEndian(bytes, 22));
    if (width > 0 && height != 0) return std::make_shared<SizedBitmap>(width, height < 0 ? -height : height);
  }
  constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) {
    const auto width = static_cast<int>(BigEndian(bytes, 16));
    const auto height = static_cast<int>(BigEndian(bytes, 20));
    if (width > 0 && height > 0) return std::make_shared<SizedBitmap>(width, height);
  }
  return nullptr;
}

}  // namespace

int HeadlessBackend::RunModal(const DialogTemplate& dialog, DialogEvents& events) {
  {
    std::lock_guard lock(mLock);
    if (mRunning) return -1;  // one modal dialog at a time
    mWindows.clear();
    mTimerTable.clear();
    mQueue.clear();
    Window& window = mWindows[kDialogWindow];
    window.text = dialog.caption;
    const CRect size = MapDialogRect({0, 0, dialog.cx, dialog.cy});
    const int left = dialog.centred ? (kScreenWidth - size.Width()) / 2 : 0;
    const int top = dialog.centred ? (kScreenHeight - size.Height()) / 2 : 0;
    window.rect = {left, top, left + size.Width(), top + size.Height()};
    for (const ControlTemplate& control : dialog.controls) {
      Window& child = mWindows[control.id];
      child.kind = control.kind;
      child.text = control.text;
      child.visible = (control.style & kStyleVisible) != 0;
      child.enabled = (control.style & kStyleDisabled) == 0;
      child.rect = MapDialogRect({control.x, control.y, control.x + control.cx, control.y + control.cy});
    }
    mCloseEnabled = dialog.closeEnabled;
    mEvents = &events;
    mUiThread = std::this_thread::get_id();
    mRunning = true;
    mEnded = false;
    mEndCode = 0;
    mLastEndCode.reset();
  }
  mWake.notify_all();

  events.OnInitDialog();
  if (dialog.visible)
    ChangeDialogWindow(ZOrder::Unchanged,
                       {0, 0, 0, 0, kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder});

  std::unique_lock lock(mLock);
  while (!mEnded) {
    if (!mQueue.empty()) {
      std::function<void()> work = std::move(mQueue.front());
      mQueue.pop_front();
      lock.unlock();
      work();
      lock.lock();
      continue;
    }
    if (mTimerMode == Timers::RealTime && !mTimerTable.empty()) {
      auto next = mTimerTable.begin();
      for (auto it = mTimerTable.begin(); it != mTimerTable.end(); ++it)
        if (it->second.due < next->second.due) next = it;
      const auto now = std::chrono::steady_clock::now();
      if (next->second.due <= now) {
        next->second.due = now + std::chrono::milliseconds(next->second.interval);
        const std::uintptr_t id = next->first;
        lock.unlock();
        events.OnTimer(id);
        lock.lock();
      } else {
        mWake.wait_until(lock, next->second.due);
      }
      continue;
    }
    mWake.wait(lock);
  }
  mRunning = false;
  mEvents = nullptr;
  mUiThread = {};
  mWindows[kDialogWindow].visible = false;
  mTimerTable.clear();
  mQueue.clear();
  mLastEndCode = mEndCode;
  lock.unlock();
  mWake.notify_all();
  return *mLastEndCode;
}

void HeadlessBackend::EndModal(int code) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return;
    mEndCode = code;
    mEnded = true;
  }
  mWake.notify_all();
}

void HeadlessBackend::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return;
    mQueue.push_back(std::move(work));
  }
  mWake.notify_all();
}

void HeadlessBackend::PostClose() {
  Post([this] {
    if (mEvents) mEvents->OnClose();
  });
}

bool HeadlessBackend::SetTimer(std::uintptr_t id, unsigned milliseconds) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
    mTimerTable[id] = {milliseconds,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)};
  }
  mWake.notify_all();
  return true;
}

bool HeadlessBackend::KillTimer(std::uintptr_t id) {
  std::lock_guard lock(mLock);
  return mTimerTable.erase(id) > 0;
}

void HeadlessBackend::SetText(int control, std::u16string_view text) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.text = text;
}

std::u16string HeadlessBackend::GetText(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() ? it->second.text : std::u16string();
}

bool HeadlessBackend::Show(int control, int command) {
  bool wasVisible = false;
  {
    std::lock_guard lock(mLock);
    const auto it = mWindows.find(control);
    if (it == mWindows.end()) return false;
    wasVisible = it->second.visible;
    // Controls change at once, and so does hiding the dialog; showing it asks the dialog first.
    if (control != kDialogWindow || command == kSwHide) {
      it->second.visible = command != kSwHide;
      return wasVisible;
    }
  }
  SetPos(kDialogWindow, ZOrder::Unchanged, 0, 0, 0, 0,
         kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder);
  return wasVisible;
}

bool HeadlessBackend::IsVisible(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() && it->second.visible;
}

void HeadlessBackend::Enable(int control, bool enable) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.enabled = enable;
}

bool HeadlessBackend::IsEnabled(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() && it->second.enabled;
}

bool HeadlessBackend::GetRect(int control, CRect& rect) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  if (it == mWindows.end()) return false;
  rect = it->second.rect;
  return true;
}

bool HeadlessBackend::SetPos(int control, ZOrder order, int x, int y, int cx, int cy, unsigned flags) {
  if (control == kDialogWindow) {
    {
      std::lock_guard lock(mLock);
      if (!mRunning) return false;
    }
    const WindowPos pos{x, y, cx, cy, flags};
    if (OnUiThread())
      ChangeDialogWindow(order, pos);
    else
      Post([this, order, pos] { ChangeDialogWindow(order, pos); });
    return true;
  }
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  if (it == mWindows.end()) return false;
  Window& window = it->second;
  if (!(flags & kSwpNoMove)) window.rect = {x, y, x + window.rect.Width(), y + window.rect.Height()};
  if (!(flags & kSwpNoSize))
    window.rect.right = window.rect.left + cx, window.rect.bottom = window.rect.top + cy;
  if (flags & kSwpShowWindow) window.visible = true;
  if (flags & kSwpHideWindow) window.visible = false;
  return true;
}

void HeadlessBackend::ChangeDialogWindow(ZOrder, WindowPos pos) {
  if (mEvents) mEvents->OnWindowPosChanging(pos);
  std::lock_guard lock(mLock);
  Window& window = mWindows[kDialogWindow];
  if (!(pos.flags & kSwpNoMove))
    window.rect = {pos.x, pos.y, pos.x + window.rect.Width(), pos.y + window.rect.Height()};
  if (!(pos.flags & kSwpNoSize))
    window.rect.right = window.rect.left + pos.cx, window.rect.bottom = window.rect.top + pos.cy;
  if (pos.flags & kSwpShowWindow) window.visible = true;
  if (pos.flags & kSwpHideWindow) window.visible = false;
}

CRect HeadlessBackend::MapDialogRect(const CRect& units) const {
  return {units.left * kBaseUnitX / 4, units.top * kBaseUnitY / 8, units.right * kBaseUnitX / 4,
          units.bottom * kBaseUnitY / 8};
}

void HeadlessBackend::SetCheck(int control, int state) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.check = state;
}

int HeadlessBackend::GetCheck(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() ? it->second.check : 0;
}

void HeadlessBackend::SetProgressRange(int control, int lower, int upper) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end())
    it->second.progressLower = lower, it->second.progressUpper = upper;
}

void HeadlessBackend::SetProgressPos(int control, int position) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.progressPos = position;
}

void HeadlessBackend::SetBold(int control, bool bold) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.bold = bold;
}

void HeadlessBackend::SetIcon(int iconResource) {
  std::lock_guard lock(mLock);
  mIcon = iconResource;
}

void HeadlessBackend::SetFocus(int control) {
  std::lock_guard lock(mLock);
  mFocus = control;
}

void HeadlessBackend::EnableCloseRequest(bool enable) {
  std::lock_guard lock(mLock);
  mCloseEnabled = enable;
}

bool HeadlessBackend::GetClientRect(int control, CRect& rect) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  if (it == mWindows.end()) return false;
  rect = {0, 0, it->second.rect.Width(), it->second.rect.Height()};
  return true;
}

bool HeadlessBackend::CreateChild(int control, const CRect& rect, PaintHandler&) {
  std::lock_guard lock(mLock);
  if (!mRunning) return false;
  Window& child = mWindows[control];
  child = Window();
  child.visible = true;
  child.rect = rect;
  return true;
}

void HeadlessBackend::DestroyChild(int control) {
  std::lock_guard lock(mLock);
  mWindows.erase(control);
}

std::shared_ptr<const Bitmap> HeadlessBackend::LoadBitmapResource(int resource) {
  return PictureOfHeader(EmbeddedResource(resource));
}

std::shared_ptr<const Bitmap> HeadlessBackend::LoadBitmapFile(std::u16string_view path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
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

void HeadlessBackend::Subclass(int control, ControlEvents* events) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.controlEvents = events;
}

void HeadlessBackend::SetTextColour(int control, Colour colour) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.textColour = colour;
}

void HeadlessBackend::SetUnderline(int control, bool underline) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.underline = underline;
}

void HeadlessBackend::SetToolTip(int control, std::u16string_view text) {
  std::lock_guard lock(mLock);
  if (auto it = mWindows.find(control); it != mWindows.end()) it->second.toolTip = text;
}

CSize HeadlessBackend::GetTextExtent(int, std::u16string_view text) const {
  return {static_cast<int>(text.size()) * kBaseUnitX, kBaseUnitY};
}

Colour HeadlessBackend::TextColour(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() ? it->second.textColour : Colour();
}

std::u16string HeadlessBackend::ToolTip(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() ? it->second.toolTip : std::u16string();
}

int HeadlessBackend::ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                                unsigned type) {
  std::lock_guard lock(mLock);
  mMessageBoxes.push_back({owned, std::u16string(text), std::u16string(caption), type});
  if (!mAnswers.empty()) {
    const int answer = mAnswers.front();
    mAnswers.pop_front();
    return answer;
  }
  return (type & 0xF) == kMbYesNo ? kIdNo : kIdOk;
}

bool HeadlessBackend::WaitUntilRunning(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mLock);
  return mWake.wait_for(lock, timeout, [this] { return mRunning; });
}

bool HeadlessBackend::Drive(const std::function<bool()>& work) {
  if (OnUiThread()) return work();
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
    mQueue.push_back([done, work] { done->set_value(work()); });
  }
  mWake.notify_all();
  // A dialog that ends first drops the work, and with it the promise.
  if (result.wait_for(kDriveTimeout) != std::future_status::ready) return false;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;
  }
}

bool HeadlessBackend::Click(int control) {
  return Drive([this, control] {
    {
      std::lock_guard lock(mLock);
      const auto it = mWindows.find(control);
      if (it == mWindows.end() || !it->second.visible || !it->second.enabled) return false;
      // Automatic buttons change their own state before they report the click.
      if (it->second.kind == ControlKind::CheckBox) it->second.check = it->second.check ? 0 : 1;
      if (it->second.kind == ControlKind::RadioButton) {
        for (auto& [id, window] : mWindows)
          if (window.kind == ControlKind::RadioButton) window.check = id == control ? 1 : 0;
      }
    }
    if (mEvents) mEvents->OnCommand(control);
    return true;
  });
}

bool HeadlessBackend::FireTimer(std::uintptr_t id) {
  return Drive([this, id] {
    {
      std::lock_guard lock(mLock);
      if (!mTimerTable.count(id)) return false;
    }
    if (mEvents) mEvents->OnTimer(id);
    return true;
  });
}

bool HeadlessBackend::RequestClose() {
  return Drive([this] {
    {
      std::lock_guard lock(mLock);
      if (!mCloseEnabled) return false;
    }
    if (mEvents) mEvents->OnClose();
    return true;
  });
}

bool HeadlessBackend::PressKey(std::uintptr_t key) {
  return Drive([this, key] {
    if (!mEvents || mEvents->PreTranslateMessage({kWmKeyDown, key})) return true;
    if (key == kVkEscape) mEvents->OnCommand(kIdCancel);
    if (key == kVkReturn) mEvents->OnCommand(kIdOk);
    return true;
  });
}

bool HeadlessBackend::RunOnUi(const std::function<void()>& work) {
  return Drive([work] {
    work();
    return true;
  });
}

std::optional<int> HeadlessBackend::WaitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mLock);
  mWake.wait_for(lock, timeout, [this] { return mLastEndCode.has_value(); });
  return mLastEndCode;
}

int HeadlessBackend::ProgressPos(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() ? it->second.progressPos : 0;
}

bool HeadlessBackend::IsBold(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mWindows.find(control);
  return it != mWindows.end() && it->second.bold;
}

int HeadlessBackend::Focus() const {
  std::lock_guard lock(mLock);
  return mFocus;
}

bool HeadlessBackend::CloseRequestEnabled() const {
  std::lock_guard lock(mLock);
  return mCloseEnabled;
}

int HeadlessBackend::Icon() const {
  std::lock_guard lock(mLock);
  return mIcon;
}

std::optional<unsigned> HeadlessBackend::TimerInterval(std::uintptr_t id) const {
  std::lock_guard lock(mLock);
  const auto it = mTimerTable.find(id);
  if (it == mTimerTable.end()) return std::nullopt;
  return it->second.interval;
}

void HeadlessBackend::QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(mLock);
  mAnswers.push_back(answer);
}

std::vector<HeadlessBackend::MessageBoxRecord> HeadlessBackend::MessageBoxes() const {
  std::lock_guard lock(mLock);
  return mMessageBoxes;
}

}  // namespace freshen
