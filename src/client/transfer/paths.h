// Where the client keeps its files, and the small path and text helpers the transfer, process and
// logging code share. Folder functions log their own failures through the log facade.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace freshen {

struct ProgramInfo;

// The user's temporary folder plus "Tessik Software" and a separator; created when missing.
bool GetTempFolder(std::u16string& path);

// One level, or every missing parent too; true when the folder exists afterwards. Below the user's
// temporary folder a link, or a folder that is not the user's own or that others may write to, on
// the way fails it, with a log line that names that folder and why.
bool CreateDirectories(const std::u16string& path, bool recursive);

// Work folder plus "<safe name> <major version>" (or the current time when there is no version).
bool GetCacheFolder(const ProgramInfo& info, std::u16string& path, bool finalSeparator);

std::u16string MakeSafeName(std::u16string_view text);

// Splits at the first two dots; false (with the parts set so far) when there are fewer.
bool SplitVersion(std::u16string_view version, std::u16string& major, std::u16string& minor,
                  std::u16string& build);

std::u16string FormatSize(std::uint32_t bytes);

// The text of the calling thread's last system error, without any CR or LF.
std::u16string FormatSystemError();

bool FileExists(const std::u16string& path);

}  // namespace freshen
