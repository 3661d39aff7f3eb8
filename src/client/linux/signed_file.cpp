/*
 * Finds the parts of a signed file from its end backwards, and builds the trailer that closes one.
 * Split hands the last bytes to Locate, which checks the magic and turns the stored length into
 * sizes. Split then cuts views that own nothing, so the caller's bytes must outlive them.
 */
#include "linux/signed_file.h"

#include <algorithm>
#include <array>

namespace freshen::signed_file {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'T', 'F', 'S', 'I', 'G', 'v', '1', '\0'};
constexpr std::size_t kLengthSize = 8;

}  // namespace

bool HasMagic(std::span<const std::uint8_t> bytes) {
  // The size test comes first, since stepping back from the end of shorter bytes would leave the
  // span.
  return bytes.size() >= kMagic.size() &&
         std::equal(kMagic.begin(), kMagic.end(), bytes.end() - kMagic.size());
}

bool Locate(std::span<const std::uint8_t> trailer, std::uint64_t fileSize, Layout& layout) {
  if (trailer.size() != kTrailerSize || fileSize < kTrailerSize || !HasMagic(trailer)) return false;
  const std::uint64_t trailerAt = fileSize - kTrailerSize;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < kLengthSize; ++i) length |= std::uint64_t{trailer[i]} << (8 * i);
  // Comparing with trailerAt keeps the subtraction below from wrapping: in a 1000-byte file
  // trailerAt is 984, so a length of 200 leaves a payload of 784.
  if (length == 0 || length > trailerAt) return false;
  layout = {trailerAt - length, length};
  return true;
}

bool Split(std::span<const std::uint8_t> bytes, Parts& parts) {
  Layout layout;
  if (bytes.size() < kTrailerSize || !Locate(bytes.last(kTrailerSize), bytes.size(), layout)) return false;
  parts.payload = bytes.first(static_cast<std::size_t>(layout.payloadSize));
  parts.signature = bytes.subspan(parts.payload.size(), static_cast<std::size_t>(layout.signatureSize));
  return true;
}

std::vector<std::uint8_t> Trailer(std::size_t signatureSize) {
  std::vector<std::uint8_t> trailer;
  const std::uint64_t length = signatureSize;
  for (std::size_t i = 0; i < kLengthSize; ++i)
    trailer.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  trailer.insert(trailer.end(), kMagic.begin(), kMagic.end());
  return trailer;
}

}  // namespace freshen::signed_file
