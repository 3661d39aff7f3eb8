/*
 * Forwards each window, control and dialog operation to the current backend, passing the control
 * id as the only identity. The objects cache no text, state or position, so two objects with the
 * same id show the same window. The dialog adds just its template and the flag that records an end
 * request.
 */
#include "framework/framework.h"

#include <utility>

namespace freshen {

void CWnd::SetWndText(std::u16string_view text) { CurrentWindowBackend().SetText(mId, text); }
std::u16string CWnd::GetWndText() const { return CurrentWindowBackend().GetText(mId); }
bool CWnd::ShowWindow(int command) { return CurrentWindowBackend().Show(mId, command); }
bool CWnd::IsWindowVisible() const { return CurrentWindowBackend().IsVisible(mId); }
void CWnd::EnableWindow(bool enable) { CurrentWindowBackend().Enable(mId, enable); }
bool CWnd::IsWindowEnabled() const { return CurrentWindowBackend().IsEnabled(mId); }
bool CWnd::GetWindowRect(CRect& rect) const { return CurrentWindowBackend().GetRect(mId, rect); }
bool CWnd::SetWindowPos(ZOrder order, int x, int y, int cx, int cy, unsigned flags) {
  return CurrentWindowBackend().SetPos(mId, order, x, y, cx, cy, flags);
}
bool CWnd::GetClientRect(CRect& rect) const { return CurrentWindowBackend().GetClientRect(mId, rect); }
void CWnd::Invalidate() { CurrentWindowBackend().Invalidate(mId); }
void CWnd::SetBold(bool bold) { CurrentWindowBackend().SetBold(mId, bold); }

void CButton::SetCheck(int state) { CurrentWindowBackend().SetCheck(mId, state); }
int CButton::GetCheck() const { return CurrentWindowBackend().GetCheck(mId); }

void CProgressCtrl::SetRange32(int lower, int upper) {
  CurrentWindowBackend().SetProgressRange(mId, lower, upper);
}
void CProgressCtrl::SetPos(int position) { CurrentWindowBackend().SetProgressPos(mId, position); }

std::intptr_t CDialog::DoModal() {
  // Cleared here because the same object can run again and EndRequested speaks of the current run
  // alone.
  mEndRequested = false;
  return CurrentWindowBackend().RunModal(mTemplate, *this);
}
void CDialog::EndDialog(int code) {
  // Set before the backend is told, so that code running after the loop has ended already finds
  // EndRequested true.
  mEndRequested = true;
  CurrentWindowBackend().EndModal(code);
}
std::uintptr_t CDialog::SetTimer(std::uintptr_t id, unsigned milliseconds) {
  // 0 reports failure, so give timers non-zero ids to keep the two apart.
  return CurrentWindowBackend().SetTimer(id, milliseconds) ? id : 0;
}
bool CDialog::KillTimer(std::uintptr_t id) { return CurrentWindowBackend().KillTimer(id); }
void CDialog::PostClose() { CurrentWindowBackend().PostClose(); }
void CDialog::PostWork(std::function<void()> work) { CurrentWindowBackend().Post(std::move(work)); }
void CDialog::SetIcon(int iconResource) { CurrentWindowBackend().SetIcon(iconResource); }

// Other ids fall through without effect; a derived dialog handles its own buttons and passes the
// rest here.
void CDialog::OnCommand(int controlId) {
  if (controlId == kIdOk) OnOK();
  if (controlId == kIdCancel) OnCancel();
}

int ShowMessageBox(const CWnd* owner, std::u16string_view text, std::u16string_view caption, unsigned type) {
  return CurrentWindowBackend().ShowMessageBox(owner != nullptr, text, caption, type);
}

}  // namespace freshen
