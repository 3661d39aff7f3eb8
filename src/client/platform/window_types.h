// Plain window types and the numeric constants the client's windows speak in.
#pragma once

#include <cstdint>

namespace freshen {

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const CRect&) const = default;
};

struct CSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const CSize&) const = default;
};

// A colour as red, green and blue.
struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Colour&) const = default;
};
constexpr Colour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return {red, green, blue}; }

// The desktop's colours the client's own controls draw with.
enum class SysColour { ButtonFace, ButtonShadow, ButtonHighlight };

// Show commands.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShow = 5;

// Position-change flags.
inline constexpr unsigned kSwpNoSize = 0x0001;
inline constexpr unsigned kSwpNoMove = 0x0002;
inline constexpr unsigned kSwpNoZOrder = 0x0004;
inline constexpr unsigned kSwpNoRedraw = 0x0008;
inline constexpr unsigned kSwpShowWindow = 0x0040;
inline constexpr unsigned kSwpHideWindow = 0x0080;

// Where a position change puts the window in the z-order.
enum class ZOrder { Unchanged, Top, TopMost };

// Message boxes: buttons, icons and answers.
inline constexpr unsigned kMbOk = 0x0000;
inline constexpr unsigned kMbYesNo = 0x0004;
inline constexpr unsigned kMbIconWarning = 0x0030;
inline constexpr unsigned kMbIconQuestion = 0x0020;
inline constexpr unsigned kMbIconError = 0x0010;
inline constexpr unsigned kMbIconInformation = 0x0040;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// A pending change of the dialog window's position or visibility.
struct WindowPos {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  unsigned flags = 0;
};

// A message on its way to dispatch; key presses carry their key code in wParam.
struct Msg {
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
};
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uintptr_t kVkTab = 9;
inline constexpr std::uintptr_t kVkReturn = 13;
inline constexpr std::uintptr_t kVkEscape = 27;
inline constexpr std::uintptr_t kVkSpace = 32;

}  // namespace freshen
