/*
 * Builds and creates a product's cache folder, two levels below the temporary folder; path is
 * written last, so it stays untouched when that folder cannot be found.
 */
#include <chrono>
#include <cstdint>

#include "info/program_info.h"
#include "platform/file_system.h"
#include "text/format.h"
#include "transfer/paths.h"

namespace freshen {

bool GetCacheFolder(const ProgramInfo& info, std::u16string& path, bool finalSeparator) {
  std::u16string folder;
  if (!GetTempFolder(folder)) return false;
  folder += u"Tessik Freshen";
  // Not recursive, so this level has to come before the one below it.
  CreateDirectories(folder, false);
  folder += platform::kPathSeparator;

  const std::u16string safeName = MakeSafeName(info.ProgramName);
  if (!info.ProgramVersion.empty()) {
    std::u16string major, minor, build;
    SplitVersion(info.ProgramVersion, major, minor, build);
    folder = Format(u"%s%s %s", folder, safeName, major);
  } else {
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Without a version, the seconds since the clock's epoch take its place, so calls in different
    // seconds name different folders.
    folder = Format(u"%s%s %lld", folder, safeName, seconds);
  }
  CreateDirectories(folder, false);
  if (finalSeparator) folder += platform::kPathSeparator;
  path = folder;
  return true;
}

}  // namespace freshen
