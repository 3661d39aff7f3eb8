// The window backend on Windows: the dialog as a real Win32 dialog, made from the module's dialog
// resource when the template's id names one, else from the template itself. Windows run only on the
// thread inside RunModal; other threads change the window mirror, which hands each change to that
// thread through a message to the dialog, and read the mirror. After the run they change the mirror only.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>

#include "framework/mirrored_backend.h"

namespace freshen {

// A device-independent picture of GDI; owns the bitmap.
class GdiBitmap : public Bitmap {
 public:
  GdiBitmap(HBITMAP bitmap, int width, int height) : mBitmap(bitmap), mWidth(width), mHeight(height) {}
  ~GdiBitmap() override { DeleteObject(mBitmap); }
  GdiBitmap(const GdiBitmap&) = delete;
  GdiBitmap& operator=(const GdiBitmap&) = delete;
  int Width() const override { return mWidth; }
  int Height() const override { return mHeight; }
  HBITMAP Handle() const { return mBitmap; }

 private:
  HBITMAP mBitmap;
  int mWidth;
  int mHeight;
};

class Win32Backend : public MirroredBackend {
 public:
  Win32Backend();
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  bool CanShowWindows() const override { return true; }
  int RunModal(const DialogTemplate& dialog, DialogEvents& events) override;
  CRect MapDialogRect(const CRect& units) const override;
  void Invalidate(int control) override;
  std::shared_ptr<const Bitmap> LoadBitmapResource(int resource) override;
  std::shared_ptr<const Bitmap> LoadBitmapFile(std::u16string_view path) override;
  Colour GetSysColour(SysColour which) const override;
  CSize GetTextExtent(int control, std::u16string_view text) const override;
  void MessageBeep(unsigned type) override;
  void Subclass(int control, ControlEvents* events) override;
  // False when the system has no hand cursor.
  bool SetHandCursor(int control) override;
  int ShellOpen(std::u16string_view address) override;

  // The dialog font's base units: average character width and height in pixels.
  int BaseUnitX() const { return mBaseUnitX; }
  int BaseUnitY() const { return mBaseUnitY; }
  // On the UI thread during the run: the dialog window and its controls.
  HWND Window() const { return mWindow; }
  HWND Control(int control) const;
  HWND ToolTipWindow() const { return mToolTip; }
  HWND OpenMessageBox() const { return mMessageBox; }

 private:
  void DrainQueue();

  void TimerChanged(std::uintptr_t id) override;
  void WakeUiThread() override;
  void ChangeDialogWindow(ZOrder order, WindowPos pos) override;
  bool DeliverClick(int control) override;
  bool DeliverClose() override;
  bool DeliverKey(std::uintptr_t key) override;

  // The message loop's handling of one message: the dialog's own look first, then the dialog manager.
  void HandleMessage(MSG& msg);
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ReadChecks();

  // Building and updating the windows (UI thread; the lock is never held while they run).
  HWND CreateDialogWindow(const DialogTemplate& dialog);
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
  // The subclassed control asks the mirror for its cursor.
  void HandCursorChanged(int) override {}
  void CreateChildWindow(int control) override;
  void ChildDestroyed(int control) override;
  void DestroyChildWindow(int control);
  void SubclassControl(HWND control);
  static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self);
  static LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A queued answer (QueueMessageBoxAnswer) answers the box as soon as it shows.
  int RunMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                    unsigned type) override;
  // The dialog font or a bold or underlined variant of it; any thread.
  HFONT FontOf(bool bold, bool underline) const;

  HFONT mFont = nullptr;  // the dialog font, 8 pt "MS Shell Dlg"
  mutable std::mutex mFontLock;
  mutable std::map<int, HFONT> mStyledFonts;  // under mFontLock: its variants, by style
  int mBaseUnitX = 6;
  int mBaseUnitY = 13;
  HWND mPostTarget = nullptr;  // under the mirror's lock: where wake messages go during the run

  // UI thread only.
  HWND mWindow = nullptr;
  HWND mToolTip = nullptr;
  HWND mMessageBox = nullptr;
  HICON mIcon = nullptr;
  bool mSettingState = false;  // programmatic changes: no click reported
  bool mApplyingPos = false;   // a position change the dialog has already seen
  std::map<int, HWND> mChildren;
};

}  // namespace freshen
