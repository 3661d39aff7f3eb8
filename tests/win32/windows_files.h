// Files and folders as the Windows tests arrange them: wide paths with backslashes, whole files,
// links, and the security of a folder.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <string>

#include "text/convert.h"
#include "win32/wide_string.h"

// The program that records how it was started (tests/support_programs/test_arguments.cpp), whose path
// the build gives (tests/support_programs/windows_programs.cmake); without it, every test that starts it
// fails when it copies it.
#ifndef FRESHEN_TEST_ARGUMENTS_PATH
#define FRESHEN_TEST_ARGUMENTS_PATH ""
#endif

namespace freshen::test {

// A test path as the client names it: UTF-16, with backslashes.
inline std::u16string ClientPath(const std::string& path) {
  std::u16string wide = FromUtf8(path);
  for (char16_t& c : wide) {
    if (c == u'/') c = u'\\';
  }
  return wide;
}

// Replaces the file with the bytes; false when it cannot be written.
inline bool PutFile(const std::u16string& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(platform::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

// The file's bytes; empty when it cannot be read.
inline std::string GetFile(const std::u16string& path) {
  const HANDLE file = CreateFileW(platform::Wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

inline bool Exists(const std::u16string& path) {
  return GetFileAttributesW(platform::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool MakeFolder(const std::u16string& path) {
  return CreateDirectoryW(platform::Wide(path).c_str(), nullptr) != FALSE;
}

// A symbolic link at link to target (a folder when directory); false when the system refuses it.
inline bool MakeLink(const std::u16string& link, const std::u16string& target, bool directory) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kUnprivileged;
  return CreateSymbolicLinkW(platform::Wide(link).c_str(), platform::Wide(target).c_str(), flags) != FALSE;
}

// Gives the file or folder the owner and DACL of a security descriptor in the system's language (SDDL).
inline bool SetSecurity(const std::u16string& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_INFORMATION parts = 0;
  if (sddl.find(L"O:") != std::wstring::npos) parts |= OWNER_SECURITY_INFORMATION;
  if (sddl.find(L"D:") != std::wstring::npos) parts |= DACL_SECURITY_INFORMATION;
  const bool ok = SetFileSecurityW(platform::Wide(path).c_str(), parts, descriptor) != FALSE;
  LocalFree(descriptor);
  return ok;
}

// The calling user's SID as text ("S-1-5-21-...").
inline std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  char buffer[256];
  DWORD size = 0;
  std::wstring text;
  wchar_t* sid = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

// Copies the recorder to the path; false when there is none to copy.
inline bool CopyRecorder(const std::u16string& to) {
  const std::u16string recorder = ClientPath(FRESHEN_TEST_ARGUMENTS_PATH);
  return !recorder.empty() && CopyFileW(platform::Wide(recorder).c_str(), platform::Wide(to).c_str(), FALSE) != FALSE;
}

}  // namespace freshen::test
