/*
 * Finds characters a font can't show by comparing pixels. One memory bitmap is reused for the
 * whole text: each character is drawn on a freshly whitened cell, and the copy is compared with
 * reference drawings made the same way in the same font. Equal pixels therefore mean an equal
 * shape at an equal position.
 */
#include "rendered_glyphs.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace freshen::test {
namespace {

constexpr int kCell = 48;

// One character drawn black on white in a cell of its own, as pixels.
class GlyphCell {
 public:
  explicit GlyphCell(HFONT font) : mMemory(CreateCompatibleDC(nullptr)) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = kCell;
    // A negative height makes the rows run from the top down.
    format.bmiHeader.biHeight = -kCell;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    mBitmap = CreateDIBSection(mMemory, &format, DIB_RGB_COLORS, &mBits, nullptr, 0);
    mOldBitmap = SelectObject(mMemory, mBitmap);
    mOldFont = SelectObject(mMemory, font);
    SetBkMode(mMemory, TRANSPARENT);
    SetTextColor(mMemory, RGB(0, 0, 0));
  }
  ~GlyphCell() {
    // The old objects go back first, since a bitmap can't be deleted properly while selected; the
    // font stays the caller's.
    SelectObject(mMemory, mOldFont);
    SelectObject(mMemory, mOldBitmap);
    DeleteObject(mBitmap);
    DeleteDC(mMemory);
  }
  GlyphCell(const GlyphCell&) = delete;
  GlyphCell& operator=(const GlyphCell&) = delete;

  std::vector<std::uint32_t> Draw(std::u16string_view character) {
    std::vector<std::uint32_t> pixels(kCell * kCell, 0);
    // Without a bitmap every drawing is all zeros, equal to the reference boxes, so each non-blank
    // character is reported as undrawn.
    if (!mBits) return pixels;
    std::memset(mBits, 0xFF, pixels.size() * sizeof(std::uint32_t));
    const std::wstring text(character.begin(), character.end());
    TextOutW(mMemory, 4, 4, text.c_str(), static_cast<int>(text.size()));
    // GDI may batch drawing calls; the flush completes them before the bits are read directly.
    GdiFlush();
    std::memcpy(pixels.data(), mBits, pixels.size() * sizeof(std::uint32_t));
    // The top byte carries no colour. Masking it turns an untouched 0xFFFFFFFF into the 0xFFFFFF
    // that HasInk takes for white.
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFFu;
    return pixels;
  }

 private:
  HDC mMemory;
  HBITMAP mBitmap = nullptr;
  void* mBits = nullptr;
  HGDIOBJ mOldBitmap = nullptr;
  HGDIOBJ mOldFont = nullptr;
};

bool HasInk(const std::vector<std::uint32_t>& pixels) {
  for (const std::uint32_t pixel : pixels)
    if (pixel != 0xFFFFFFu) return true;
  return false;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\n' || c == u'\r' || c == u'\t'; }

}  // namespace

std::u16string UndrawnCharacters(HFONT font, std::u16string_view text) {
  GlyphCell cell(font);
  // Unassigned code points: no font has them, so every font draws its missing-glyph box.
  const std::vector<std::uint32_t> boxes[] = {cell.Draw(u"\u0378"), cell.Draw(u"\uFFFF")};
  std::u16string undrawn;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t length = 1;
    // A high surrogate takes the next unit with it: U+1F600 is D83D DE00, drawn as one character.
    // At the end of the text it is drawn alone.
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) length = 2;
    const std::u16string_view character = text.substr(i, length);
    i += length - 1;
    // Blanks leave no ink and would otherwise be reported.
    if (length == 1 && IsBlank(character[0])) continue;
    const std::vector<std::uint32_t> drawn = cell.Draw(character);
    if (!HasInk(drawn) || drawn == boxes[0] || drawn == boxes[1]) undrawn += character;
  }
  return undrawn;
}

std::u16string ChosenFace(HFONT font) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  wchar_t face[LF_FACESIZE] = {};
  const int length = GetTextFaceW(screen, LF_FACESIZE, face);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  // The returned length counts the terminating null: 6 for "Arial" gives five characters, and 0 on
  // failure gives an empty name.
  return std::u16string(face, face + (length > 0 ? length - 1 : 0));
}

}  // namespace freshen::test
