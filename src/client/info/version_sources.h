// The product facts kept in files: named version strings of a program file, the running client
// file itself, "VersionInfo.txt" in the installation folder, and the worker left in the cache folder.
#pragma once

#include <string>
#include <string_view>

#include "info/program_info.h"

namespace freshen {

// The string's text over all translations of the file's version strings, " / " before every
// translation but the first; false, with text empty, when no translation has the string.
bool QueryVersionString(const std::u16string& path, std::u16string_view name, std::u16string& text);

// The running client file's folder with a trailing separator, and its bare file name.
bool GetModulDirectory(std::u16string& directory);
bool GetOwnFileName(std::u16string& fileName);

// Fills the record from the client file's own strings; true only for a stub build that names its
// product, version and language (a stub lacking the last two still sets the name and IsStubExe).
bool ReadOwnVersionResource(ProgramInfo& info);

// Fills the record from the four lines of "VersionInfo.txt" in InstalledLocation; fields are set as
// their lines are read, so a shorter file changes the record and still fails.
bool ReadVersionInfoFile(ProgramInfo& info);

}  // namespace freshen
