#include "linux/gtk_backend.h"

#include <cmath>

#include "linux/desktop_module.h"
#include "text/convert.h"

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

// Each wake is a source of its own, so work posted while earlier work waits in a nested loop still
// runs.
void GtkBackend::WakeUiThread() {
  if (mWakeSource == 0) mWakeSource = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkBackend::OnWake, this, nullptr);
}

gboolean GtkBackend::OnWake(gpointer self) {
  static_cast<GtkBackend*>(self)->DrainQueue();
  return G_SOURCE_REMOVE;
}

void GtkBackend::DrainQueue() {
  std::unique_lock lock(mLock);
  mWakeSource = 0;
  MirroredBackend::DrainQueue(lock);
  // The loop is left from inside itself, so an end requested before it started is not lost.
  if (mEnded && mLoop) g_main_loop_quit(mLoop);
}

int GtkBackend::RunModal(const DialogTemplate& dialog, DialogEvents& events) {
  // The UI thread owns the main context for the whole run, so no other thread ever runs its sources.
  if (!g_main_context_acquire(nullptr)) return -1;
  if (!BeginRun(dialog, events)) {
    g_main_context_release(nullptr);
    return -1;
  }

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

  StopRun();
  {
    std::lock_guard lock(mLock);
    if (mWakeSource != 0) g_source_remove(mWakeSource);
    mWakeSource = 0;
    if (mLoop) g_main_loop_unref(mLoop);
    mLoop = nullptr;
  }
  for (const auto& [id, source] : mTimerSources) g_source_remove(source);
  mTimerSources.clear();
  DestroyWindow();
  g_main_context_release(nullptr);
  return ReportEnd();
}

void GtkBackend::TimerChanged(std::uintptr_t id) {
  OnUi([this, id] { SyncTimer(id); });
}

// The timer's source as the mirror has it: started anew when set, removed when killed.
void GtkBackend::SyncTimer(std::uintptr_t id) {
  if (auto it = mTimerSources.find(id); it != mTimerSources.end()) {
    g_source_remove(it->second);
    mTimerSources.erase(it);
  }
  const std::optional<unsigned> interval = TimerInterval(id);
  if (!interval) return;
  mTimerSources[id] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, *interval, &GtkBackend::OnTimer, new TimerData{this, id},
                         [](gpointer data) { delete static_cast<TimerData*>(data); });
}

gboolean GtkBackend::OnTimer(gpointer data) {
  const auto* timer = static_cast<TimerData*>(data);
  GtkBackend* self = timer->backend;
  const std::uintptr_t id = timer->id;
  // The handler may kill or re-set this very timer; the data is not touched after it.
  if (DialogEvents* events = self->Events()) events->OnTimer(id);
  return G_SOURCE_CONTINUE;
}

CRect GtkBackend::MapDialogRect(const CRect& units) const {
  return {MulDiv(units.left, mBaseUnitX, 4), MulDiv(units.top, mBaseUnitY, 8),
          MulDiv(units.right, mBaseUnitX, 4), MulDiv(units.bottom, mBaseUnitY, 8)};
}

void GtkBackend::SetCheck(int control, int state) {
  {
    std::lock_guard lock(mLock);
    const auto it = mWindows.find(control);
    if (it != mWindows.end() && it->second.kind == ControlKind::RadioButton && state) {
      for (auto& [id, window] : mWindows)
        if (window.kind == ControlKind::RadioButton) window.check = 0;
    }
  }
  WindowMirror::SetCheck(control, state);
}

void GtkBackend::HandCursorChanged(int control) {
  OnUi([this, control] {
    if (GtkWidget* widget = Widget(control); widget && gtk_widget_get_realized(widget))
      OnLinkRealize(widget, this);
  });
}

void GtkBackend::ApplyCloseRequest() {
  if (mCloseButton) gtk_widget_set_sensitive(mCloseButton, CloseRequestEnabled());
}

void GtkBackend::Invalidate(int control) {
  OnUi([this, control] {
    if (GtkWidget* widget = Widget(control)) gtk_widget_queue_draw(widget);
  });
}

void GtkBackend::MessageBeep(unsigned) {
  OnUi([] { gdk_display_beep(gdk_display_get_default()); });
}

namespace {

// Opens the display the first time; true while it is open, for the rest of the process.
bool OpenDisplay() {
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

}  // namespace
}  // namespace freshen

freshen::WindowBackend* freshen_create_desktop_backend() {
  if (!freshen::OpenDisplay()) return nullptr;
  return new freshen::GtkBackend();
}
