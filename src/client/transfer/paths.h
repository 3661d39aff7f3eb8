// Where the client keeps a product's files, and the small path and text helpers the transfer and
// process code share. Folder functions log their own failures through the log facade.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log/folders.h"

namespace freshen {

struct ProgramInfo;

// Work folder plus "<safe name> <major version>" (or the current time when there is no version).
bool GetCacheFolder(const ProgramInfo& info, std::u16string& path, bool finalSeparator);

std::u16string MakeSafeName(std::u16string_view text);

// Splits at the first two dots; false (with the parts set so far) when there are fewer.
bool SplitVersion(std::u16string_view version, std::u16string& major, std::u16string& minor,
                  std::u16string& build);

std::u16string FormatSize(std::uint32_t bytes);

bool FileExists(const std::u16string& path);

}  // namespace freshen
