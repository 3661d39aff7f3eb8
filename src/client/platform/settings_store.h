// The settings store: the registry on Windows, one database per hive elsewhere. Keys are paths of
// names joined by backslashes (one trailing backslash is ignored; a leading one or an empty name is
// kErrorInvalidParameter); key and value names compare case-insensitively. Every call blocks,
// may come from any thread and returns a registry error code (kErrorSuccess on success).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace freshen::platform {

enum class Hive { CurrentUser, LocalMachine };
enum class KeyAccess { Read, AllAccess };

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Results, numbered as the registry's error codes.
inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorNoMoreItems = 259;
inline constexpr std::int32_t kErrorBadDatabase = 1009;
// A write through an open key whose tree has been deleted meanwhile.
inline constexpr std::int32_t kErrorKeyDeleted = 1018;

// An open key. Text data is UTF-16LE bytes, as the registry keeps it; REG_DWORD is four
// little-endian bytes, REG_QWORD eight.
class SettingsKey {
 public:
  SettingsKey();
  ~SettingsKey();
  SettingsKey(SettingsKey&&) noexcept;
  SettingsKey& operator=(SettingsKey&&) noexcept;

  // Opens an existing key. All access fails with kErrorAccessDenied where the user may not write.
  [[nodiscard]] std::int32_t Open(Hive hive, std::u16string_view path, KeyAccess access);
  // Opens the key with all access, creating it and any missing parents.
  [[nodiscard]] std::int32_t Create(Hive hive, std::u16string_view path);
  void Close();
  bool IsOpen() const;

  // The name of the index-th subkey (in a stable order); kErrorNoMoreItems past the last.
  [[nodiscard]] std::int32_t EnumSubKey(std::uint32_t index, std::u16string& name) const;
  // The name of the index-th value; kErrorNoMoreItems past the last.
  [[nodiscard]] std::int32_t EnumValue(std::uint32_t index, std::u16string& name) const;
  // Type and size in bytes of a value, without its data.
  [[nodiscard]] std::int32_t QueryValueInfo(std::u16string_view name, std::uint32_t& type,
                                            std::uint32_t& size) const;
  [[nodiscard]] std::int32_t QueryValue(std::u16string_view name, std::uint32_t& type,
                                        std::vector<std::uint8_t>& data) const;
  [[nodiscard]] std::int32_t SetValue(std::u16string_view name, std::uint32_t type,
                                      std::span<const std::uint8_t> data);
  [[nodiscard]] std::int32_t DeleteValue(std::u16string_view name);

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

// Deletes a key with all its subkeys and values.
[[nodiscard]] std::int32_t DeleteSettingsTree(Hive hive, std::u16string_view path);

}  // namespace freshen::platform
