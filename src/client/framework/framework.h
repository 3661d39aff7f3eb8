// The small application framework the client's classes derive from: windows and controls of one
// dialog, the modal dialog with its handlers, message boxes. Everything goes through the process's
// WindowBackend.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialog_template.h"
#include "platform/window_backend.h"
#include "platform/window_types.h"

namespace freshen {

// The process's backend: set once at start-up (or by a test) before any window exists; the headless
// one until then.
WindowBackend& CurrentWindowBackend();
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);

// A window of the running dialog: the dialog itself (id 0) or one of its controls.
class CWnd {
 public:
  explicit CWnd(int controlId = kDialogWindow) : mId(controlId) {}
  virtual ~CWnd() = default;

  int GetDlgCtrlID() const { return mId; }
  virtual void SetWndText(std::u16string_view text);
  std::u16string GetWndText() const;
  bool ShowWindow(int command);  // returns whether it was visible before
  bool IsWindowVisible() const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  bool GetWindowRect(CRect& rect) const;
  bool SetWindowPos(ZOrder order, int x, int y, int cx, int cy, unsigned flags);
  bool GetClientRect(CRect& rect) const;
  void Invalidate();
  void SetBold(bool bold);

 protected:
  int mId;
};

class CButton : public CWnd {
 public:
  using CWnd::CWnd;
  void SetCheck(int state);
  int GetCheck() const;
};

class CProgressCtrl : public CWnd {
 public:
  using CWnd::CWnd;
  void SetRange32(int lower, int upper);
  void SetPos(int position);
};

// A modal dialog built from a template. Handlers run on the UI thread; EndDialog, the window
// operations and PostClose may be called from any thread.
class CDialog : public CWnd, protected DialogEvents {
 public:
  explicit CDialog(DialogTemplate dialogTemplate) : mTemplate(std::move(dialogTemplate)) {}

  // Runs the dialog until it ends; returns the end code, -1 when it could not be created.
  virtual std::intptr_t DoModal();
  void EndDialog(int code);
  // True once EndDialog was called during the current run.
  bool EndRequested() const { return mEndRequested; }
  std::uintptr_t SetTimer(std::uintptr_t id, unsigned milliseconds);
  bool KillTimer(std::uintptr_t id);
  void PostClose();
  // Runs the work on the UI thread during this run; dropped once the run has ended.
  void PostWork(std::function<void()> work);
  void SetIcon(int iconResource);
  const DialogTemplate& Template() const { return mTemplate; }

 protected:
  // Binds the controls to their objects (DoDataExchange), then lets the framework set the focus.
  bool OnInitDialog() override {
    DoDataExchange();
    return true;
  }
  virtual void DoDataExchange() {}
  void OnTimer(std::uintptr_t) override {}
  void OnClose() override { EndDialog(kIdCancel); }
  void OnCommand(int controlId) override;
  void OnWindowPosChanging(WindowPos&) override {}
  // Default keyboard handling: Escape cancels, Return presses OK.
  bool PreTranslateMessage(const Msg&) override { return false; }
  virtual void OnOK() { EndDialog(kIdOk); }
  virtual void OnCancel() { EndDialog(kIdCancel); }

 private:
  DialogTemplate mTemplate;
  std::atomic<bool> mEndRequested{false};
};

// A message box of the process's backend; `owner` is the running dialog or null.
int ShowMessageBox(const CWnd* owner, std::u16string_view text, std::u16string_view caption, unsigned type);

}  // namespace freshen
