/*
 * Decodes the version table of a program file into a VersionResource. ParseTable runs
 * ParseTranslations over a TableReader, whose position moves forward with each successful read, so
 * the order of the calls is the table's layout. The first failed read ends the parse, and
 * ParseTable then drops whatever had been collected. Bytes left over after the last string are not
 * looked at.
 */
#include "linux/version_section.h"

#include <algorithm>
#include <string>
#include <utility>

namespace freshen::version_section {

namespace {

// Reads the table front to back; every read fails once the bytes are exhausted.
class TableReader {
 public:
  explicit TableReader(std::span<const unsigned char> bytes) : mBytes(bytes) {}

  bool Number(std::uint16_t& value) {
    // mAt never passes the end, so this subtraction can't wrap.
    if (mBytes.size() - mAt < 2) return false;
    // The low byte comes first: 0x34 0x12 reads as 0x1234.
    value = static_cast<std::uint16_t>(mBytes[mAt] | (mBytes[mAt + 1] << 8));
    mAt += 2;
    return true;
  }

  bool Text(std::size_t length, std::u16string& text) {
    // Checked before the resize, so a wrong length allocates nothing. With 5 bytes left there is
    // room for 2 units, and a length of 3 fails.
    if ((mBytes.size() - mAt) / 2 < length) return false;
    text.resize(length);
    for (char16_t& c : text) {
      c = static_cast<char16_t>(mBytes[mAt] | (mBytes[mAt + 1] << 8));
      mAt += 2;
    }
    return true;
  }

  // Must be the first read: it compares from the start of the bytes and sets the position just
  // past the magic.
  bool Magic() {
    if (mBytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), mBytes.begin())) {
      return false;
    }
    mAt = kMagic.size();
    return true;
  }

 private:
  std::span<const unsigned char> mBytes;
  std::size_t mAt = 0;
};

bool ParseTranslations(TableReader& reader, platform::VersionResource& out) {
  std::uint16_t translationCount = 0;
  if (!reader.Magic() || !reader.Number(translationCount)) return false;
  for (std::uint16_t t = 0; t < translationCount; ++t) {
    platform::VersionTranslation translation;
    std::uint16_t stringCount = 0;
    if (!reader.Number(translation.Language) || !reader.Number(translation.CodePage) ||
        !reader.Number(stringCount)) {
      return false;
    }
    for (std::uint16_t s = 0; s < stringCount; ++s) {
      std::uint16_t nameLength = 0, valueLength = 0;
      std::u16string name, value;
      // Both lengths precede both texts, so they are read before either text.
      if (!reader.Number(nameLength) || !reader.Number(valueLength) || !reader.Text(nameLength, name) ||
          !reader.Text(valueLength, value)) {
        return false;
      }
      translation.Strings.emplace_back(std::move(name), std::move(value));
    }
    out.Translations.push_back(std::move(translation));
  }
  return true;
}

}  // namespace

bool ParseTable(std::span<const unsigned char> bytes, platform::VersionResource& out) {
  out = {};
  TableReader reader(bytes);
  if (ParseTranslations(reader, out)) return true;
  // Translations completed before the failure are already in out.
  out = {};
  return false;
}

}  // namespace freshen::version_section
