// Version strings on Windows: the file's version resource, walked block by block, since the system's
// own query finds a named string but cannot list them.
#include "platform/version_strings.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/process_command_line.h"
#include "win32/version_resource.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

constexpr std::size_t kHeaderBytes = 6;  // length, value length, type
constexpr std::uint16_t kTextType = 1;

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::size_t Align4(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

// One block: its key, its value's bytes and its children's bytes, all inside the block's length.
struct Block {
  std::u16string key;
  std::uint16_t type = 0;
  std::span<const std::uint8_t> value;
  std::size_t childrenBegin = 0;
  std::size_t end = 0;
};

// Reads the block at `at`, which must end by `limit`. Offsets count from the resource's start, which
// is where the alignment counts from.
bool ReadBlock(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t limit, Block& block) {
  if (limit > bytes.size() || at > limit || limit - at < kHeaderBytes) return false;
  const std::size_t length = Read16(bytes, at);
  const std::size_t valueLength = Read16(bytes, at + 2);
  block.type = Read16(bytes, at + 4);
  if (length < kHeaderBytes || length > limit - at) return false;
  block.end = at + length;
  block.key.clear();
  std::size_t pos = at + kHeaderBytes;
  for (;; pos += 2) {
    if (block.end - pos < 2) return false;  // the key runs past the block
    const char16_t c = Read16(bytes, pos);
    if (c == u'\0') break;
    block.key += c;
  }
  pos = Align4(pos + 2);
  const std::size_t valueBytes = block.type == kTextType ? 2 * valueLength : valueLength;
  if (valueBytes == 0) {
    block.value = {};
    pos = std::min(pos, block.end);
  } else {
    if (pos > block.end || valueBytes > block.end - pos) return false;
    block.value = bytes.subspan(pos, valueBytes);
    pos += valueBytes;
  }
  block.childrenBegin = std::min(Align4(pos), block.end);
  return true;
}

// Calls visit for each child of parent, in order; false when a child is damaged or visit says so.
template <typename Visit>
bool ForEachChild(std::span<const std::uint8_t> bytes, const Block& parent, Visit visit) {
  std::size_t at = parent.childrenBegin;
  // Fewer bytes than a header are the padding after the last child.
  while (parent.end - at >= kHeaderBytes) {
    Block child;
    if (!ReadBlock(bytes, at, parent.end, child) || !visit(child)) return false;
    at = std::min(Align4(child.end), parent.end);
  }
  return true;
}

// The text of a string block: its value up to the first null character.
std::u16string ValueText(const Block& block) {
  std::u16string text;
  for (std::size_t pos = 0; pos + 1 < block.value.size(); pos += 2) {
    const char16_t c = Read16(block.value, pos);
    if (c == u'\0') break;
    text += c;
  }
  return text;
}

// "040704b0" as language and code page; nullopt for any other key.
std::optional<std::uint32_t> TableId(std::u16string_view key) {
  if (key.size() != 8) return std::nullopt;
  std::uint32_t id = 0;
  for (const char16_t c : key) {
    std::uint32_t digit = 0;
    if (c >= u'0' && c <= u'9')
      digit = static_cast<std::uint32_t>(c - u'0');
    else if (c >= u'a' && c <= u'f')
      digit = static_cast<std::uint32_t>(c - u'a' + 10);
    else if (c >= u'A' && c <= u'F')
      digit = static_cast<std::uint32_t>(c - u'A' + 10);
    else
      return std::nullopt;
    id = id << 4 | digit;
  }
  return id;
}

struct StringTable {
  std::uint32_t id = 0;
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

bool IsBareName(const std::u16string& path) { return path.find_first_of(u"\\/:") == std::u16string::npos; }

}  // namespace

bool ParseVersionResource(std::span<const std::uint8_t> bytes, VersionResource& out) {
  out = {};
  Block root;
  if (!ReadBlock(bytes, 0, bytes.size(), root) || root.key != u"VS_VERSION_INFO") return false;
  std::vector<StringTable> tables;
  std::optional<std::vector<std::pair<std::uint16_t, std::uint16_t>>> translations;
  const bool read = ForEachChild(bytes, root, [&](const Block& section) {
    if (section.key == u"StringFileInfo") {
      return ForEachChild(bytes, section, [&](const Block& table) {
        const std::optional<std::uint32_t> id = TableId(table.key);
        if (id) tables.push_back({*id, {}});
        return ForEachChild(bytes, table, [&](const Block& string) {
          if (id) tables.back().strings.emplace_back(string.key, ValueText(string));
          return true;
        });
      });
    }
    if (section.key == u"VarFileInfo") {
      return ForEachChild(bytes, section, [&](const Block& var) {
        if (var.key != u"Translation" || translations) return true;
        // Pairs of language and code page; a part of a pair is a lying length.
        if (var.value.size() % 4 != 0) return false;
        translations.emplace();
        for (std::size_t pos = 0; pos < var.value.size(); pos += 4)
          translations->emplace_back(Read16(var.value, pos), Read16(var.value, pos + 2));
        return true;
      });
    }
    return true;
  });
  if (!read) return false;
  if (!translations) return true;
  for (const auto& [language, codePage] : *translations) {
    VersionTranslation translation;
    translation.Language = language;
    translation.CodePage = codePage;
    const std::uint32_t id = static_cast<std::uint32_t>(language) << 16 | codePage;
    // The system's query finds the first table of that language and code page.
    for (const StringTable& table : tables) {
      if (table.id == id) {
        translation.Strings = table.strings;
        break;
      }
    }
    out.Translations.push_back(std::move(translation));
  }
  return true;
}

bool ReadVersionStrings(const std::u16string& path, VersionResource& out) {
  out = {};
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  std::u16string fullPath = path;
  if (IsBareName(path)) {
    // A bare name is the file beside the running program, not one the system's search might find
    // elsewhere (the current folder, the PATH).
    const std::u16string own = OwnExecutablePath();
    const std::size_t separator = own.rfind(kPathSeparator);
    if (separator == std::u16string::npos) return false;
    fullPath = own.substr(0, separator + 1) + path;
  }
  const std::wstring file = Wide(fullPath);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<std::uint8_t> buffer(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, buffer.data())) return false;
  return ParseVersionResource(buffer, out);
}

}  // namespace freshen::platform
