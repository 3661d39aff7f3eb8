#include "win32/user_folders.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace freshen::platform {

namespace {

// Rights that let their holder change what a folder holds, or who may.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Folders are opened to be judged only; without FILE_SHARE_DELETE nobody renames or removes them meanwhile.
constexpr DWORD kFolderAccess = FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

// One piece of the calling process's token (TOKEN_USER, TOKEN_OWNER) in a buffer of its own.
std::vector<BYTE> TokenPart(TOKEN_INFORMATION_CLASS part) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const UniqueHandle owner(token);
  DWORD size = 0;
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) return {};
  return buffer;
}

// The user's SID, and the SID the system makes owner of what the process creates (the user, or the
// administrators for an elevated administrator).
struct UserSids {
  std::vector<BYTE> user = TokenPart(TokenUser);
  std::vector<BYTE> owner = TokenPart(TokenOwner);
  PSID User() const { return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid; }
  PSID Owner() const {
    return owner.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner;
  }
  bool IsOwn(PSID sid) const {
    return (User() && EqualSid(sid, User())) || (Owner() && EqualSid(sid, Owner()));
  }
};

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// Who may write anyway: the user, the system itself, the administrators, and the owner's own rights.
bool IsTrusted(PSID sid, const UserSids& sids) {
  return sids.IsOwn(sid) || IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnown(sid, WinCreatorOwnerRightsSid) || IsWellKnown(sid, WinCreatorOwnerSid);
}

// True when an entry of the DACL that applies to the folder itself lets someone else write to it. A
// missing DACL lets everyone; an allowing entry whose SID cannot be read counts as someone else's.
bool WritableByOthers(const ACL* dacl, const UserSids& sids) {
  if (dacl == nullptr) return true;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), index, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kWriteRights) != 0 && !IsTrusted(sid, sids)) return true;
        break;
      }
      case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        if ((static_cast<const ACCESS_ALLOWED_ACE*>(entry)->Mask & kWriteRights) != 0) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// A security descriptor that gives the folder to the user, the system and the administrators only,
// inherited by what is made inside it.
LocalMemory PrivateFolderSecurity(const UserSids& sids) {
  wchar_t* sidText = nullptr;
  if (sids.User() == nullptr || !ConvertSidToStringSidW(sids.User(), &sidText)) return nullptr;
  const LocalMemory sidOwner(sidText);
  const std::wstring sddl =
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + std::wstring(sidText) + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  return LocalMemory(descriptor);
}

// Creates one folder, private to the user; true when it was made, false with ERROR_ALREADY_EXISTS
// when it was there.
bool MakePrivateFolder(const std::wstring& path) {
  const LocalMemory descriptor = PrivateFolderSecurity(UserSids());
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

// A missing folder is a path not found, as when a file is opened in it.
UniqueHandle OpenFolderHandle(const std::wstring& path, DWORD flags) {
  UniqueHandle folder(CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (!folder && GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
  return folder;
}

bool IsFolder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path lies inside the folder (which ends in a separator), compared as the file system compares names.
bool LiesBelow(const std::wstring& path, const std::wstring& folder) {
  return path.size() > folder.size() &&
         CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// A name of a folder on the way, or of a file, that names exactly one entry of its folder.
bool IsPlainName(const std::wstring& name) {
  return name != L"." && name != L".." && name.find(L':') == std::wstring::npos;
}

DWORD RefusalError(FolderRefusal refusal) {
  switch (refusal) {
    case FolderRefusal::kLink:
      return ERROR_CANT_RESOLVE_FILENAME;
    case FolderRefusal::kNotFolder:
      return ERROR_DIRECTORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

}  // namespace

bool TempFolder(std::wstring& folder) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return false;
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  if (!IsSeparator(buffer.back())) buffer += L'\\';
  folder = buffer;
  return true;
}

FolderRefusal JudgeFolder(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder, &info)) return FolderRefusal::kNotFolder;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FolderRefusal::kLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderRefusal::kNotFolder;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return FolderRefusal::kOtherOwner;
  }
  const LocalMemory descriptorOwner(descriptor);
  const UserSids sids;
  if (owner == nullptr || !sids.IsOwn(owner)) return FolderRefusal::kOtherOwner;
  if (WritableByOthers(dacl, sids)) return FolderRefusal::kWritableByOthers;
  return FolderRefusal::kNone;
}

bool HeldFolders::Open(const std::wstring& path, bool createLast, bool& created, RefusedFolder& refused) {
  created = false;
  refused = {};
  std::wstring temp;
  if (!TempFolder(temp) || !LiesBelow(path, temp)) {
    if (createLast) {
      created = MakePrivateFolder(path);
      if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    UniqueHandle folder = OpenFolderHandle(path, 0);
    if (!folder) return false;
    if (!IsFolder(folder.Get())) {
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
    mFolders.push_back(std::move(folder));
    return true;
  }

  // The temporary folder is the user's own choice and may be reached through links; below it nothing is.
  UniqueHandle root = OpenFolderHandle(temp, 0);
  if (!root) return false;
  mFolders.push_back(std::move(root));
  std::wstring walked = temp.substr(0, temp.size() - 1);
  for (std::size_t at = temp.size(); at < path.size();) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    if (!IsPlainName(name)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    walked += L'\\' + name;
    bool last = true;
    for (std::size_t rest = end; rest < path.size(); ++rest) last = last && IsSeparator(path[rest]);
    bool made = false;
    if (last && createLast) {
      made = MakePrivateFolder(walked);
      if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    UniqueHandle next = OpenFolderHandle(walked, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!next) {
      // A file in the folder's place cannot be opened as a folder by every system; say what it is.
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(walked.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(error);
        return false;
      }
      refused = {walked, FolderRefusal::kNotFolder};
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
    if (const FolderRefusal refusal = JudgeFolder(next.Get()); refusal != FolderRefusal::kNone) {
      refused = {walked, refusal};
      SetLastError(RefusalError(refusal));
      return false;
    }
    created = made;
    mFolders.push_back(std::move(next));
  }
  return true;
}

bool HeldFolders::OpenParent(const std::wstring& path, std::wstring& name, RefusedFolder& refused) {
  std::size_t separator = path.size();
  while (separator > 0 && !IsSeparator(path[separator - 1])) --separator;
  name = path.substr(separator);
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // A bare name lies in the current folder; a root ("C:\") keeps its separator.
  std::wstring folder = separator == 0 ? L"." : path.substr(0, separator);
  if (separator > 1 && path[separator - 2] != L':') folder.pop_back();
  bool created = false;
  return Open(folder, false, created, refused);
}

UniqueHandle OpenRegularFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                             HeldFolders& folders) {
  std::wstring name;
  RefusedFolder refused;
  if (!folders.OpenParent(path, name, refused)) return UniqueHandle();
  if (!IsPlainName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return UniqueHandle();
  }
  UniqueHandle file(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return UniqueHandle();
  }
  return file;
}

UniqueHandle OpenRegularFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HeldFolders folders;
  return OpenRegularFile(path, access, share, disposition, flags, folders);
}

}  // namespace freshen::platform
