#include "support/temp_env.h"

#include <windows.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "text/convert.h"
#include "win32/wide_string.h"

namespace freshen::test {
namespace {

std::wstring WideOf(const std::string& utf8) { return platform::Wide(FromUtf8(utf8)); }

// Sets the variable both in the C runtime (which getenv reads) and in the process's environment
// block (which child processes inherit); nullopt or an empty value removes it.
void SetVariable(const std::wstring& name, const std::optional<std::string>& value) {
  const std::wstring wide = value ? WideOf(*value) : std::wstring();
  _wputenv_s(name.c_str(), wide.c_str());
  SetEnvironmentVariableW(name.c_str(), wide.empty() ? nullptr : wide.c_str());
}

}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = std::wstring(base, length) + L"freshen-test-" + std::to_wstring(random());
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      mPath = ToUtf8(platform::FromWide(path));
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectoryW failed");
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : mName(name) {
  const std::wstring wideName = WideOf(mName);
  if (const wchar_t* old = _wgetenv(wideName.c_str())) mOld = ToUtf8(platform::FromWide(old));
  SetVariable(wideName, value);
}

ScopedEnv::~ScopedEnv() { SetVariable(WideOf(mName), mOld); }

// GetTempPathW takes TMP, then TEMP: both, so that neither of the caller's shows through. The folder
// is made, as a user's temporary folder always exists on Windows.
ScopedUserTempFolder::ScopedUserTempFolder(const std::string& folder) {
  mFirst.emplace("TMP", folder);
  mSecond.emplace("TEMP", folder);
  CreateDirectoryW(WideOf(folder).c_str(), nullptr);
}

// Without TMP and TEMP, GetTempPathW takes USERPROFILE.
ScopedUserTempFallback::ScopedUserTempFallback(const std::string& home)
    : mNoFirst("TMP", std::nullopt),
      mNoSecond("TEMP", std::nullopt),
      mHome("USERPROFILE", home),
      mFolder(home) {
  CreateDirectoryW(WideOf(home).c_str(), nullptr);
}

}  // namespace freshen::test
