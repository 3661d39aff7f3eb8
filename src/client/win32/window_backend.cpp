// The desktop's window toolkit on Windows: the display, the run of the dialog and its message loop,
// work handed to the UI thread, timers and dialog units.
#include "win32/window_backend.h"
// after <windows.h>
#include <commctrl.h>

#include <mutex>

#include "log/log.h"
#include "platform/window_backend.h"

namespace freshen {
namespace {

// Tells the dialog that work waits in the queue or that the run should end.
constexpr UINT kWakeMessage = WM_APP + 1;

constexpr wchar_t kMeasureText[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

Win32Backend::Win32Backend() {
  // The dialog font as a dialog template names it: 8 pt "MS Shell Dlg" at the screen's resolution.
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  mFont = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
  // The base units as the dialog manager takes them: the average width of the Latin letters, rounded,
  // and the font's height.
  HGDIOBJ old = SelectObject(screen, mFont);
  SIZE size{};
  TEXTMETRICW metrics{};
  if (GetTextExtentPoint32W(screen, kMeasureText, 52, &size) && GetTextMetricsW(screen, &metrics)) {
    mBaseUnitX = std::max<int>(1, (size.cx / 26 + 1) / 2);
    mBaseUnitY = std::max<int>(1, metrics.tmHeight);
  }
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
}

Win32Backend::~Win32Backend() {
  DeleteObject(mFont);
  for (const auto& [style, font] : mStyledFonts) DeleteObject(font);
  if (mIcon) DestroyIcon(mIcon);
}

// Called with the lock held; before the dialog window exists the run wakes itself once it does.
void Win32Backend::WakeUiThread() {
  if (mPostTarget) PostMessageW(mPostTarget, kWakeMessage, 0, 0);
}

void Win32Backend::DrainQueue() {
  std::unique_lock lock(mLock);
  MirroredBackend::DrainQueue(lock);
}

int Win32Backend::RunModal(const DialogTemplate& dialog, DialogEvents& events) {
  if (!BeginRun(dialog, events)) return -1;
  mWindow = CreateDialogWindow(dialog);
  if (!mWindow) {
    LogError(u"The dialog window could not be created (error %d)", static_cast<std::int32_t>(GetLastError()));
    StopRun();
    ReportEnd();
    return -1;
  }
  {
    std::lock_guard lock(mLock);
    RECT frame{};
    GetWindowRect(mWindow, &frame);
    mWindows[kDialogWindow].rect = {frame.left, frame.top, frame.right, frame.bottom};
    mPostTarget = mWindow;
    WakeUiThread();  // work queued before the window existed
  }
  // The dialog manager maps a control's size apart from its place, a pixel off the corners the
  // portable layout maps: each control stands where the mirror has it.
  for (const ControlTemplate& control : dialog.controls) ApplyRect(control.id);
  ApplyCloseRequest();
  events.OnInitDialog();
  if (dialog.visible)
    ChangeDialogWindow(ZOrder::Unchanged,
                       {0, 0, 0, 0, kSwpShowWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder});
  for (;;) {
    {
      std::lock_guard lock(mLock);
      if (mEnded) break;
    }
    MSG msg{};
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // the thread's own loop ends too
      break;
    }
    HandleMessage(msg);
  }

  StopRun();
  {
    std::lock_guard lock(mLock);
    mPostTarget = nullptr;
  }
  DestroyWindow(mWindow);  // its timers, tool tip and children go with it
  mWindow = nullptr;
  mToolTip = nullptr;
  mChildren.clear();
  return ReportEnd();
}

void Win32Backend::HandleMessage(MSG& msg) {
  const bool ours = mWindow && (msg.hwnd == mWindow || IsChild(mWindow, msg.hwnd));
  if (ours && msg.message == WM_KEYDOWN) {
    DialogEvents* events = Events();
    if (events && events->PreTranslateMessage({kWmKeyDown, static_cast<std::uintptr_t>(msg.wParam)})) return;
    // A subclassed control with the focus (a link) sees its keys before the dialog manager does.
    if (const std::optional<WindowState> c = Copy(GetDlgCtrlID(GetFocus()));
        IsChild(mWindow, GetFocus()) && c && c->events && c->events->OnKeyDown(msg.wParam))
      return;
  }
  if (ours && IsDialogMessageW(mWindow, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

INT_PTR CALLBACK Win32Backend::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return FALSE;  // the dialog's initialisation sets the focus itself
  }
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, DWLP_USER));
  return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Win32Backend::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kWakeMessage:
      DrainQueue();
      return TRUE;
    case WM_TIMER:
      if (DialogEvents* events = Events(); events && TimerInterval(wParam)) events->OnTimer(wParam);
      return TRUE;
    case WM_CLOSE:
      if (DialogEvents* events = Events(); events && CloseRequestEnabled()) events->OnClose();
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (mSettingState || HIWORD(wParam) != BN_CLICKED) return TRUE;
      // Statics report clicks too (links); only buttons and the dialog manager's keys are commands.
      if (const std::optional<WindowState> c = Copy(id);
          c && (c->kind == ControlKind::Static || c->kind == ControlKind::ProgressBar ||
                c->kind == ControlKind::GroupBox || c->painter))
        return TRUE;
      ReadChecks();
      if (DialogEvents* events = Events()) events->OnCommand(id);
      return TRUE;
    }
    case WM_WINDOWPOSCHANGING: {
      // A change the system makes on its own (not through the mirror) passes the dialog's rule too.
      auto* change = reinterpret_cast<WINDOWPOS*>(lParam);
      if (mApplyingPos || !(change->flags & SWP_SHOWWINDOW)) return FALSE;
      WindowPos pos{change->x, change->y, change->cx, change->cy, change->flags};
      if (DialogEvents* events = Events()) events->OnWindowPosChanging(pos);
      change->flags = (change->flags & ~SWP_SHOWWINDOW) | (pos.flags & SWP_SHOWWINDOW);
      std::lock_guard lock(mLock);
      if (change->flags & SWP_SHOWWINDOW) mWindows[kDialogWindow].visible = true;
      return FALSE;
    }
    case WM_WINDOWPOSCHANGED: {
      RECT frame{};
      if (!GetWindowRect(mWindow, &frame)) return FALSE;
      std::lock_guard lock(mLock);
      mWindows[kDialogWindow].rect = {frame.left, frame.top, frame.right, frame.bottom};
      return FALSE;
    }
    case WM_CTLCOLORSTATIC: {
      const std::optional<WindowState> c = Copy(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
      if (!c || !c->colour) return FALSE;
      auto* dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(c->colour->red, c->colour->green, c->colour->blue));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
      return FALSE;
  }
}

// Check boxes and radio buttons change themselves before they report a click: the mirror takes it.
void Win32Backend::ReadChecks() {
  std::lock_guard lock(mLock);
  for (auto& [id, window] : mWindows) {
    if (window.kind != ControlKind::CheckBox && window.kind != ControlKind::RadioButton) continue;
    if (HWND button = GetDlgItem(mWindow, id))
      window.check = static_cast<int>(SendMessageW(button, BM_GETCHECK, 0, 0));
  }
}

void Win32Backend::TimerChanged(std::uintptr_t id) {
  OnUi([this, id] {
    if (!mWindow) return;
    if (const std::optional<unsigned> interval = TimerInterval(id))
      ::SetTimer(mWindow, id, std::max(*interval, 1u), nullptr);
    else
      ::KillTimer(mWindow, id);
  });
}

CRect Win32Backend::MapDialogRect(const CRect& units) const {
  return {MulDiv(units.left, mBaseUnitX, 4), MulDiv(units.top, mBaseUnitY, 8),
          MulDiv(units.right, mBaseUnitX, 4), MulDiv(units.bottom, mBaseUnitY, 8)};
}

HWND Win32Backend::Control(int control) const {
  if (!mWindow) return nullptr;
  if (control == kDialogWindow) return mWindow;
  if (const auto it = mChildren.find(control); it != mChildren.end()) return it->second;
  return GetDlgItem(mWindow, control);
}

void Win32Backend::Invalidate(int control) {
  OnUi([this, control] {
    if (HWND window = Control(control)) InvalidateRect(window, nullptr, FALSE);
  });
}

void Win32Backend::MessageBeep(unsigned type) {
  OnUi([type] { ::MessageBeep(type); });
}

// The window station must be one a person sees, and a window must be creatable there: under Wine that
// needs an X display.
bool DisplayAvailable() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] {
    USEROBJECTFLAGS flags{};
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) ||
        !(flags.dwFlags & WSF_VISIBLE))
      return;
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (!probe) return;
    DestroyWindow(probe);
    available = true;
  });
  return available;
}

std::unique_ptr<WindowBackend> CreateDesktopBackend() {
  if (!DisplayAvailable()) return nullptr;
  return std::make_unique<Win32Backend>();
}

}  // namespace freshen
