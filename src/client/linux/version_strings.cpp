#include "platform/version_strings.h"

#include <vector>

#include "linux/elf_section.h"
#include "linux/version_section.h"
#include "platform/file_system.h"
#include "platform/process_command_line.h"
#include "text/convert.h"

namespace freshen::platform {

namespace {

// Far above any real table; keeps a damaged header from asking for a huge buffer.
constexpr std::size_t kMaxTableBytes = 1 << 20;

}  // namespace

bool ReadVersionStrings(const std::u16string& path, VersionResource& out) {
  out = {};
  std::u16string fullPath = path;
  if (path.find(kPathSeparator) == std::u16string::npos) {
    // Like the system's search for a program file: a bare name is looked for beside the running program.
    const std::u16string own = OwnExecutablePath();
    const std::size_t separator = own.rfind(kPathSeparator);
    if (separator == std::u16string::npos) return false;
    fullPath = own.substr(0, separator + 1) + path;
  }
  // The running program is read through its image, which stays even when its file is replaced.
  const std::string file = fullPath == OwnExecutablePath() ? "/proc/self/exe" : ToUtf8(fullPath);
  std::vector<unsigned char> table;
  if (!elf::ReadSection(file, version_section::kSectionName, kMaxTableBytes, table)) return false;
  return version_section::ParseTable(table, out);
}

}  // namespace freshen::platform
