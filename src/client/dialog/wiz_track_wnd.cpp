/*
 * Creates and paints the header strip of the dialog. SetupHeader comes first, since it supplies
 * the layout that creation and painting read; a later banner destroys and re-creates the window
 * because the picture decides its height. The public methods and OnPaint take TrackWndLock, so
 * painting does not meet a half-changed strip.
 */
#include "dialog/wiz_track_wnd.h"

namespace freshen {

std::recursive_mutex& TrackWndLock() {
  static auto* const lock = new std::recursive_mutex();
  return *lock;
}

void CWizTrackWnd::SetupHeader(TrackWndLayout* layout, std::u16string_view secondLine,
                               std::u16string_view firstLine) {
  std::lock_guard lock(TrackWndLock());
  // Only the pointer is kept, so the layout must outlive the strip.
  mLayout = layout;
  mFirstLine = firstLine;
  mSecondLine = secondLine;
  Create();
}

void CWizTrackWnd::SetBannerBitmap(std::shared_ptr<const Bitmap> bitmap) {
  std::lock_guard lock(TrackWndLock());
  if (!mLayout) return;  // no strip yet
  mLayout->bannerBitmap = std::move(bitmap);
  // The old window goes first, as the new one takes the same id.
  CurrentWindowBackend().DestroyChild(mId);
  Create();
  Invalidate();
}

void CWizTrackWnd::SetHeaderSecondLine(std::u16string_view secondLine) {
  std::lock_guard lock(TrackWndLock());
  mSecondLine = secondLine;
  Invalidate();
}

std::u16string CWizTrackWnd::FirstLine() const {
  std::lock_guard lock(TrackWndLock());
  return mFirstLine;
}

std::u16string CWizTrackWnd::SecondLine() const {
  std::lock_guard lock(TrackWndLock());
  return mSecondLine;
}

bool CWizTrackWnd::HasBitmap() const {
  std::lock_guard lock(TrackWndLock());
  return mHasBitmap;
}

void CWizTrackWnd::Create() {
  CRect rect;
  CWnd(kDialogWindow).GetClientRect(rect);
  mBitmapOffsetX = 0;
  mBitmapOffsetY = 0;
  const Bitmap* bitmap = mLayout->bannerBitmap.get();
  mHasBitmap = bitmap != nullptr;
  if (mHasBitmap) {
    // Painting adds this to the right edge: a picture 200 wide in a client area 540 wide starts at
    // 340 and ends flush right.
    mBitmapOffsetX = -bitmap->Width();
    // The 2 extra rows hold the shadow and highlight lines that OnPaint draws at the bottom.
    rect.bottom = rect.top + bitmap->Height() + 2;
  } else {
    rect.bottom = rect.top + mLayout->heightWithoutBanner;
  }
  CurrentWindowBackend().CreateChild(mId, rect, *this);
}

void CWizTrackWnd::OnPaint(CDC& dc, const CRect& client) {
  std::lock_guard lock(TrackWndLock());
  if (!mLayout) return;
  const TrackWndLayout& layout = *mLayout;
  dc.FillSolidRect(client, layout.backgroundColour);
  if (mHasBitmap && layout.bannerBitmap)
    dc.DrawBitmap(*layout.bannerBitmap, client.right + mBitmapOffsetX, mBitmapOffsetY);
  dc.PaintText(layout.textLeft, layout.firstLineTop, mFirstLine, layout.textColour, true);
  // With the default layout the top is 4 + 2 * 14 = 32.
  dc.PaintText(layout.textLeft, layout.lineGap + 2 * layout.firstLineTop, mSecondLine, layout.textColour,
             false);
  const Colour shadow = CurrentWindowBackend().GetSysColour(SysColour::ButtonShadow);
  const Colour highlight = CurrentWindowBackend().GetSysColour(SysColour::ButtonHighlight);
  dc.FillSolidRect({client.left, client.bottom - 2, client.right, client.bottom - 1}, shadow);
  dc.FillSolidRect({client.left, client.bottom - 1, client.right, client.bottom}, highlight);
}

}  // namespace freshen
