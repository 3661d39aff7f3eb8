// The window backend on the desktop: the dialog as a GTK 3 window laid out from its template. GTK runs
// only on the thread inside RunModal; other threads change the window mirror, which hands each change
// to that thread, and read the mirror. After the run they change the mirror only.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "framework/mirrored_backend.h"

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

class GtkBackend : public MirroredBackend {
 public:
  // GTK is initialised (gtk_init_check) before.
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  bool CanShowWindows() const override { return true; }
  int RunModal(const DialogTemplate& dialog, DialogEvents& events) override;
  CRect MapDialogRect(const CRect& units) const override;
  // The toolkit's radio group ticks one button at most.
  void SetCheck(int control, int state) override;
  void Invalidate(int control) override;
  std::shared_ptr<const Bitmap> LoadBitmapResource(int resource) override;
  std::shared_ptr<const Bitmap> LoadBitmapFile(std::u16string_view path) override;
  Colour GetSysColour(SysColour which) const override;
  CSize GetTextExtent(int control, std::u16string_view text) const override;
  void MessageBeep(unsigned type) override;
  int ShellOpen(std::u16string_view address) override;

  // The dialog font's base units: average character width and height in pixels.
  int BaseUnitX() const { return mBaseUnitX; }
  int BaseUnitY() const { return mBaseUnitY; }

  // On the UI thread during the run: the widgets. A static's widget is the box that takes its input;
  // its text is the label inside.
  GtkWidget* Window() const { return mWindow; }
  GtkWidget* Widget(int control) const;
  GtkWidget* Label(int control) const;
  GtkWidget* CloseButton() const { return mCloseButton; }
  GtkWidget* OpenMessageBox() const { return mMessageBox; }

 private:
  struct Widgets {
    GtkWidget* widget = nullptr;  // placed in the client area
    GtkWidget* label = nullptr;   // statics and group boxes: the text's label
  };

  void DrainQueue();
  static gboolean OnWake(gpointer self);

  void TimerChanged(std::uintptr_t id) override;
  void WakeUiThread() override;
  void ChangeDialogWindow(ZOrder order, WindowPos pos) override;
  bool DeliverClick(int control) override;
  bool DeliverClose() override;
  bool DeliverKey(std::uintptr_t key) override;

  // Building and updating the widgets (UI thread; the lock is never held while GTK runs).
  void BuildWindow(const DialogTemplate& dialog);
  void CreateControl(int id, const ControlTemplate& control);
  void CreateChildWindow(int control) override;
  void ChildDestroyed(int control) override;
  void ApplyText(int control) override;
  void ApplyVisible(int control) override;
  void ApplyEnabled(int control) override;
  void ApplyCheck(int control) override;
  void ApplyProgress(int control) override;
  void ApplyLabelStyle(int control) override;
  void ApplyRect(int control) override;
  void ApplyToolTip(int control) override;
  void ApplyIcon() override;
  void ApplyFocus(int control) override;
  void ApplyCloseRequest() override;
  void HandCursorChanged(int control) override;
  void DestroyWindow();
  Widgets WidgetsOf(int control) const;
  int ControlOfWidget(GtkWidget* widget) const;
  void SyncTimer(std::uintptr_t id);
  // A queued answer (QueueMessageBoxAnswer) answers the box as soon as it shows.
  int RunMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                    unsigned type) override;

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

  // Under the mirror's lock.
  std::map<int, Widgets> mWidgets;
  guint mWakeSource = 0;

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
