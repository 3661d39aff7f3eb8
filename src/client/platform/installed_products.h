// The products the system's installer knows, in two ways: the installer's own product functions
// and the management service's query of product objects. Blocking; called under the product
// record's lock. On Linux both read the same store: uninstall entries marked as installer products.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace freshen::platform {

inline constexpr std::int32_t kErrorMoreData = 234;
inline constexpr std::int32_t kErrorUnknownProduct = 1605;
inline constexpr std::int32_t kErrorUnknownProperty = 1608;

// The product code (a GUID in braces) of the index-th product; kErrorNoMoreItems past the last.
[[nodiscard]] std::int32_t EnumInstallerProducts(std::uint32_t index, std::u16string& productCode);

// An installer property ("InstallLocation", "ProductName", "VersionString", "InstallDate",
// "Language") of a product; kErrorMoreData when it holds `capacity` characters or more.
[[nodiscard]] std::int32_t GetInstallerProductInfo(std::u16string_view productCode,
                                                   std::u16string_view property, std::u16string& value,
                                                   std::size_t capacity);

// A property of a product object: only text values count.
struct PropertyValue {
  bool IsText = false;
  std::u16string Text;
};

// Status values of the management service.
inline constexpr std::int32_t kWbemNoError = 0;
inline constexpr std::int32_t kWbemNoMoreObjects = 1;  // the enumeration's "false" answer
inline constexpr std::int32_t kWbemNotFound = static_cast<std::int32_t>(0x80041002u);
inline constexpr std::int32_t kWbemAccessDenied = static_cast<std::int32_t>(0x80041003u);
inline constexpr std::int32_t kWbemInvalidQuery = static_cast<std::int32_t>(0x80041017u);

// One product object ("Name", "Version", "IdentifyingNumber", "InstallLocation", "InstallDate2",
// "Language"). Get fails with kWbemNotFound for a name the class does not have.
class ProductObject {
 public:
  ProductObject();
  ~ProductObject();
  ProductObject(ProductObject&&) noexcept;
  ProductObject& operator=(ProductObject&&) noexcept;
  [[nodiscard]] std::int32_t Get(std::u16string_view name, PropertyValue& value) const;

 private:
  friend class ProductQuery;
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

// The management query, step by step as the service is reached; every step returns a status
// (0 on success). Whatever a step acquired is released when the query is destroyed.
class ProductQuery {
 public:
  ProductQuery();
  ~ProductQuery();
  ProductQuery(const ProductQuery&) = delete;
  ProductQuery& operator=(const ProductQuery&) = delete;

  [[nodiscard]] std::int32_t InitializeThread();
  [[nodiscard]] std::int32_t InitializeSecurity();
  [[nodiscard]] std::int32_t CreateLocator();
  [[nodiscard]] std::int32_t ConnectServer(std::u16string_view nameSpace);
  [[nodiscard]] std::int32_t SetProxyBlanket();
  [[nodiscard]] std::int32_t ExecQuery(std::u16string_view language, std::u16string_view query);
  // The next object, waiting at most timeoutMs; kWbemNoMoreObjects when none came back.
  [[nodiscard]] std::int32_t Next(std::uint32_t timeoutMs, ProductObject& object);

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace freshen::platform
