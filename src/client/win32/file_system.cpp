/*
 * Creates, judges, deletes and probes files and folders on Windows, taking UTF-16 paths and
 * converting them with Wide before a system call. Creating, judging and deleting go through
 * HeldFolders, which opens the folders on the way before the last entry is touched. Judging and
 * deleting then work on one open handle instead of looking the path up again. Failures come back
 * as false.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <string>

#include "win32/unique_handle.h"
#include "win32/user_folders.h"
#include "win32/wide_string.h"

namespace freshen::platform {

const char16_t kPathSeparator = u'\\';

namespace {

// Creates every missing folder of the path; true when it is a folder afterwards.
bool MakeFolders(const std::wstring& path) {
  // Starts past the root, which cannot be created. For "C:\a\b\" the root length is 3, so "C:\a"
  // and then "C:\a\b" are made; a last part with no separator after it is not created.
  for (std::size_t pos = PathRootLength(FromWide(path)); pos < path.size(); ++pos) {
    // The result is ignored because an existing folder fails here too; the attributes read after
    // the loop decide.
    if (IsSeparator(path[pos])) CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The length of a root after a prefix that names a server: "server\share\".
std::size_t ShareRootLength(const std::u16string& path, std::size_t at) {
  // For "\\server\share\x" and a start of 2, the second separator is at 14 and the result is 15.
  // With fewer than two separators the whole path counts as root.
  for (int separators = 0; at < path.size(); ++at) {
    if (path[at] == u'\\' || path[at] == u'/') {
      if (++separators == 2) return at + 1;
    }
  }
  return path.size();
}

}  // namespace

bool GetUserTempFolder(std::u16string& folder) {
  std::wstring temp;
  if (!TempFolder(temp) || !MakeFolders(temp)) return false;
  folder = FromWide(temp);
  return true;
}

// True only when this call made the folder. One that already existed gives false with
// ERROR_ALREADY_EXISTS, while `refused` and `refusal` are written in every case.
bool CreateFolder(const std::u16string& path, std::u16string& refused, FolderRefusal& refusal) {
  HeldFolders folders;
  bool created = false;
  RefusedFolder refusedFolder;
  const bool opened = folders.Open(Wide(path), true, created, refusedFolder);
  refused = FromWide(refusedFolder.path);
  refusal = refusedFolder.refusal;
  if (!opened) return false;
  if (!created) SetLastError(ERROR_ALREADY_EXISTS);
  return created;
}

bool CreateFolder(const std::u16string& path) {
  std::u16string refused;
  FolderRefusal refusal = FolderRefusal::kNone;
  return CreateFolder(path, refused, refusal);
}

bool IsFolderOwnedByUser(const std::u16string& path) {
  std::wstring folder = Wide(path);
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  HeldFolders parents;
  std::wstring name;
  RefusedFolder refused;
  if (!parents.OpenParent(folder, name, refused)) return false;
  // Backup semantics are needed to open a folder at all, and the reparse flag opens a link itself.
  // Without FILE_SHARE_DELETE nobody can rename or remove the folder while it is judged.
  const UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return handle && JudgeFolder(handle.Get()) == FolderRefusal::kNone;
}

std::size_t PathRootLength(const std::u16string& path) {
  const auto separator = [&path](std::size_t at) { return at < path.size() && (path[at] == u'\\' || path[at] == u'/'); };
  const auto drive = [&path, &separator](std::size_t at) -> std::size_t {
    if (path.size() < at + 2 || path[at + 1] != u':') return 0;
    return separator(at + 2) ? 3 : 2;
  };
  // "\\?\C:\", "\\?\UNC\server\share\", "\\server\share\", "C:\", "C:" and "\".
  if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\")) {
    if (path.compare(4, 4, u"UNC\\") == 0) return ShareRootLength(path, 8);
    const std::size_t root = drive(4);
    // "\\?\C:\a" gives 4 + 3 = 7; with no drive after the prefix, the prefix alone is the root.
    return root == 0 ? 4 : 4 + root;
  }
  // Must follow the prefix test, since "\\?\" starts with two separators as well.
  if (separator(0) && separator(1)) return ShareRootLength(path, 2);
  if (const std::size_t root = drive(0); root != 0) return root;
  return separator(0) ? 1 : 0;
}

bool DeleteFileAt(const std::u16string& path) {
  HeldFolders folders;
  std::wstring name;
  RefusedFolder refused;
  const std::wstring file = Wide(path);
  if (!folders.OpenParent(file, name, refused)) return false;
  // The entry itself, a link included: never what a link points at.
  const UniqueHandle handle(CreateFileW(file.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!handle) return false;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle.Get(), FileBasicInfo, &basic, sizeof basic)) return false;
  // A real folder is refused, but a link to a folder passes, as only the link goes.
  if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // A read-only mark keeps nobody from removing a file of their own folder, as elsewhere.
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    // Zero attributes would mean "leave unchanged" to the system, so the read-only mark would
    // stay.
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle.Get(), FileBasicInfo, &basic, sizeof basic)) return false;
  }
  // This only marks the entry; it disappears once the last handle to it is closed.
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(handle.Get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// A program needs no mark to run here; the file must still be a regular one.
bool MakeExecutable(const std::u16string& path) {
  return static_cast<bool>(
      OpenRegularFile(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
}

bool CanOpenForReading(const std::u16string& path) {
  return static_cast<bool>(
      OpenRegularFile(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
}

}  // namespace freshen::platform
