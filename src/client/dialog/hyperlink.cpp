/*
 * Makes a static control behave as a web link and opens its address. SubclassDlgItem binds the
 * control first; mouse, key and focus events then arrive at the handlers, which change the flags
 * and redraw. OpenLink is the common end of click and space bar: it turns the link to its visited
 * state on success and shows a warning on failure. The mutex is not recursive and TextColour takes
 * it, so each method releases it before it redraws or opens.
 */
#include "dialog/hyperlink.h"

#include "info/program_record.h"
#include "platform/browser_start.h"
#include "platform/shell_result.h"
#include "text/format.h"
#include "text/text_catalogue.h"
#include "transfer/url_parts.h"

namespace freshen {
namespace {

std::u16string OpenErrorText(int code) {
  switch (code) {
    case platform::kShellOutOfResources:
      return u"The operating system is out\nof memory or resources.";
    case platform::kShellFileNotFound:
      return u"The specified file was not found.";
    case platform::kShellPathNotFound:
      return u"The specified path was not found.";
    case platform::kShellAccessDenied:
      return u"The operating system denied\naccess to the specified file.";
    case platform::kShellOutOfMemory:
      return u"There was not enough memory to complete the operation.";
    case platform::kShellBadProgramFile:
      return u"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case platform::kShellSharingViolation:
      return u"A sharing violation occurred. ";
    case platform::kShellIncompleteAssociation:
      return u"The filename association is\nincomplete or invalid.";
    case platform::kShellDdeTimeout:
      return u"The DDE transaction could not\nbe completed because the request timed out.";
    case platform::kShellDdeFailed:
      return u"The DDE transaction failed.";
    case platform::kShellDdeBusy:
      return u"The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
             u"processed.";
    case platform::kShellNoAssociation:
      return u"There is no application associated\nwith the given filename extension.";
    case platform::kShellLibraryNotFound:
      return u"The specified dynamic-link library was not found.";
    default:
      return Format(u"Unknown Error (%d) occurred.", code);
  }
}

}  // namespace

void CHyperLink::SubclassDlgItem() {
  WindowBackend& backend = CurrentWindowBackend();
  std::u16string text = GetWndText();
  {
    std::lock_guard lock(mLock);
    // Text and address stand in for each other: a control without an address takes its text as
    // one, and a control without text shows its address.
    if (mUrl.empty()) mUrl = text;
    if (text.empty()) text = mUrl;
  }
  // The base method is called by name because the override would also show the link, which may
  // have to stay hidden.
  CWnd::SetWndText(text);
  backend.Subclass(mId, this);
  backend.SetUnderline(mId, (mStyle & kUnderline) != 0);
  FitSize();
  if (!(mStyle & kNoHandCursor)) backend.SetHandCursor(mId);
  backend.SetToolTip(mId, GetURL());
  Redraw();
}

// Hidden while it changes size, then shown in any case; a caller that wants the link hidden must
// hide it afterwards.
void CHyperLink::SetWndText(std::u16string_view text) {
  ShowWindow(kSwHide);
  CWnd::SetWndText(text);
  FitSize();
  ShowWindow(kSwShow);
}

void CHyperLink::SetURL(std::u16string_view url) {
  {
    std::lock_guard lock(mLock);
    // Only the address and the tooltip change, not the visible text.
    mUrl = url;
  }
  ShowWindow(kSwHide);
  FitSize();
  CurrentWindowBackend().SetToolTip(mId, url);
  ShowWindow(kSwShow);
}

std::u16string CHyperLink::GetURL() const {
  std::lock_guard lock(mLock);
  return mUrl;
}

bool CHyperLink::IsVisited() const {
  std::lock_guard lock(mLock);
  return mVisited;
}

// The first match wins: hover, focus, visited, plain. The default style is 1 + 4 + 16 = 21, which
// lacks the hover flag (2), so such a link ignores hovering, and an armed link shows the focus
// colour even when visited.
Colour CHyperLink::TextColour() const {
  std::lock_guard lock(mLock);
  if (mHovering && (mStyle & kHoverColour)) return kHoverColourValue;
  if (mArmed && !(mStyle & kNoFocusColour)) return kFocusColour;
  if (mVisited) return kVisitedColour;
  return kLinkColour;
}

// The dialog's links are left-aligned statics: they keep their top-left corner and take the exact
// extent of their text.
void CHyperLink::FitSize() {
  if (!(mStyle & kFitSize)) return;
  CRect rect;
  if (!GetWindowRect(rect)) return;
  const CSize extent = CurrentWindowBackend().GetTextExtent(mId, GetWndText());
  SetWindowPos(ZOrder::Unchanged, rect.left, rect.top, extent.cx, extent.cy, kSwpNoZOrder);
}

void CHyperLink::Redraw() { CurrentWindowBackend().SetTextColour(mId, TextColour()); }

void CHyperLink::OpenLink() {
  const int result = GotoURL(GetURL(), kSwShow);
  if (platform::ShellOpenSucceeded(result)) {
    {
      std::lock_guard lock(mLock);
      mVisited = true;
    }
    Redraw();
    return;
  }
  CurrentWindowBackend().MessageBeep(kMbIconWarning);
  ReportError(this, result);
}

// The address comes from the service: anything but a web address would let the desktop start a
// program or open a local file.
int CHyperLink::GotoURL(std::u16string_view url, int) {
  // The refusal is an ordinary error code, so OpenLink reports it like a failed start, as a
  // missing application.
  if (!IsWebAddress(url)) return platform::kShellNoAssociation;
  const int result = CurrentWindowBackend().ShellOpen(url);
  if (platform::ShellOpenSucceeded(result)) return result;
  // If the browser start yields no code of its own, the desktop handler's error is what the user
  // sees.
  return platform::StartBrowser(url).value_or(result);
}

void CHyperLink::ReportError(const CWnd* owner, int code) {
  const std::u16string caption = GetText(GetProgramInfo().Language, TXT_FRESHEN_NAME);
  ShowMessageBox(owner, u"Can't open link:\n\n" + OpenErrorText(code), caption, kMbIconWarning | kMbOk);
}

void CHyperLink::OnMouseMove(bool inside) {
  {
    std::lock_guard lock(mLock);
    // Mouse moves come in numbers; only entering or leaving causes a redraw.
    if (mHovering == inside) return;
    mHovering = inside;
  }
  Redraw();
}

void CHyperLink::OnLButtonDown() {
  if (mStyle & kFocusOnClick) CurrentWindowBackend().SetFocus(mId);
  if (mStyle & kOpenOnButtonDown) OpenLink();
  // Locked only now, because taking the focus or opening the link can run code that needs the same
  // mutex.
  std::lock_guard lock(mLock);
  mArmed = true;
}

void CHyperLink::OnLButtonUp() {
  bool open = false;
  {
    std::lock_guard lock(mLock);
    // A link that opens on button down must not open a second time on release. A release without a
    // press or focus before it does nothing.
    open = mArmed && !(mStyle & kOpenOnButtonDown);
  }
  if (open) OpenLink();
}

bool CHyperLink::OnKeyDown(std::uintptr_t key) {
  // False tells the caller that the key was not used here.
  if (key != kVkSpace) return false;
  OpenLink();
  return true;
}

void CHyperLink::OnSetFocus() {
  {
    std::lock_guard lock(mLock);
    // Focus arms the link just as a press does, which gives it the focus colour.
    mArmed = true;
  }
  Redraw();
}

void CHyperLink::OnKillFocus() {
  {
    std::lock_guard lock(mLock);
    // Hovering is cleared too, so the next move inside counts as a change and redraws.
    mHovering = false;
    mArmed = false;
  }
  Redraw();
}

}  // namespace freshen
