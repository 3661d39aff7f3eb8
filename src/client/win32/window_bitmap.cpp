// Pictures as GDI bitmaps: the module's bitmap resources, and bitmap files read and checked in full
// before GDI sees a byte of them.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "build_settings.h"
#include "platform/embedded_resources.h"
#include "win32/wide_string.h"
#include "win32/window_backend.h"

namespace freshen {
namespace {

// Larger sides than any banner has; they keep the pixel arithmetic far from overflow.
constexpr std::int64_t kMaxSide = 8192;

template <typename T>
T ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A bitmap file's picture, or null unless the file is an uncompressed bitmap whose headers, palette
// and rows all lie within its bytes.
std::shared_ptr<const Bitmap> BitmapOfBytes(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kFileHeader = sizeof(BITMAPFILEHEADER);
  if (bytes.size() < kFileHeader + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  const auto info = ReadAt<BITMAPINFOHEADER>(bytes, kFileHeader);
  const std::uint32_t pixelsAt = ReadAt<BITMAPFILEHEADER>(bytes, 0).bfOffBits;
  if (info.biSize < sizeof(BITMAPINFOHEADER) || info.biSize > bytes.size() - kFileHeader) return nullptr;
  const std::int64_t width = info.biWidth;
  const std::int64_t height = info.biHeight < 0 ? -static_cast<std::int64_t>(info.biHeight) : info.biHeight;
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || info.biPlanes != 1) return nullptr;
  const int bits = info.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  const bool masks = info.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
  if (info.biCompression != BI_RGB && !masks) return nullptr;
  const std::uint64_t maxColours = bits <= 8 ? (1u << bits) : 0;
  if (bits <= 8 && info.biClrUsed > maxColours) return nullptr;
  const std::uint64_t colours = bits <= 8 ? (info.biClrUsed ? info.biClrUsed : maxColours) : 0;
  // The masks lie inside a larger header, or right after the basic one; the palette after both.
  const std::uint64_t masksAt = kFileHeader + sizeof(BITMAPINFOHEADER);
  const std::uint64_t paletteAt =
      kFileHeader + info.biSize + (masks && info.biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0);
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  const std::uint64_t pixelSize = stride * static_cast<std::uint64_t>(height);
  if (paletteAt + colours * 4 > pixelsAt || pixelsAt > bytes.size() || pixelSize > bytes.size() - pixelsAt)
    return nullptr;

  // GDI's header: the basic info header, the masks, the palette.
  std::vector<std::uint8_t> header(sizeof(BITMAPINFOHEADER) + (masks ? 12 : 0) + colours * 4);
  BITMAPINFOHEADER basic = info;
  basic.biSize = sizeof(BITMAPINFOHEADER);
  basic.biSizeImage = 0;
  basic.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(header.data(), &basic, sizeof basic);
  std::uint8_t* next = header.data() + sizeof basic;
  if (masks) {
    std::memcpy(next, bytes.data() + masksAt, 12);
    next += 12;
  }
  std::memcpy(next, bytes.data() + paletteAt, colours * 4);
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS,
                                    &pixels, nullptr, 0);
  if (!bitmap || !pixels) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  std::memcpy(pixels, bytes.data() + pixelsAt, pixelSize);
  return std::make_shared<GdiBitmap>(bitmap, static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

// The module's bitmap resource; a module without it takes the built-in picture of that id.
std::shared_ptr<const Bitmap> Win32Backend::LoadBitmapResource(int resource) {
  auto* bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource),
                                                 IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return BitmapOfBytes(EmbeddedResource(resource));
  BITMAP facts{};
  GetObjectW(bitmap, sizeof facts, &facts);
  return std::make_shared<GdiBitmap>(bitmap, facts.bmWidth, facts.bmHeight);
}

// Only bitmap files no larger than a banner may be are pictures; any other file gives none.
std::shared_ptr<const Bitmap> Win32Backend::LoadBitmapFile(std::u16string_view path) {
  std::ifstream file(std::filesystem::path(platform::Wide(path)), std::ios::binary);
  if (!file) return nullptr;
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    if (bytes.size() > build::kMaxBannerSize) return nullptr;
  }
  return BitmapOfBytes(bytes);
}

}  // namespace freshen
