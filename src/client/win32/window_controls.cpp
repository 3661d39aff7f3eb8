// The dialog's windows brought in step with the mirror, and input delivered as the screen gives it.
#include "win32/window_backend.h"  // <windows.h> first

#include <commctrl.h>

#include "platform/embedded_resources.h"
#include "win32/wide_string.h"

namespace freshen {
namespace {

// Bits of the key into mStyledFonts: bold gives 1, underlined 2, both 3. The plain style is 0 and
// has no entry there, as mFont serves it.
constexpr int kBold = 1;
constexpr int kUnderline = 2;

}  // namespace

// Like the other Apply methods, it works from a copy of the mirror's state, so the lock is not
// held while Windows calls back into the window procedures. Without a window or a mirror entry
// nothing happens.
void Win32Backend::ApplyText(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  if (!window || !c) return;
  SetWindowTextW(window, platform::Wide(c->text).c_str());
}

void Win32Backend::ApplyVisible(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  // The dialog itself is shown and hidden through ChangeDialogWindow, which asks its events first.
  // SW_SHOWNA below shows a control without activating it.
  if (!window || !c || control == kDialogWindow) return;
  ShowWindow(window, c->visible ? SW_SHOWNA : SW_HIDE);
}

void Win32Backend::ApplyEnabled(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  if (!window || !c) return;
  EnableWindow(window, c->enabled);
}

// A tick the program sets is no click.
void Win32Backend::ApplyCheck(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  if (!window || !c) return;
  // SendMessageW returns only once the control has handled the message, so the flag covers
  // whatever the control reports meanwhile: OnMessage drops a WM_COMMAND that comes while it is
  // set.
  mSettingState = true;
  SendMessageW(window, BM_SETCHECK, static_cast<WPARAM>(c->check), 0);
  mSettingState = false;
}

void Win32Backend::ApplyProgress(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  if (!window || !c) return;
  // The range goes first because the bar cuts a position to the range it has. Going from 0..100 to
  // 0..500 with position 300, the other order would leave the bar at 100.
  SendMessageW(window, PBM_SETRANGE32, static_cast<WPARAM>(c->progressLower), c->progressUpper);
  SendMessageW(window, PBM_SETPOS, static_cast<WPARAM>(c->progressPos), 0);
}

HFONT Win32Backend::FontOf(bool bold, bool underline) const {
  const int style = (bold ? kBold : 0) | (underline ? kUnderline : 0);
  if (style == 0) return mFont;
  // Guards the map, since a measurement on another thread may ask for the same variant while the
  // UI thread does.
  std::lock_guard lock(mFontLock);
  if (const auto it = mStyledFonts.find(style); it != mStyledFonts.end()) return it->second;
  LOGFONTW font{};
  GetObjectW(mFont, sizeof font, &font);
  if (bold) font.lfWeight = FW_BOLD;
  font.lfUnderline = underline ? TRUE : FALSE;
  HFONT made = CreateFontIndirectW(&font);
  // A failed variant falls back to the plain font and is not stored, so the next call tries again.
  if (!made) return mFont;
  // The map owns the font until the destructor. Controls given it by WM_SETFONT only borrow the
  // handle, so it must not be deleted while they live.
  mStyledFonts[style] = made;
  return made;
}

// The font's weight and underline; the colour is given when the control paints (WM_CTLCOLORSTATIC).
void Win32Backend::ApplyLabelStyle(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  if (!window || !c) return;
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(c->bold, c->underline)), TRUE);
  InvalidateRect(window, nullptr, TRUE);
}

void Win32Backend::ApplyRect(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  // The mirror holds the dialog's rectangle in screen coordinates, but a control's place is
  // relative to the dialog's client area. The dialog is moved by ChangeDialogWindow instead.
  if (!window || !c || control == kDialogWindow) return;
  SetWindowPos(window, nullptr, c->rect.left, c->rect.top, c->rect.Width(), c->rect.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::ApplyToolTip(int control) {
  HWND window = Control(control);
  const std::optional<WindowState> c = Copy(control);
  if (!window || !c || !mWindow) return;
  // Made on first use and owned by the dialog window. RunModal clears the handle after destroying
  // that window, so a later run makes a new one.
  if (!mToolTip) {
    mToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mWindow, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!mToolTip) return;
  }
  std::wstring text = platform::Wide(c->toolTip);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The tool is the control's window itself, and the tip watches that window's mouse messages, so
  // the message loop need not relay them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = mWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(window);
  tool.lpszText = text.data();
  // A tool is known by hwnd and uId, so removing it first replaces the old text instead of adding
  // a second tool. An empty text leaves the control without a tip.
  SendMessageW(mToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (!text.empty()) SendMessageW(mToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Icon 128 of the module's resources; a module without it takes the built-in picture.
void Win32Backend::ApplyIcon() {
  if (!mWindow) return;
  const int id = Icon();
  HINSTANCE module = GetModuleHandleW(nullptr);
  HICON icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  // An icon loaded with LR_SHARED belongs to the system and must not be destroyed, so mIcon holds
  // only an icon made here from the built-in bytes.
  if (!icon) {
    const std::span<const std::uint8_t> bytes = EmbeddedResource(id);
    if (bytes.empty()) return;
    HICON made = CreateIconFromResourceEx(const_cast<PBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                          TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    if (!made) return;
    if (mIcon) DestroyIcon(mIcon);
    mIcon = icon = made;
  }
  SendMessageW(mWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(mWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// A hidden or disabled control takes no focus.
void Win32Backend::ApplyFocus(int control) {
  HWND window = Control(control);
  if (!window || control == kDialogWindow || !IsWindowVisible(window) || !IsWindowEnabled(window)) return;
  // The dialog manager moves the focus, which keeps the default button's look in step as a bare
  // SetFocus would not. TRUE says that wParam is a window handle.
  SendMessageW(mWindow, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
}

// The close button and the close item of the window menu.
void Win32Backend::ApplyCloseRequest() {
  if (!mWindow) return;
  // FALSE gives the window's own copy of the menu to change. OnMessage checks CloseRequestEnabled
  // again, since a WM_CLOSE can also come without this menu.
  if (HMENU menu = GetSystemMenu(mWindow, FALSE))
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (CloseRequestEnabled() ? MF_ENABLED : MF_GRAYED));
}

bool Win32Backend::SetHandCursor(int control) {
  // Checked before the mirror is touched: without the system's hand cursor no wish for it is
  // recorded, and the caller learns so.
  if (!LoadCursorW(nullptr, IDC_HAND)) return false;
  return WindowMirror::SetHandCursor(control);
}

void Win32Backend::Subclass(int control, ControlEvents* events) {
  WindowMirror::Subclass(control, events);
  OnUi([this, control] {
    if (HWND window = Control(control)) SubclassControl(window);
  });
}

void Win32Backend::SubclassControl(HWND control) {
  // The procedure and the id 1 together name the subclass, so a repeated call updates the existing
  // one and does not stack a second. The removal in WM_NCDESTROY must use the same pair.
  SetWindowSubclass(control, &Win32Backend::ControlProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// A subclassed static: pointer, buttons and focus go to its events, and it shows the hand cursor once
// asked to.
LRESULT CALLBACK Win32Backend::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32Backend*>(data);
  // Looked up anew for each message, so a change of events or cursor in the mirror takes effect
  // without subclassing again.
  const std::optional<WindowState> c = self->Copy(GetDlgCtrlID(window));
  ControlEvents* events = c ? c->events : nullptr;
  switch (message) {
    case WM_MOUSEMOVE:
      // WM_MOUSEMOVE repeats while the pointer moves. The property marks that it is already
      // inside, so only the first move reports an entry. TrackMouseEvent gives a single
      // WM_MOUSELEAVE, which clears the mark, so each entry has to ask for it again.
      if (events && !GetPropW(window, L"FreshenInside")) {
        SetPropW(window, L"FreshenInside", reinterpret_cast<HANDLE>(1));
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        events->OnMouseMove(true);
      }
      break;
    case WM_MOUSELEAVE:
      RemovePropW(window, L"FreshenInside");
      if (events) events->OnMouseMove(false);
      break;
    case WM_LBUTTONDOWN:
      if (events) events->OnLButtonDown();
      break;
    case WM_LBUTTONUP:
      if (events) events->OnLButtonUp();
      break;
    case WM_SETFOCUS:
      if (events) events->OnSetFocus();
      break;
    case WM_KILLFOCUS:
      if (events) events->OnKillFocus();
      break;
    case WM_SETCURSOR:
      if (c && c->handCursor) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Ends the handling here; passed on, the message would let the default handling set
        // another cursor.
        return TRUE;
      }
      break;
    // The last message the window gets: the property and the subclass must go before the window
    // does. The message is still passed on below.
    case WM_NCDESTROY:
      RemovePropW(window, L"FreshenInside");
      RemoveWindowSubclass(window, &Win32Backend::ControlProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

CSize Win32Backend::GetTextExtent(int control, std::u16string_view text) const {
  const std::optional<WindowState> c = Copy(control);
  HDC screen = GetDC(nullptr);
  const HFONT font = FontOf(c && c->bold, c && c->underline);
  HGDIOBJ old = SelectObject(screen, font);
  const std::wstring wide = platform::Wide(text);
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  // An estimate from the base units: with 6 and 13, ten code units count as 60 by 13 pixels.
  if (!measured) return {static_cast<int>(text.size()) * mBaseUnitX, mBaseUnitY};
  return {size.cx, size.cy};
}

void Win32Backend::ChangeDialogWindow(ZOrder order, WindowPos pos) {
  // The dialog may alter pos, for example take the show flag out, and both the mirror and the
  // window below get the altered values.
  if (DialogEvents* events = Events()) events->OnWindowPosChanging(pos);
  if (!mWindow) return;
  {
    // The window keeps the template's size.
    std::lock_guard lock(mLock);
    // The lock ends with this block because SetWindowPos sends WM_WINDOWPOSCHANGED, whose handler
    // in OnMessage takes it again.
    ApplyPos(mWindows[kDialogWindow], {pos.x, pos.y, pos.cx, pos.cy, pos.flags | kSwpNoSize});
  }
  HWND after = order == ZOrder::TopMost ? HWND_TOPMOST : HWND_TOP;
  // Only the listed flags reach Windows. SWP_NOSIZE is always among them, so the zero width and
  // height passed below are ignored.
  UINT flags = (pos.flags | SWP_NOSIZE) & (SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW |
                                           SWP_SHOWWINDOW | SWP_HIDEWINDOW);
  if (order == ZOrder::Unchanged) flags |= SWP_NOZORDER;
  // Lets OnMessage pass the WM_WINDOWPOSCHANGING that this call causes; otherwise the dialog would
  // be asked a second time about the same showing.
  mApplyingPos = true;
  SetWindowPos(mWindow, after, pos.x, pos.y, 0, 0, flags);
  mApplyingPos = false;
}

// A click as the button takes it: it changes itself, then tells the dialog.
bool Win32Backend::DeliverClick(int control) {
  HWND window = Control(control);
  if (!window || control == kDialogWindow || !IsWindowVisible(window) || !IsWindowEnabled(window)) return false;
  // BM_CLICK makes a button send BN_CLICKED, so OnMessage reads the ticks back and calls OnCommand
  // before this returns. True means that the click was sent, not that a command followed.
  SendMessageW(window, BM_CLICK, 0, 0);
  return true;
}

// The close button's request, as the window menu gives it.
bool Win32Backend::DeliverClose() {
  if (!mWindow) return false;
  // The default handling turns SC_CLOSE into WM_CLOSE, which OnMessage drops while close requests
  // are disabled; the result is true even then.
  SendMessageW(mWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

// A key pressed and released while the dialog has the keyboard, through the message loop's handling.
bool Win32Backend::DeliverKey(std::uintptr_t key) {
  if (!mWindow) return false;
  HWND focus = GetFocus();
  // Keys go to the focused window when it is the dialog or lies within it, else to the dialog
  // itself.
  HWND target = focus && (focus == mWindow || IsChild(mWindow, focus)) ? focus : mWindow;
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    // Handled directly, not posted, so the dialog has seen both messages when this returns.
    MSG msg{target, message, key, message == WM_KEYUP ? 0xC0000001 : 1, static_cast<DWORD>(GetMessageTime()), {}};
    HandleMessage(msg);
  }
  return true;
}

}  // namespace freshen
