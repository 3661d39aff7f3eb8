// The header strip along the top of the dialog: the product's title, a second line and the banner.
// Its drawing state is guarded by TrackWndLock; the window backend draws it from that state.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace freshen {

// Guards the header strip's drawing state; re-entrant, waited for without limit.
std::recursive_mutex& TrackWndLock();

// What the strip shows on its right: the built-in picture or a bitmap file.
struct BannerPicture {
  bool isDefault = true;
  std::u16string file;  // when not the default
};

class CWizTrackWnd {
 public:
  void SetupHeader(std::u16string_view firstLine, std::u16string_view secondLine);
  void SetHeaderSecondLine(std::u16string_view secondLine);
  void SetBannerBitmap(const BannerPicture& picture);

  std::u16string FirstLine() const;
  std::u16string SecondLine() const;
  std::optional<BannerPicture> Banner() const;

 private:
  std::u16string mFirstLine;
  std::u16string mSecondLine;
  std::optional<BannerPicture> mBanner;
};

}  // namespace freshen
