// Folders and files as the client needs them. Paths are UTF-16; failures set the thread's last
// system error (system_error.h). Blocking, callable from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace freshen::platform {

// The platform's path separator; every rule about a trailing separator uses this one.
extern const char16_t kPathSeparator;

// The user's own temporary folder, ending in the separator; false when the system has none.
bool GetUserTempFolder(std::u16string& folder);

// Creates one folder (private to the user where the platform has permissions). False when it
// could not be created, also when it exists already; the last system error tells which.
bool CreateFolder(const std::u16string& path);

// True when the folder belongs to the calling user, so that the client may keep its files there.
bool IsFolderOwnedByUser(const std::u16string& path);

// Length of the root prefix ("/" or "C:\") that is never created.
std::size_t PathRootLength(const std::u16string& path);

// Deletes a file; false (with the last system error set) when it could not be deleted.
bool DeleteFileAt(const std::u16string& path);

// Lets the user run a downloaded program file (on Linux: mode 0700; on Windows nothing to do).
bool MakeExecutable(const std::u16string& path);

// True when the file can be opened for reading.
bool CanOpenForReading(const std::u16string& path);

}  // namespace freshen::platform
