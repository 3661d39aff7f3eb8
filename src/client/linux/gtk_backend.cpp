#include "linux/gtk_backend.h"

#include <cmath>
#include <future>

#include "platform/window_backend.h"
#include "text/convert.h"

#if defined(__SANITIZE_ADDRESS__)
// The toolkit's libraries keep their caches (fonts, types, themes) until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libglib-2\n"
         "leak:libgobject-2\nleak:libgio-2\nleak:libgdk-3\nleak:libgtk-3\nleak:libgdk_pixbuf\n"
         "leak:librsvg\nleak:libX11\nleak:libatk\n";
}
#endif

namespace freshen {
namespace {

constexpr char kMeasureText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Windows' MulDiv: the product divided, rounded to the nearest integer.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

struct TimerData {
  GtkBackend* backend;
  std::uintptr_t id;
};

}  // namespace

GtkBackend::GtkBackend() {
  gchar* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-font-name", &name, nullptr);
  mFont = pango_font_description_from_string(name && *name ? name : "Sans 10");
  g_free(name);
  mBoldFont = pango_font_description_copy(mFont);
  pango_font_description_set_weight(mBoldFont, PANGO_WEIGHT_BOLD);

  // The base units as Windows takes them: the average width of the Latin letters, rounded, and the
  // font's height.
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, mFont);
  pango_layout_set_text(layout, kMeasureText, -1);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  mBaseUnitX = std::max(1, (logical.width / 26 + 1) / 2);
  mBaseUnitY = std::max(1, logical.height);
  g_object_unref(layout);
  g_object_unref(context);
}

GtkBackend::~GtkBackend() {
  pango_font_description_free(mFont);
  pango_font_description_free(mBoldFont);
  if (mCss) g_object_unref(mCss);
}

bool GtkBackend::OnUiThread() const {
  std::lock_guard lock(mLock);
  return mRunning && std::this_thread::get_id() == mUiThread;
}

void GtkBackend::OnUi(std::function<void()> work) {
  if (OnUiThread()) {
    work();
    return;
  }
  Enqueue(std::move(work));
}

void GtkBackend::Enqueue(std::function<void()> work) {
  std::lock_guard lock(mLock);
  if (!mRunning) return;
  mQueue.push_back(std::move(work));
  // Each wake is a source of its own, so work posted while earlier work waits in a nested loop still
  // runs.
  if (mWakeSource == 0) mWakeSource = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkBackend::OnWake, this, nullptr);
}

gboolean GtkBackend::OnWake(gpointer self) {
  static_cast<GtkBackend*>(self)->DrainQueue();
  return G_SOURCE_REMOVE;
}

void GtkBackend::DrainQueue() {
  std::unique_lock lock(mLock);
  mWakeSource = 0;
  while (!mQueue.empty()) {
    std::function<void()> work = std::move(mQueue.front());
    mQueue.pop_front();
    // Work that waits in a nested loop (a message box) must not hold up the work behind it.
    if (!mQueue.empty() && mWakeSource == 0)
      mWakeSource = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkBackend::OnWake, this, nullptr);
    lock.unlock();
    work();
    lock.lock();
  }
  if (mEnded && mLoop) g_main_loop_quit(mLoop);
}

int GtkBackend::RunModal(const DialogTemplate& dialog, DialogEvents& events) {
  {
    std::lock_guard lock(mLock);
    if (mRunning) return -1;  // one modal dialog at a time
  }
  // The UI thread owns the main context for the whole run, so no other thread ever runs its sources.
  if (!g_main_context_acquire(nullptr)) return -1;
  {
    std::lock_guard lock(mLock);
    mControls.clear();
    mTimers.clear();
    mQueue.clear();
    mEvents = &events;
    mUiThread = std::this_thread::get_id();
    mRunning = true;
    mEnded = false;
    mEndCode = 0;
    mLastEndCode.reset();
    mCloseEnabled = dialog.closeEnabled;
  }
  mWake.notify_all();

  BuildWindow(dialog);
  events.OnInitDialog();
  if (dialog.visible)
    ChangeDialogWindow(ZOrder::Unchanged,
                       {0, 0, 0, 0, kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder});
  {
    std::lock_guard lock(mLock);
    if (!mEnded) mLoop = g_main_loop_new(nullptr, FALSE);
  }
  if (mLoop) g_main_loop_run(mLoop);

  {
    std::lock_guard lock(mLock);
    mRunning = false;
    mEvents = nullptr;
    mUiThread = {};
    mQueue.clear();
    mTimers.clear();
    if (mWakeSource != 0) g_source_remove(mWakeSource);
    mWakeSource = 0;
    if (mLoop) g_main_loop_unref(mLoop);
    mLoop = nullptr;
    mControls[kDialogWindow].visible = false;
  }
  for (const auto& [id, source] : mTimerSources) g_source_remove(source);
  mTimerSources.clear();
  DestroyWindow();
  g_main_context_release(nullptr);
  int code = 0;
  {
    std::lock_guard lock(mLock);
    mLastEndCode = mEndCode;
    code = mEndCode;
  }
  mWake.notify_all();
  return code;
}

void GtkBackend::EndModal(int code) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return;
    mEndCode = code;
    mEnded = true;
  }
  // The loop is left from inside itself, so an end requested before it started is not lost.
  Enqueue([] {});
}

void GtkBackend::Post(std::function<void()> work) { Enqueue(std::move(work)); }

void GtkBackend::PostClose() {
  Enqueue([this] {
    DialogEvents* events = nullptr;
    {
      std::lock_guard lock(mLock);
      events = mEvents;
    }
    if (events) events->OnClose();
  });
}

bool GtkBackend::SetTimer(std::uintptr_t id, unsigned milliseconds) {
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
    mTimers[id] = milliseconds;
  }
  OnUi([this, id, milliseconds] { StartTimer(id, milliseconds); });
  return true;
}

bool GtkBackend::KillTimer(std::uintptr_t id) {
  {
    std::lock_guard lock(mLock);
    if (mTimers.erase(id) == 0) return false;
  }
  OnUi([this, id] { StopTimer(id); });
  return true;
}

void GtkBackend::StartTimer(std::uintptr_t id, unsigned milliseconds) {
  StopTimer(id);
  {
    std::lock_guard lock(mLock);
    if (!mTimers.count(id)) return;  // killed meanwhile
  }
  mTimerSources[id] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &GtkBackend::OnTimer, new TimerData{this, id},
                         [](gpointer data) { delete static_cast<TimerData*>(data); });
}

void GtkBackend::StopTimer(std::uintptr_t id) {
  if (auto it = mTimerSources.find(id); it != mTimerSources.end()) {
    g_source_remove(it->second);
    mTimerSources.erase(it);
  }
}

gboolean GtkBackend::OnTimer(gpointer data) {
  const auto* timer = static_cast<TimerData*>(data);
  GtkBackend* self = timer->backend;
  const std::uintptr_t id = timer->id;
  DialogEvents* events = nullptr;
  {
    std::lock_guard lock(self->mLock);
    events = self->mEvents;
  }
  // The handler may kill or re-set this very timer; the data is not touched after it.
  if (events) events->OnTimer(id);
  return G_SOURCE_CONTINUE;
}

std::u16string GtkBackend::GetText(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mControls.find(control);
  return it != mControls.end() ? it->second.text : std::u16string();
}

bool GtkBackend::IsVisible(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mControls.find(control);
  return it != mControls.end() && it->second.visible;
}

bool GtkBackend::IsEnabled(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mControls.find(control);
  return it != mControls.end() && it->second.enabled;
}

bool GtkBackend::GetRect(int control, CRect& rect) const {
  std::lock_guard lock(mLock);
  const auto it = mControls.find(control);
  if (it == mControls.end()) return false;
  rect = it->second.rect;
  return true;
}

bool GtkBackend::GetClientRect(int control, CRect& rect) const {
  std::lock_guard lock(mLock);
  const auto it = mControls.find(control);
  if (it == mControls.end()) return false;
  if (control == kDialogWindow)
    rect = {0, 0, mClientSize.cx, mClientSize.cy};
  else
    rect = {0, 0, it->second.rect.Width(), it->second.rect.Height()};
  return true;
}

int GtkBackend::GetCheck(int control) const {
  std::lock_guard lock(mLock);
  const auto it = mControls.find(control);
  return it != mControls.end() ? it->second.check : 0;
}

CRect GtkBackend::MapDialogRect(const CRect& units) const {
  return {MulDiv(units.left, mBaseUnitX, 4), MulDiv(units.top, mBaseUnitY, 8),
          MulDiv(units.right, mBaseUnitX, 4), MulDiv(units.bottom, mBaseUnitY, 8)};
}

void GtkBackend::SetText(int control, std::u16string_view text) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.text = text;
  }
  OnUi([this, control] { ApplyText(control); });
}

bool GtkBackend::Show(int control, int command) {
  bool wasVisible = false;
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return false;
    wasVisible = it->second.visible;
    if (control != kDialogWindow) it->second.visible = command != kSwHide;
  }
  if (control == kDialogWindow) {
    SetPos(kDialogWindow, ZOrder::Unchanged, 0, 0, 0, 0,
           (command == kSwHide ? kSwpHideWindow : kSwpShowWindow) | kSwpNoMove | kSwpNoSize | kSwpNoZOrder);
    return wasVisible;
  }
  OnUi([this, control] { ApplyVisible(control); });
  return wasVisible;
}

void GtkBackend::Enable(int control, bool enable) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.enabled = enable;
  }
  OnUi([this, control] { ApplyEnabled(control); });
}

bool GtkBackend::SetPos(int control, ZOrder order, int x, int y, int cx, int cy, unsigned flags) {
  if (control == kDialogWindow) {
    {
      std::lock_guard lock(mLock);
      if (!mRunning) return false;
    }
    const WindowPos pos{x, y, cx, cy, flags};
    OnUi([this, order, pos] { ChangeDialogWindow(order, pos); });
    return true;
  }
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return false;
    Control& c = it->second;
    if (!(flags & kSwpNoMove)) c.rect = {x, y, x + c.rect.Width(), y + c.rect.Height()};
    if (!(flags & kSwpNoSize)) c.rect.right = c.rect.left + cx, c.rect.bottom = c.rect.top + cy;
    if (flags & kSwpShowWindow) c.visible = true;
    if (flags & kSwpHideWindow) c.visible = false;
  }
  OnUi([this, control] {
    ApplyRect(control);
    ApplyVisible(control);
  });
  return true;
}

void GtkBackend::SetCheck(int control, int state) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    if (it->second.kind == ControlKind::RadioButton && state) {
      for (auto& [id, c] : mControls)
        if (c.kind == ControlKind::RadioButton) c.check = 0;
    }
    it->second.check = state;
  }
  OnUi([this, control] { ApplyCheck(control); });
}

void GtkBackend::SetProgressRange(int control, int lower, int upper) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.progressLower = lower;
    it->second.progressUpper = upper;
  }
  OnUi([this, control] { ApplyProgress(control); });
}

void GtkBackend::SetProgressPos(int control, int position) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.progressPos = position;
  }
  OnUi([this, control] { ApplyProgress(control); });
}

void GtkBackend::SetBold(int control, bool bold) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.bold = bold;
  }
  OnUi([this, control] { ApplyLabelStyle(control); });
}

void GtkBackend::SetTextColour(int control, Colour colour) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.colour = colour;
  }
  OnUi([this, control] { ApplyLabelStyle(control); });
}

void GtkBackend::SetUnderline(int control, bool underline) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.underline = underline;
  }
  OnUi([this, control] { ApplyLabelStyle(control); });
}

void GtkBackend::SetToolTip(int control, std::u16string_view text) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return;
    it->second.toolTip = text;
  }
  OnUi([this, control] { ApplyToolTip(control); });
}

bool GtkBackend::SetHandCursor(int control) {
  {
    std::lock_guard lock(mLock);
    const auto it = mControls.find(control);
    if (it == mControls.end()) return false;
    it->second.handCursor = true;
  }
  OnUi([this, control] {
    if (GtkWidget* widget = Widget(control); widget && gtk_widget_get_realized(widget))
      OnLinkRealize(widget, this);
  });
  return true;
}

void GtkBackend::Subclass(int control, ControlEvents* events) {
  std::lock_guard lock(mLock);
  if (auto it = mControls.find(control); it != mControls.end()) it->second.events = events;
}

void GtkBackend::EnableCloseRequest(bool enable) {
  {
    std::lock_guard lock(mLock);
    mCloseEnabled = enable;
  }
  OnUi([this, enable] {
    if (mCloseButton) gtk_widget_set_sensitive(mCloseButton, enable);
  });
}

void GtkBackend::SetFocus(int control) {
  OnUi([this, control] {
    // A hidden control takes no focus here: the toolkit would send keys to a widget without a window.
    if (GtkWidget* widget = Widget(control); widget && gtk_widget_get_visible(widget))
      gtk_widget_grab_focus(widget);
  });
}

void GtkBackend::Invalidate(int control) {
  OnUi([this, control] {
    if (GtkWidget* widget = Widget(control)) gtk_widget_queue_draw(widget);
  });
}

void GtkBackend::MessageBeep(unsigned) {
  OnUi([] { gdk_display_beep(gdk_display_get_default()); });
}

bool GtkBackend::WaitUntilRunning(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mLock);
  return mWake.wait_for(lock, timeout, [this] { return mRunning; });
}

bool GtkBackend::RunOnUi(const std::function<void()>& work, std::chrono::milliseconds timeout) {
  if (OnUiThread()) {
    work();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> result = done->get_future();
  {
    std::lock_guard lock(mLock);
    if (!mRunning) return false;
  }
  Enqueue([done, work] {
    work();
    done->set_value();
  });
  // A dialog that ends first drops the work, and with it the promise.
  if (result.wait_for(timeout) != std::future_status::ready) return false;
  try {
    result.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

bool GtkBackend::FireTimer(std::uintptr_t id) {
  auto fired = std::make_shared<bool>(false);
  const bool ran = RunOnUi([this, id, fired] {
    DialogEvents* events = nullptr;
    {
      std::lock_guard lock(mLock);
      if (!mTimers.count(id)) return;
      events = mEvents;
    }
    if (events) events->OnTimer(id);
    *fired = true;
  });
  return ran && *fired;
}

bool GtkBackend::TimerSet(std::uintptr_t id) const {
  std::lock_guard lock(mLock);
  return mTimers.count(id) > 0;
}

std::optional<int> GtkBackend::WaitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mLock);
  mWake.wait_for(lock, timeout, [this] { return mLastEndCode.has_value(); });
  return mLastEndCode;
}

bool DisplayAvailable() {
  static std::mutex lock;
  static bool opened = false;
  std::lock_guard guard(lock);
  if (!opened) {
    // The client's text conversions assume the "C" locale; the toolkit must not change it.
    gtk_disable_setlocale();
    opened = gtk_init_check(nullptr, nullptr);
  }
  return opened;
}

std::unique_ptr<WindowBackend> CreateDesktopBackend() {
  if (!DisplayAvailable()) return nullptr;
  return std::make_unique<GtkBackend>();
}

}  // namespace freshen
