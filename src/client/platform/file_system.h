// Folders and files as the client needs them. Paths are UTF-16; failures set the thread's last
// system error (system_error.h). Below the user's temporary folder (GetUserTempFolder) nothing is
// reached through a link, and only through folders of the user's own that no one else may write to.
// Blocking, callable from any thread.
#pragma once

#include <cstddef>
#include <string>

namespace freshen::platform {

// The platform's path separator; every rule about a trailing separator uses this one.
extern const char16_t kPathSeparator;

// Why a folder below the user's temporary folder may not hold the client's files.
enum class FolderRefusal { kNone, kLink, kNotFolder, kOtherOwner, kWritableByOthers };

// The user's own temporary folder, ending in the separator; false when the system has none.
[[nodiscard]] bool GetUserTempFolder(std::u16string& folder);

// Creates one folder (private to the user where the platform has permissions). False when it
// could not be created, also when it exists already; the last system error tells which. False too
// when a folder on the way, this one included, is refused: refused names it and refusal says why.
[[nodiscard]] bool CreateFolder(const std::u16string& path, std::u16string& refused, FolderRefusal& refusal);
[[nodiscard]] bool CreateFolder(const std::u16string& path);

// True when the folder exists and may hold the client's files: the user's own, writable by no one
// else, not a link, and reached by the rules above.
bool IsFolderOwnedByUser(const std::u16string& path);

// Length of the root prefix ("/" or "C:\") that is never created.
std::size_t PathRootLength(const std::u16string& path);

// Deletes a file (a link itself, never its target); false (with the last system error set) when it
// could not be deleted.
[[nodiscard]] bool DeleteFileAt(const std::u16string& path);

// Lets the user run a downloaded program file (on Linux: mode 0700; on Windows nothing to do). False
// for anything but a regular file; a link is not followed.
[[nodiscard]] bool MakeExecutable(const std::u16string& path);

// True when the path names a regular file that can be opened for reading; a link is not followed and
// a pipe is not waited for.
bool CanOpenForReading(const std::u16string& path);

}  // namespace freshen::platform
