// The window backend on the desktop: the dialog as a GTK 3 window laid out from its template. GTK runs
// only on the thread inside RunModal; other threads change a mirror of the windows' state under a lock
// and hand the change to that thread, and read the mirror. After the run they change the mirror only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/window_backend.h"

namespace freshen {

// A picture of the toolkit; holds one reference to the pixbuf.
class PixbufBitmap : public Bitmap {
 public:
  explicit PixbufBitmap(GdkPixbuf* pixbuf) : mPixbuf(pixbuf) {}
  ~PixbufBitmap() override { g_object_unref(mPixbuf); }
  PixbufBitmap(const PixbufBitmap&) = delete;
  PixbufBitmap& operator=(const PixbufBitmap&) = delete;
  int Width() const override { return gdk_pixbuf_get_width(mPixbuf); }
  int Height() const override { return gdk_pixbuf_get_height(mPixbuf); }
  GdkPixbuf* Pixbuf() const { return mPixbuf; }

 private:
  GdkPixbuf* mPixbuf;
};

class GtkBackend : public WindowBackend {
 public:
  // GTK is initialised (gtk_init_check) before.
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  bool CanShowWindows() const override { return true; }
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
  void Invalidate(int control) override;
  std::shared_ptr<const Bitmap> LoadBitmapResource(int resource) override;
  std::shared_ptr<const Bitmap> LoadBitmapFile(std::u16string_view path) override;
  Colour GetSysColour(SysColour which) const override;
  void Subclass(int control, ControlEvents* events) override;
  void SetTextColour(int control, Colour colour) override;
  void SetUnderline(int control, bool underline) override;
  void SetToolTip(int control, std::u16string_view text) override;
  bool SetHandCursor(int control) override;
  CSize GetTextExtent(int control, std::u16string_view text) const override;
  void MessageBeep(unsigned type) override;
  int ShellOpen(std::u16string_view address) override;
  int ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption, unsigned type) override;

  // The dialog font's base units: average character width and height in pixels.
  int BaseUnitX() const { return mBaseUnitX; }
  int BaseUnitY() const { return mBaseUnitY; }

  // For tests, from any thread: wait for the run, run work on the UI thread (waiting for it, or not),
  // wait for the end code. RunOnUi returns false when the dialog ended first or the wait timed out.
  bool WaitUntilRunning(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool RunOnUi(const std::function<void()>& work,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  std::optional<int> WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The timer's tick now, as if it were due; false when no such timer is set.
  bool FireTimer(std::uintptr_t id);
  bool TimerSet(std::uintptr_t id) const;
  // On the UI thread during the run: the widgets. A static's widget is the box that takes its input;
  // its text is the label inside.
  GtkWidget* Window() const { return mWindow; }
  GtkWidget* Widget(int control) const;
  GtkWidget* Label(int control) const;
  GtkWidget* CloseButton() const { return mCloseButton; }
  GtkWidget* OpenMessageBox() const { return mMessageBox; }

 private:
  struct Control {
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;
    std::u16string text;
    bool visible = false;
    bool enabled = true;
    bool bold = false;
    bool underline = false;
    std::optional<Colour> colour;
    std::u16string toolTip;
    bool handCursor = false;
    int check = 0;
    int progressLower = 0, progressUpper = 100, progressPos = 0;
    CRect rect;
    ControlEvents* events = nullptr;
    PaintHandler* painter = nullptr;
    GtkWidget* widget = nullptr;  // placed in the client area
    GtkWidget* label = nullptr;   // statics and group boxes: the text's label
  };

  bool OnUiThread() const;
  // Runs the work now on the UI thread, later when called elsewhere during the run, else never.
  void OnUi(std::function<void()> work);
  void Enqueue(std::function<void()> work);
  void DrainQueue();
  static gboolean OnWake(gpointer self);

  // Building and updating the widgets (UI thread; the lock is never held while GTK runs).
  void BuildWindow(const DialogTemplate& dialog);
  void CreateControl(int id, const ControlTemplate& control);
  void ApplyText(int control);
  void ApplyVisible(int control);
  void ApplyEnabled(int control);
  void ApplyCheck(int control);
  void ApplyProgress(int control);
  void ApplyLabelStyle(int control);
  void ApplyRect(int control);
  void ApplyToolTip(int control);
  void ChangeDialogWindow(ZOrder order, WindowPos pos);
  void DestroyWindow();
  std::optional<Control> Copy(int control) const;
  int ControlOfWidget(GtkWidget* widget) const;
  void StartTimer(std::uintptr_t id, unsigned milliseconds);
  void StopTimer(std::uintptr_t id);
  int RunMessageBox(bool owned, const std::string& text, const std::string& caption, unsigned type);

  // Signal handlers.
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void OnClicked(GtkButton* button, gpointer self);
  static gboolean OnLinkCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnLinkButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnLinkFocus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static void OnLinkRealize(GtkWidget* widget, gpointer self);
  static gboolean OnChildDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnTimer(gpointer data);

  PangoFontDescription* mFont = nullptr;      // the desktop's UI font
  PangoFontDescription* mBoldFont = nullptr;  // its bold variant
  int mBaseUnitX = 6;
  int mBaseUnitY = 13;
  GtkCssProvider* mCss = nullptr;

  const std::thread::id mHomeThread = std::this_thread::get_id();  // the thread that made the backend
  mutable std::mutex mLock;
  std::condition_variable mWake;
  std::map<int, Control> mControls;  // the mirror; kDialogWindow is the dialog itself
  std::map<std::uintptr_t, unsigned> mTimers;
  std::deque<std::function<void()>> mQueue;
  guint mWakeSource = 0;
  DialogEvents* mEvents = nullptr;
  std::thread::id mUiThread;
  bool mRunning = false;
  bool mEnded = false;
  int mEndCode = 0;
  std::optional<int> mLastEndCode;
  bool mCloseEnabled = true;
  CSize mClientSize;
  int mIcon = 0;

  // UI thread only.
  GMainLoop* mLoop = nullptr;
  GtkWidget* mWindow = nullptr;
  GtkWidget* mClient = nullptr;
  GtkWidget* mHeaderBar = nullptr;
  GtkWidget* mCloseButton = nullptr;
  GtkWidget* mRadioNone = nullptr;  // the hidden member of the radio group that is ticked while none is
  GtkWidget* mMessageBox = nullptr;
  bool mSettingState = false;  // programmatic changes: no click reported
  std::map<std::uintptr_t, guint> mTimerSources;
};

}  // namespace freshen
