// The one way into the client's folders below the user's temporary folder on Windows: folder by
// folder from the temporary folder, never through a reparse point (a link or a junction), only through
// folders of the user's own that no one else may write to. The folders on the way stay open, denying
// their renaming and deletion, while their holder lives, so that the path keeps naming what was checked.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "win32/unique_handle.h"

namespace freshen::platform {

// The folder that was refused and why; refusal stays kNone when a failure was no refusal.
struct RefusedFolder {
  std::wstring path;
  FolderRefusal refusal = FolderRefusal::kNone;
};

// The system's temporary folder for the user (GetTempPathW), ending in a backslash; nothing is created.
bool TempFolder(std::wstring& folder);

// True for both separators that Windows paths accept.
constexpr bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Folders held open on the way to a path.
class HeldFolders {
 public:
  // Opens the folder at an absolute path. Below the temporary folder each folder on the way is opened
  // without following a reparse point and refused (refused set, last error ERROR_CANT_RESOLVE_FILENAME,
  // ERROR_DIRECTORY or ERROR_ACCESS_DENIED) unless it is the user's own and no one else may write to it;
  // with createLast the last one is made, private to the user, when missing, and created tells whether
  // it was. Other paths are opened as named. False (last error set) on failure.
  bool Open(const std::wstring& path, bool createLast, bool& created, RefusedFolder& refused);
  // Opens the folder that holds the file at path, as Open does; name receives the file's name.
  bool OpenParent(const std::wstring& path, std::wstring& name, RefusedFolder& refused);
  // The last folder opened.
  HANDLE Last() const { return mFolders.empty() ? nullptr : mFolders.back().Get(); }

 private:
  std::vector<UniqueHandle> mFolders;
};

// Opens the file at an absolute path as a regular disk file: its folder as HeldFolders opens it (held
// in folders for as long as the caller keeps them), the file itself never through a reparse point
// (CreateFileW's arguments; FILE_READ_ATTRIBUTES is added). An empty handle, with the last error set,
// unless it is a regular disk file: anything else gives ERROR_ACCESS_DENIED.
UniqueHandle OpenRegularFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                             HeldFolders& folders);
UniqueHandle OpenRegularFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Why the folder open in handle (with READ_CONTROL and FILE_READ_ATTRIBUTES) may not hold the client's
// files; kNone when it may.
FolderRefusal JudgeFolder(HANDLE folder);

}  // namespace freshen::platform
