// The header strip along the top of the dialog: a white band with the product's title in bold, a
// version line below it, the banner picture flush right and an etched line at its bottom.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "framework/framework.h"
#include "platform/paint.h"

namespace freshen {

// Guards the strip's drawing state (layout bitmap, offsets, has-bitmap, the window itself) across
// creation, replacement and painting; re-entrant, waited for without limit.
std::recursive_mutex& TrackWndLock();

// Colours and positions of the strip; owned by the dialog, read by the strip.
struct TrackWndLayout {
  Colour backgroundColour = Rgb(255, 255, 255);
  Colour textColour = Rgb(0, 0, 0);
  int firstLineTop = 14;
  int textLeft = 12;
  int heightWithoutBanner = 59;
  int lineGap = 4;  // the second line's top is the gap plus twice the first line's top
  std::shared_ptr<const Bitmap> bannerBitmap;
};

inline constexpr int IDC_TRACK_WND = 103;  // the strip's control id

class CWizTrackWnd : public CWnd, private PaintHandler {
 public:
  CWizTrackWnd() : CWnd(IDC_TRACK_WND) {}
  ~CWizTrackWnd() override = default;
  CWizTrackWnd(const CWizTrackWnd&) = delete;
  CWizTrackWnd& operator=(const CWizTrackWnd&) = delete;

  // First creation, by the dialog's initialisation: the strip across the dialog's full width.
  void SetupHeader(TrackWndLayout* layout, std::u16string_view secondLine, std::u16string_view firstLine);
  // Replaces the banner (null: none) and re-creates the strip to fit it: the picture's height plus 2,
  // or the layout's height without banner.
  void SetBannerBitmap(std::shared_ptr<const Bitmap> bitmap);
  void SetHeaderSecondLine(std::u16string_view secondLine);

  std::u16string FirstLine() const;
  std::u16string SecondLine() const;
  bool HasBitmap() const;

 private:
  void OnPaint(CDC& dc, const CRect& client) override;
  // Creates the strip's window from the layout's bitmap (TrackWndLock held).
  void Create();

  int mBitmapOffsetX = 0;
  int mBitmapOffsetY = 0;
  std::u16string mFirstLine;
  std::u16string mSecondLine;
  bool mHasBitmap = false;
  TrackWndLayout* mLayout = nullptr;
};

}  // namespace freshen
