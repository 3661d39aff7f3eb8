// The client's own drawing on a real window: a child painted through its handler with GDI (filled
// rectangles, the banner picture, text), as the header strip paints itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win32_gui/window_test_fixture.h"

namespace freshen::test {
namespace {

// Id of the child window made by the test. Creating it, finding its handle, invalidating it and
// destroying it all go through this number.
constexpr int kStrip = 50;
constexpr Colour kWhite = Rgb(255, 255, 255);

// A white band with the banner flush right, a line of text, and an etched line at the bottom.
class StripPainter : public PaintHandler {
 public:
  // The painter shares ownership of the banner, so the picture stays alive for as long as the
  // painter may be asked to draw it.
  explicit StripPainter(std::shared_ptr<const Bitmap> banner, Colour shadow) : mBanner(std::move(banner)), mShadow(shadow) {}
  void OnPaint(CDC& dc, const CRect& client) override {
    // The test compares this count before and after an invalidate, to tell a fresh paint from
    // pixels left over.
    ++paints;
    // Rectangles leave out their right and bottom edges. In a client 60 high this fills rows 0 to
    // 58, and the next call fills row 59 alone.
    dc.FillSolidRect({0, 0, client.right, client.bottom - 1}, kWhite);
    dc.FillSolidRect({0, client.bottom - 1, client.right, client.bottom}, mShadow);
    // Drawn after the white fill, which would otherwise cover it. The left edge is the client
    // width less the picture's width, so the last column of the picture lands on the last column
    // of the client.
    dc.DrawBitmap(*mBanner, client.right - mBanner->Width(), 0);
    dc.PaintText(8, 8, u"Sample Tool 2.0", Rgb(0, 0, 0), true);
  }
  int paints = 0;

 private:
  std::shared_ptr<const Bitmap> mBanner;
  Colour mShadow;
};

// The window's pixels as the screen has them (UI thread).
class Capture {
 public:
  // Copies the client area into a 32-bit memory bitmap and keeps its own copy of the pixels. The
  // window must be painted before this runs, because the capture reads what is shown and asks for
  // no paint.
  explicit Capture(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    mWidth = client.right, mHeight = client.bottom;
    mPixels.resize(static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight));
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so row 0 of the buffer is the top
    // row of the window. At 32 bits a row needs no padding, which lets the whole picture be copied
    // in one block.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), mWidth, -mHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, surface);
    BitBlt(memory, 0, 0, mWidth, mHeight, screen, 0, 0, SRCCOPY);
    // GDI may batch its drawing, so the blit has to be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    std::memcpy(mPixels.data(), bits, mPixels.size() * 4);
    // The bitmap must be out of the memory context before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(surface);
    DeleteDC(memory);
    ReleaseDC(window, screen);
  }
  Colour At(int x, int y) const {
    // Rows lie one after another: with a width of 400, the pixel at x 5, y 2 is element 805.
    // Coordinates are not range-checked, so callers stay inside Width and Height.
    const std::uint32_t pixel = mPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth) + static_cast<std::size_t>(x)];
    // Each pixel holds blue in its lowest byte, then green, then red, so 0x00FF8000 gives red 255,
    // green 128, blue 0.
    return Rgb(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel));
  }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }

 private:
  int mWidth = 0, mHeight = 0;
  std::vector<std::uint32_t> mPixels;
};

// A pixel of a picture of the backend (UI thread).
Colour PixelOf(const Bitmap& bitmap, int x, int y) {
  HDC memory = CreateCompatibleDC(nullptr);
  // The reference cast throws if the picture is not a GdiBitmap, so this helper works only with
  // pictures of the GDI backend.
  HGDIOBJ old = SelectObject(memory, dynamic_cast<const GdiBitmap&>(bitmap).Handle());
  const COLORREF pixel = GetPixel(memory, x, y);
  SelectObject(memory, old);
  DeleteDC(memory);
  return Rgb(GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
}

using Win32PaintTest = Win32BackendTest;

TEST_F(Win32PaintTest, ChildIsPaintedThroughItsHandlerAboveTheControls) {
  Start();
  const std::shared_ptr<const Bitmap> banner = mBackend->LoadBitmapResource(130);
  ASSERT_NE(banner, nullptr);
  // Declared outside the UI-thread call because the child paints through this object. It has to
  // outlive the child, which is destroyed before the call ends.
  StripPainter painter(banner, mBackend->GetSysColour(SysColour::ButtonShadow));
  ASSERT_TRUE(mBackend->RunOnUi([&] {
    CRect client;
    ASSERT_TRUE(mBackend->GetClientRect(kDialogWindow, client));
    ASSERT_TRUE(mBackend->CreateChild(kStrip, {0, 0, client.right, 60}, painter));
    HWND strip = mBackend->Control(kStrip);
    ASSERT_NE(strip, nullptr);
    // Above the label the strip covers.
    EXPECT_EQ(GetWindow(strip, GW_HWNDFIRST), strip);
    // Forces the pending paint at once, and Settle then handles what else is queued, so that the
    // capture finds the strip drawn.
    UpdateWindow(strip);
    Settle();
    EXPECT_GT(painter.paints, 0);
    const Capture shot(strip);
    ASSERT_EQ(shot.Height(), 60);
    const int w = shot.Width();
    EXPECT_EQ(shot.At(1, 1), kWhite);
    // With a banner 129 wide the picture starts at w - 129, so this is the last white column to
    // its left.
    EXPECT_EQ(shot.At(w - 130, 30), kWhite);
    for (int y : {0, 20, 57}) {
      // Strip column w - 129 + k shows banner column k: w - 1 is column 128, the last, and w - 100
      // is column 29. The rows tried are the first, one within and the last of a picture 58 high.
      EXPECT_EQ(shot.At(w - 1, y), PixelOf(*banner, 128, y)) << y;
      EXPECT_EQ(shot.At(w - 129, y), PixelOf(*banner, 0, y)) << y;
      EXPECT_EQ(shot.At(w - 100, y), PixelOf(*banner, 29, y)) << y;
    }
    EXPECT_EQ(shot.At(5, 59), mBackend->GetSysColour(SysColour::ButtonShadow));
    // The exact shape of the letters depends on the font, so the test counts dark pixels where the
    // text starts and asks only for more than a few.
    int dark = 0;
    for (int y = 8; y < 30; ++y)
      for (int x = 8; x < 150; ++x) dark += shot.At(x, y).red < 100;
    EXPECT_GT(dark, 20);  // the text's pixels
    // Asked again, it paints again; destroyed, it is gone.
    const int paints = painter.paints;
    mBackend->Invalidate(kStrip);
    UpdateWindow(strip);
    EXPECT_GT(painter.paints, paints);
    mBackend->DestroyChild(kStrip);
    EXPECT_FALSE(IsWindow(strip));
  }));
}

TEST_F(Win32PaintTest, SystemColoursAreTheDesktops) {
  // The expected value is read from the system at run time, so the test holds under whichever
  // colour scheme the desktop has.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(mBackend->GetSysColour(SysColour::ButtonFace), Rgb(GetRValue(face), GetGValue(face), GetBValue(face)));
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_EQ(mBackend->GetSysColour(SysColour::ButtonHighlight),
            Rgb(GetRValue(light), GetGValue(light), GetBValue(light)));
}

}  // namespace
}  // namespace freshen::test
