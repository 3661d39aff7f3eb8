// A window as the screen shows it, caption and frame included, kept as 32-bit pixels (0xRRGGBB) and
// written to and read back from a PNG file through the system's imaging codecs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace freshen::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // rows top to bottom

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The window's rectangle as its desktop shows it; false when nothing could be read.
bool CaptureWindow(HWND window, Picture& picture);

// Saves the picture as PNG at `path`; false with `failure` set when it could not.
bool SavePng(const Picture& picture, const std::wstring& path, std::string& failure);

// Reads a PNG file back; false with `failure` set when it could not.
bool LoadPng(const std::wstring& path, Picture& picture, std::string& failure);

}  // namespace freshen::test
