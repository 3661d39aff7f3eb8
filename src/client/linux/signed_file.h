// Layout of a signed program file: the payload (the program as built), the DER of a detached CMS
// (PKCS#7) SignedData over the payload, the DER's length as 8 bytes little-endian, and the 8-byte
// magic "TFSIGv1\0". freshen-sign writes it; the worker check reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace freshen::signed_file {

inline constexpr std::size_t kTrailerSize = 16;

struct Parts {
  std::span<const std::uint8_t> payload;
  std::span<const std::uint8_t> signature;  // the DER
};

// Where the parts of a signed file lie: the payload from the start, the DER right after it.
struct Layout {
  std::uint64_t payloadSize = 0;
  std::uint64_t signatureSize = 0;
};

// True when the bytes end with the magic, whether or not the rest is sound.
bool HasMagic(std::span<const std::uint8_t> bytes);

// The layout of a file of `fileSize` bytes from its last kTrailerSize bytes; false when they lack the
// magic or the length does not fit inside the file.
bool Locate(std::span<const std::uint8_t> trailer, std::uint64_t fileSize, Layout& layout);

// Splits signed bytes; false when they lack the magic or the length does not fit inside them.
bool Split(std::span<const std::uint8_t> bytes, Parts& parts);

// The length and the magic that follow a signature of that size.
std::vector<std::uint8_t> Trailer(std::size_t signatureSize);

}  // namespace freshen::signed_file
