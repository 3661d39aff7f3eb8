// The header strip as painted: the white band with its two lines, the banner flush right, the etched
// line, and its height with the built-in banner, a banner file, and a file that is no picture.
#include <gtest/gtest.h>

#include <fstream>

#include "dialog/banner.h"
#include "dialog/wiz_track_wnd.h"
#include "gui/dialog_fixture.h"
#include "transfer/paths.h"

namespace freshen::test {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBannerRed{200, 30, 40};

// The banner file of the product in its cache folder.
std::string BannerFile() {
  std::u16string folder;
  EXPECT_TRUE(GetCacheFolder(GetProgramInfo(), folder, true));
  std::filesystem::create_directories(ToUtf8(folder));
  return ToUtf8(folder + BannerFileName(GetProgramInfo()));
}

Rgb PixelOf(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return {p[0], p[1], p[2]};
}

bool Dark(const Rgb& pixel) { return pixel.red + pixel.green + pixel.blue < 3 * 128; }

// Whether a row range holds dark (text) pixels between x 12 and 200.
bool TextIn(const Painting& strip, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = 12; x < 200; ++x)
      if (Dark(strip.At(x, y))) return true;
  return false;
}

using HeaderStripTest = DialogWindowTest;

TEST_F(HeaderStripTest, BuiltInBannerFlushRightOnTheWhiteBand) {
  Run(NO_UPDATE);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    GtkWidget* client = gtk_bin_get_child(GTK_BIN(mBackend->Window()));
    Painting strip(mBackend->Widget(IDC_TRACK_WND));
    EXPECT_EQ(strip.Width(), gtk_widget_get_allocated_width(client));
    EXPECT_EQ(strip.Height(), 58 + 2);
    const std::shared_ptr<const Bitmap> banner = mBackend->LoadBitmapResource(130);
    ASSERT_NE(banner, nullptr);
    GdkPixbuf* picture = dynamic_cast<const PixbufBitmap&>(*banner).Pixbuf();
    ASSERT_EQ(gdk_pixbuf_get_width(picture), 129);
    const int w = strip.Width();
    for (int y : {0, 20, 57}) {
      EXPECT_EQ(strip.At(w - 1, y), PixelOf(picture, 128, y)) << y;
      EXPECT_EQ(strip.At(w - 129, y), PixelOf(picture, 0, y)) << y;
      EXPECT_EQ(strip.At(w - 100, y), PixelOf(picture, 29, y)) << y;
    }
    EXPECT_EQ(strip.At(w - 140, 50), kWhite);
    // The title in bold from y 14, the version line from y 32, nothing above.
    EXPECT_FALSE(TextIn(strip, 0, 14));
    EXPECT_TRUE(TextIn(strip, 14, 30));
    EXPECT_TRUE(TextIn(strip, 32, 50));
    // The etched line along the bottom.
    EXPECT_EQ(strip.At(w / 2, 58), (Rgb{160, 160, 160}));
    EXPECT_EQ(strip.At(w / 2, 59), kWhite);
  }));
}

TEST_F(HeaderStripTest, BannerFileSetsTheStripHeight) {
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 400, 80);
  gdk_pixbuf_fill(red, 0xc81e28ff);
  ASSERT_TRUE(gdk_pixbuf_save(red, BannerFile().c_str(), "bmp", nullptr, nullptr));
  g_object_unref(red);
  Run(NO_UPDATE);
  ASSERT_TRUE(mLog.Contains("Banner: Use bannerFileNameWithPath"));
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    Painting strip(mBackend->Widget(IDC_TRACK_WND));
    const int w = strip.Width();
    EXPECT_EQ(strip.Height(), 82);
    EXPECT_EQ(strip.At(w - 1, 79), kBannerRed);
    EXPECT_EQ(strip.At(w - 400, 40), kBannerRed);
    EXPECT_EQ(strip.At(w - 401, 79), kWhite);
    EXPECT_EQ(strip.At(w / 2, 80), (Rgb{160, 160, 160}));
  }));
}

TEST_F(HeaderStripTest, FileThatIsNoPictureGivesTheStripWithoutBanner) {
  std::ofstream(BannerFile()) << "<html>not found</html>";
  Run(NO_UPDATE);
  ASSERT_TRUE(mBackend->RunOnUi([this] {
    Painting strip(mBackend->Widget(IDC_TRACK_WND));
    EXPECT_EQ(strip.Height(), 59);
    EXPECT_EQ(strip.At(strip.Width() - 1, 30), kWhite);
    EXPECT_TRUE(TextIn(strip, 14, 30));
  }));
}

TEST_F(HeaderStripTest, FailedUpdateShowsTheInstalledVersionLine) {
  Run(UPDATE_AVAILABLE);
  ASSERT_TRUE(
      mBackend->RunOnUi([this] { gtk_button_clicked(GTK_BUTTON(mBackend->Widget(UPDATE_NOW_BUTTON))); }));
  PollThreads();
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_FAILED);
  EXPECT_EQ(mDialog->Header().SecondLine(), u"Version 14.1 Build 234");
  EXPECT_TRUE(mDialog->Header().HasBitmap());
}

}  // namespace
}  // namespace freshen::test
