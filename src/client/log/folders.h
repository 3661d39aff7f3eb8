// The user's temporary folder, which holds the log, and the folder creation and error text that its
// making needs. The folder functions log their own failures through the log facade.
#pragma once

#include <string>

namespace freshen {

// The user's temporary folder plus "Tessik Software" and a separator; created when missing.
bool GetTempFolder(std::u16string& path);

// One level, or every missing parent too; true when the folder exists afterwards. Below the user's
// temporary folder a link, or a folder that is not the user's own or that others may write to, on
// the way fails it, with a log line that names that folder and why.
bool CreateDirectories(const std::u16string& path, bool recursive);

// The text of the calling thread's last system error, without any CR or LF.
std::u16string FormatSystemError();

}  // namespace freshen
