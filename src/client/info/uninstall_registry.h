// The product's facts from the system's uninstall entries, found by installation folder or name.
#pragma once

#include <string>
#include <string_view>

namespace freshen {

struct ProgramInfo;

inline constexpr std::u16string_view UninstallKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// 1 and the name of the uninstall subkey whose value equals the wanted text (letters A-Z compared
// without case; the newest "InstallDate" wins, then the one enumerated last), else 0.
int FindUninstallKey(std::u16string_view valueName, std::u16string_view wanted, std::u16string& keyName);

// 1 and the subkey found by folder, by folder with "Programme" read as "Program Files", or by name.
int GetUninstallRegKey(const ProgramInfo& info, std::u16string& keyName);

// 1 when the record was filled from an uninstall entry.
int ReadFromRegistry(ProgramInfo& info);

}  // namespace freshen
