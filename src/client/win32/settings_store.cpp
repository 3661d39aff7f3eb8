// The settings store on Windows: the registry itself, in its native view.
#include "platform/settings_store.h"

#include <windows.h>

#include <algorithm>

#include "text/key_path.h"
#include "text/trailing_separator.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

// The longest key name the registry allows, and the longest value name, in characters.
constexpr DWORD kMaxKeyName = 255;
constexpr DWORD kMaxValueName = 16383;
// Rounds of asking again for a value that keeps changing its size under us.
constexpr int kMaxReadRounds = 16;

HKEY Root(Hive hive) { return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// Always the native view: a 32-bit build of the client reads and writes the same keys as a 64-bit one
// (the machine's uninstall entries among them), not the copies Windows keeps for 32-bit programs.
constexpr REGSAM kView = KEY_WOW64_64KEY;

REGSAM Rights(KeyAccess access) {
  return (access == KeyAccess::AllAccess ? KEY_ALL_ACCESS : KEY_READ) | kView;
}

// The path as the registry is asked for it: one trailing backslash dropped; a leading backslash, an
// empty name or a null character makes it invalid. The empty path is the hive itself.
bool ParsePath(std::u16string_view path, std::wstring& out) {
  out.clear();
  std::vector<std::u16string_view> names;
  if (!SplitKeyPath(path, names) || path.find(u'\0') != std::u16string_view::npos) return false;
  out = Wide(WithoutOneTrailingSeparator(path, u'\\'));
  return true;
}

// A value name the registry can be asked for: a null character would cut it short.
bool ValueName(std::u16string_view name, std::wstring& out) {
  if (name.find(u'\0') != std::u16string_view::npos) return false;
  out = Wide(name);
  return true;
}

}  // namespace

struct SettingsKey::Impl {
  HKEY key = nullptr;
  ~Impl() {
    if (key != nullptr) RegCloseKey(key);
  }
};

SettingsKey::SettingsKey() = default;
SettingsKey::~SettingsKey() = default;
SettingsKey::SettingsKey(SettingsKey&&) noexcept = default;
SettingsKey& SettingsKey::operator=(SettingsKey&&) noexcept = default;

std::int32_t SettingsKey::Open(Hive hive, std::u16string_view path, KeyAccess access) {
  Close();
  std::wstring subKey;
  if (!ParsePath(path, subKey)) return kErrorInvalidParameter;
  auto impl = std::make_unique<Impl>();
  const LSTATUS result = RegOpenKeyExW(Root(hive), subKey.c_str(), 0, Rights(access), &impl->key);
  if (result != ERROR_SUCCESS) {
    impl->key = nullptr;
    return result;
  }
  mImpl = std::move(impl);
  return kErrorSuccess;
}

std::int32_t SettingsKey::Create(Hive hive, std::u16string_view path) {
  Close();
  std::wstring subKey;
  if (!ParsePath(path, subKey)) return kErrorInvalidParameter;
  auto impl = std::make_unique<Impl>();
  const LSTATUS result = RegCreateKeyExW(Root(hive), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS | kView, nullptr, &impl->key, nullptr);
  if (result != ERROR_SUCCESS) {
    impl->key = nullptr;
    return result;
  }
  mImpl = std::move(impl);
  return kErrorSuccess;
}

void SettingsKey::Close() { mImpl.reset(); }

bool SettingsKey::IsOpen() const { return mImpl != nullptr; }

std::int32_t SettingsKey::EnumSubKey(std::uint32_t index, std::u16string& name) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::wstring buffer(kMaxKeyName + 1, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  const LSTATUS result =
      RegEnumKeyExW(mImpl->key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return result;
  name = FromWide(std::wstring_view(buffer.data(), length));
  return kErrorSuccess;
}

std::int32_t SettingsKey::EnumValue(std::uint32_t index, std::u16string& name) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::wstring buffer(kMaxValueName + 1, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  const LSTATUS result =
      RegEnumValueW(mImpl->key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  if (result != ERROR_SUCCESS) return result;
  name = FromWide(std::wstring_view(buffer.data(), length));
  return kErrorSuccess;
}

std::int32_t SettingsKey::QueryValueInfo(std::u16string_view name, std::uint32_t& type,
                                         std::uint32_t& size) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::wstring valueName;
  if (!ValueName(name, valueName)) return kErrorFileNotFound;
  DWORD gotType = REG_NONE;
  DWORD gotSize = 0;
  const LSTATUS result =
      RegQueryValueExW(mImpl->key, valueName.c_str(), nullptr, &gotType, nullptr, &gotSize);
  if (result != ERROR_SUCCESS) return result;
  type = gotType;
  size = gotSize;
  return kErrorSuccess;
}

std::int32_t SettingsKey::QueryValue(std::u16string_view name, std::uint32_t& type,
                                     std::vector<std::uint8_t>& data) const {
  if (!mImpl) return kErrorInvalidParameter;
  std::wstring valueName;
  if (!ValueName(name, valueName)) return kErrorFileNotFound;
  // The size asked first may be stale by the time the data is read: another writer may have grown
  // the value. The registry then says how much it holds now, and we ask again.
  DWORD size = 0;
  LSTATUS result = RegQueryValueExW(mImpl->key, valueName.c_str(), nullptr, nullptr, nullptr, &size);
  std::vector<std::uint8_t> buffer;
  DWORD gotType = REG_NONE;
  for (int round = 0; result == ERROR_SUCCESS && round < kMaxReadRounds; ++round) {
    // One spare byte, so that a buffer is offered even for a value without data.
    buffer.resize(static_cast<std::size_t>(size) + 1);
    DWORD got = size;
    result = RegQueryValueExW(mImpl->key, valueName.c_str(), nullptr, &gotType, buffer.data(), &got);
    if (result == ERROR_MORE_DATA) {
      size = got;
      result = ERROR_SUCCESS;
      continue;
    }
    if (result != ERROR_SUCCESS) return result;
    buffer.resize(got);
    type = gotType;
    data = std::move(buffer);
    return kErrorSuccess;
  }
  return result != ERROR_SUCCESS ? result : ERROR_MORE_DATA;
}

std::int32_t SettingsKey::SetValue(std::u16string_view name, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
  if (!mImpl) return kErrorInvalidParameter;
  std::wstring valueName;
  if (!ValueName(name, valueName) || data.size() > MAXDWORD - 4) return kErrorInvalidParameter;
  // The registry looks at the character after text data and stores a terminator of its own when that
  // one is null. The data goes in a copy framed by non-null bytes, so that exactly the given bytes are
  // stored and nothing outside them is read.
  std::vector<std::uint8_t> framed(data.size() + 4, 0xFF);
  std::copy(data.begin(), data.end(), framed.begin() + 2);
  return RegSetValueExW(mImpl->key, valueName.c_str(), 0, type, framed.data() + 2,
                        static_cast<DWORD>(data.size()));
}

std::int32_t SettingsKey::DeleteValue(std::u16string_view name) {
  if (!mImpl) return kErrorInvalidParameter;
  std::wstring valueName;
  if (!ValueName(name, valueName)) return kErrorFileNotFound;
  return RegDeleteValueW(mImpl->key, valueName.c_str());
}

std::int32_t DeleteSettingsTree(Hive hive, std::u16string_view path) {
  std::wstring subKey;
  if (!ParsePath(path, subKey)) return kErrorInvalidParameter;
  // The hive itself is not a key that can be deleted; the registry would empty it.
  if (subKey.empty()) return kErrorInvalidParameter;
  // The tree is emptied through a handle of the native view, then the key itself is deleted there.
  HKEY key = nullptr;
  LSTATUS result =
      RegOpenKeyExW(Root(hive), subKey.c_str(), 0,
                    DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | kView, &key);
  if (result != ERROR_SUCCESS) return result;
  result = RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return result;
  return RegDeleteKeyExW(Root(hive), subKey.c_str(), kView, 0);
}

}  // namespace freshen::platform
