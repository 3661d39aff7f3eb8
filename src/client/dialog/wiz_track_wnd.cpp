#include "dialog/wiz_track_wnd.h"

namespace freshen {

std::recursive_mutex& TrackWndLock() {
  static auto* const lock = new std::recursive_mutex();
  return *lock;
}

void CWizTrackWnd::SetupHeader(std::u16string_view firstLine, std::u16string_view secondLine) {
  std::lock_guard lock(TrackWndLock());
  mFirstLine = firstLine;
  mSecondLine = secondLine;
}

void CWizTrackWnd::SetHeaderSecondLine(std::u16string_view secondLine) {
  std::lock_guard lock(TrackWndLock());
  mSecondLine = secondLine;
}

void CWizTrackWnd::SetBannerBitmap(const BannerPicture& picture) {
  std::lock_guard lock(TrackWndLock());
  mBanner = picture;
}

std::u16string CWizTrackWnd::FirstLine() const {
  std::lock_guard lock(TrackWndLock());
  return mFirstLine;
}

std::u16string CWizTrackWnd::SecondLine() const {
  std::lock_guard lock(TrackWndLock());
  return mSecondLine;
}

std::optional<BannerPicture> CWizTrackWnd::Banner() const {
  std::lock_guard lock(TrackWndLock());
  return mBanner;
}

}  // namespace freshen
