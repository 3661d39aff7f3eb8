// Drawing the client's own windows: pictures, and the drawing context a window is painted with.
#pragma once

#include <string_view>

#include "platform/window_types.h"

namespace freshen {

// A picture in memory, made by the window backend. Immutable once made; any thread may hold it.
class Bitmap {
 public:
  virtual ~Bitmap() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// A window's drawing surface during one paint, in the window's client pixels.
class CDC {
 public:
  virtual ~CDC() = default;
  virtual void FillSolidRect(const CRect& rect, Colour colour) = 0;
  // The picture in its own size, its top-left corner at (x, y).
  virtual void DrawBitmap(const Bitmap& bitmap, int x, int y) = 0;
  // One line of text with a transparent background, its top-left corner at (x, y), in the dialog's
  // font or in the bold variant of it.
  virtual void PaintText(int x, int y, std::u16string_view text, Colour colour, bool bold) = 0;
};

// A window of the client's own drawing: painted on the UI thread whenever the backend needs it.
class PaintHandler {
 public:
  virtual ~PaintHandler() = default;
  virtual void OnPaint(CDC& dc, const CRect& client) = 0;
};

}  // namespace freshen
