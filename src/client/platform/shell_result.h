// What opening an address with the desktop gives (WindowBackend::ShellOpen, StartBrowser and the
// programs started for them): a shell result code, greater than 32 on success, else the reason.
#pragma once

namespace freshen::platform {

constexpr bool ShellOpenSucceeded(int result) { return result > 32; }

// The success value the client's own starters give.
inline constexpr int kShellOpened = 33;

// The reasons.
inline constexpr int kShellOutOfResources = 0;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellOutOfMemory = 8;
inline constexpr int kShellBadProgramFile = 11;
inline constexpr int kShellSharingViolation = 26;
inline constexpr int kShellIncompleteAssociation = 27;
inline constexpr int kShellDdeTimeout = 28;
inline constexpr int kShellDdeFailed = 29;
inline constexpr int kShellDdeBusy = 30;
inline constexpr int kShellNoAssociation = 31;
inline constexpr int kShellLibraryNotFound = 32;

}  // namespace freshen::platform
