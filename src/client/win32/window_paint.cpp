// The client's own drawing with GDI: the children it paints (the header strip), their drawing
// context, and the desktop's colours.
#include "win32/window_backend.h"
#include "win32/wide_string.h"

namespace freshen {
namespace {

// Gives a control that has a painter its own child window in the dialog, and paints it through a
// memory bitmap copied to the screen in one go. CreateChildWindow leaves the backend in the
// window's user data and the handle in mChildren. ChildProc gets the backend back from there on
// WM_PAINT, finds the control by the window's id and hands its painter a GdiDc. DestroyChildWindow
// takes the window and its map entry away together.
constexpr wchar_t kChildClass[] = L"FreshenPaintedChild";

// One paint of a window, drawn into a memory bitmap and copied to the screen at the end.
class GdiDc : public CDC {
 public:
  // The context and both fonts are borrowed: nothing here frees them, so they must outlive this
  // object.
  GdiDc(HDC dc, HFONT font, HFONT bold) : mDc(dc), mFont(font), mBold(bold) {}

  void FillSolidRect(const CRect& rect, Colour colour) override {
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    SetBkColor(mDc, RGB(colour.red, colour.green, colour.blue));
    // With ETO_OPAQUE and no characters the call just fills the rectangle with the background
    // colour, so there is no brush to create and free.
    ExtTextOutW(mDc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
  }

  void DrawBitmap(const Bitmap& bitmap, int x, int y) override {
    const auto* gdi = dynamic_cast<const GdiBitmap*>(&bitmap);
    // A bitmap of another kind has no GDI handle and is skipped.
    if (!gdi) return;
    HDC source = CreateCompatibleDC(mDc);
    HGDIOBJ old = SelectObject(source, gdi->Handle());
    BitBlt(mDc, x, y, gdi->Width(), gdi->Height(), source, 0, 0, SRCCOPY);
    // A bitmap can be selected into one context at a time, so it is released here for the next
    // draw.
    SelectObject(source, old);
    DeleteDC(source);
  }

  void PaintText(int x, int y, std::u16string_view text, Colour colour, bool bold) override {
    const std::wstring wide = platform::Wide(text);
    HGDIOBJ old = SelectObject(mDc, bold ? mBold : mFont);
    // Without this the letters would stand on boxes of the last FillSolidRect colour.
    SetBkMode(mDc, TRANSPARENT);
    SetTextColor(mDc, RGB(colour.red, colour.green, colour.blue));
    TextOutW(mDc, x, y, wide.c_str(), static_cast<int>(wide.size()));
    SelectObject(mDc, old);
  }

 private:
  HDC mDc;
  HFONT mFont;
  HFONT mBold;
};

ATOM RegisterChildClass(WNDPROC procedure) {
  // Registered on the first call; later calls return the same atom, or the same 0 if that
  // registration failed.
  static const ATOM atom = [procedure] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kChildClass;
    return RegisterClassExW(&type);
  }();
  return atom;
}

}  // namespace

void Win32Backend::CreateChildWindow(int control) {
  const std::optional<WindowState> c = Copy(control);
  if (!mWindow || !c || !c->painter || !RegisterChildClass(&Win32Backend::ChildProc)) return;
  // An earlier window of this control goes first, or its handle would be lost when the map entry
  // is overwritten.
  DestroyChildWindow(control);
  HWND child = CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, c->rect.left,
                               c->rect.top, c->rect.Width(), c->rect.Height(), mWindow,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(control)), GetModuleHandleW(nullptr),
                               nullptr);
  if (!child) return;
  // Messages sent during CreateWindowExW come before this, which is why ChildProc must cope with a
  // null pointer.
  SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  mChildren[control] = child;
}

void Win32Backend::ChildDestroyed(int control) {
  // DestroyWindow works only on the thread that created the window.
  OnUi([this, control] { DestroyChildWindow(control); });
}

void Win32Backend::DestroyChildWindow(int control) {
  const auto it = mChildren.find(control);
  if (it == mChildren.end()) return;
  DestroyWindow(it->second);
  mChildren.erase(it);
}

LRESULT CALLBACK Win32Backend::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_ERASEBKGND) return 1;  // the paint covers the whole window
  if (message != WM_PAINT || !self) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC screen = BeginPaint(window, &paint);
  RECT client{};
  ::GetClientRect(window, &client);
  // The window's id is the control number given as the menu argument at creation. If the control
  // is gone, the plain face colour is shown.
  const std::optional<WindowState> c = self->Copy(GetDlgCtrlID(window));
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  HBITMAP surface = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, surface);
  FillRect(memory, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (c && c->painter) {
    GdiDc dc(memory, self->mFont, self->FontOf(true, false));
    c->painter->OnPaint(dc, {0, 0, client.right, client.bottom});
  }
  BitBlt(screen, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  // The surface must be deselected before it can be deleted.
  SelectObject(memory, old);
  DeleteObject(surface);
  DeleteDC(memory);
  EndPaint(window, &paint);
  return 0;
}

Colour Win32Backend::GetSysColour(SysColour which) const {
  // A colour not matched below falls back to the button face.
  int index = COLOR_BTNFACE;
  if (which == SysColour::ButtonShadow) index = COLOR_BTNSHADOW;
  if (which == SysColour::ButtonHighlight) index = COLOR_BTNHIGHLIGHT;
  const COLORREF colour = GetSysColor(index);
  return Rgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace freshen
