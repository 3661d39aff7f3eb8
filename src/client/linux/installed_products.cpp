// Installer products on Linux: the uninstall entries whose "WindowsInstaller" value is 1 and whose
// name is a product code in braces, as the installer registers them on Windows.
#include "platform/installed_products.h"

#include <map>
#include <optional>
#include <vector>

#include "platform/settings_store.h"
#include "text/ascii_case.h"
#include "text/convert.h"
#include "text/format.h"

namespace freshen::platform {
namespace {

constexpr std::u16string_view kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The 38 characters are 32 hexadecimal digits, 4 hyphens and 2 braces. Only the length and the
// braces are compared, not the characters between. The length comes first, so front() and back()
// never see an empty name.
bool IsProductCode(std::u16string_view name) {
  return name.size() == 38 && name.front() == u'{' && name.back() == u'}';
}

std::u16string EntryPath(std::u16string_view code) {
  return std::u16string(kUninstallKey) + u"\\" + std::u16string(code);
}

// A value as text: text types as stored, DWORD values in decimal; nullopt when absent.
std::optional<std::u16string> ReadAsText(const SettingsKey& key, std::u16string_view name) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (key.QueryValue(name, type, data) != kErrorSuccess) return std::nullopt;
  // The bytes are little-endian: 09 04 00 00 gives 9 + 4 * 256 = 1033, so the text is "1033". The
  // top byte is made unsigned before its shift, which keeps it out of an int's sign bit. A DWORD
  // of another length ends as nullopt.
  if (type == kRegDword && data.size() == 4)
    return Format(u"%u", static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                             static_cast<std::uint32_t>(data[3]) << 24);
  if (type == kRegSz || type == kRegExpandSz) return FromUtf16LeBytes(data);
  return std::nullopt;
}

bool IsInstallerProduct(const SettingsKey& key) {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  // The value must be a DWORD holding exactly 1, lowest byte first; the text "1" does not count.
  return key.QueryValue(u"WindowsInstaller", type, data) == kErrorSuccess && type == kRegDword &&
         data == std::vector<std::uint8_t>{1, 0, 0, 0};
}

std::vector<std::u16string> ListProducts() {
  std::vector<std::u16string> codes;
  SettingsKey uninstall;
  // A machine without the uninstall key simply has no products; the caller gets an empty list, not
  // an error.
  if (uninstall.Open(Hive::LocalMachine, kUninstallKey, KeyAccess::Read) != kErrorSuccess) return codes;
  std::u16string name;
  for (std::uint32_t index = 0; uninstall.EnumSubKey(index, name) != kErrorNoMoreItems; ++index) {
    SettingsKey entry;
    // The name is tested first, so keys with other names are not opened at all.
    if (IsProductCode(name) &&
        entry.Open(Hive::LocalMachine, EntryPath(name), KeyAccess::Read) == kErrorSuccess &&
        IsInstallerProduct(entry))
      codes.push_back(name);
  }
  return codes;
}

// "YYYYMMDD" as the management service's date-time text.
std::optional<std::u16string> DateTimeText(const std::optional<std::u16string>& date) {
  // Takes exactly eight digits and appends midnight with a zero offset: "20240131" becomes
  // "20240131000000.000000-000". An absent date, another length or a character that is no digit
  // gives nullopt.
  if (!date || date->size() != 8) return std::nullopt;
  for (char16_t c : *date)
    if (c < u'0' || c > u'9') return std::nullopt;
  return *date + u"000000.000000-000";
}

}  // namespace

std::int32_t EnumInstallerProducts(std::uint32_t index, std::u16string& productCode) {
  // One list per scan: a scan starts at index 0 and the thread keeps the list for its later indices.
  thread_local std::vector<std::u16string> codes;
  // A caller must begin at 0 and count up until kErrorNoMoreItems. Index 0 reads the store again;
  // later indices see that same list, so products added or removed meanwhile do not shift the
  // positions. A thread that never asked for index 0 has an empty list.
  if (index == 0) codes = ListProducts();
  if (index >= codes.size()) return kErrorNoMoreItems;
  productCode = codes[index];
  return kErrorSuccess;
}

std::int32_t GetInstallerProductInfo(std::u16string_view productCode, std::u16string_view property,
                                     std::u16string& value, std::size_t capacity) {
  // Maps the installer's property names to the value names of an uninstall entry; two of them
  // differ. A property outside this table is refused before the store is read.
  static const std::map<std::u16string_view, std::u16string_view> kValueNames = {
      {u"InstallLocation", u"InstallLocation"},
      {u"ProductName", u"DisplayName"},
      {u"VersionString", u"DisplayVersion"},
      {u"InstallDate", u"InstallDate"},
      {u"Language", u"Language"},
  };
  const auto valueName = kValueNames.find(property);
  if (valueName == kValueNames.end()) return kErrorUnknownProperty;
  SettingsKey entry;
  if (!IsProductCode(productCode) ||
      entry.Open(Hive::LocalMachine, EntryPath(productCode), KeyAccess::Read) != kErrorSuccess ||
      !IsInstallerProduct(entry))
    return kErrorUnknownProduct;
  const std::optional<std::u16string> text = ReadAsText(entry, valueName->second);
  // A value that is absent or of an unsupported type gets the same answer as an unknown property.
  if (!text) return kErrorUnknownProperty;
  // The capacity must exceed the length: a text of 5 characters needs at least 6. On this and the
  // earlier failures `value` stays as it was.
  if (text->size() >= capacity) return kErrorMoreData;
  value = *text;
  return kErrorSuccess;
}

struct ProductObject::Impl {
  std::map<std::u16string, std::optional<std::u16string>> properties;
};

// These members are defaulted here, below Impl, because destroying the held Impl needs its
// complete type.
ProductObject::ProductObject() = default;
ProductObject::~ProductObject() = default;
ProductObject::ProductObject(ProductObject&&) noexcept = default;
ProductObject& ProductObject::operator=(ProductObject&&) noexcept = default;

std::int32_t ProductObject::Get(std::u16string_view name, PropertyValue& value) const {
  // An object that Next has not filled has no properties, so each name is "not found".
  if (!mImpl) return kWbemNotFound;
  const auto found = mImpl->properties.find(std::u16string(name));
  if (found == mImpl->properties.end()) return kWbemNotFound;
  // A property that exists without a value still succeeds: IsText is false and Text is empty.
  // Callers must look at IsText to tell this from an empty text.
  value.IsText = found->second.has_value();
  value.Text = found->second.value_or(u"");
  return kWbemNoError;
}

struct ProductQuery::Impl {
  bool connected = false;
  std::vector<std::u16string> codes;
  std::size_t next = 0;
};

ProductQuery::ProductQuery() : mImpl(std::make_unique<Impl>()) {}
ProductQuery::~ProductQuery() = default;

// Linux has no component runtime to initialise or secure: these steps always succeed.
std::int32_t ProductQuery::InitializeThread() { return kWbemNoError; }
std::int32_t ProductQuery::InitializeSecurity() { return kWbemNoError; }
std::int32_t ProductQuery::CreateLocator() { return kWbemNoError; }
std::int32_t ProductQuery::SetProxyBlanket() { return kWbemNoError; }

std::int32_t ProductQuery::ConnectServer(std::u16string_view nameSpace) {
  // The namespace is compared without regard to ASCII case; another one gives a failure code and
  // leaves `connected` unchanged.
  if (!EqualsIgnoringAsciiCase(nameSpace, u"ROOT\\CIMV2")) return static_cast<std::int32_t>(0x8004100Eu);
  mImpl->connected = true;
  return kWbemNoError;
}

std::int32_t ProductQuery::ExecQuery(std::u16string_view language, std::u16string_view query) {
  // ConnectServer must have succeeded first.
  if (!mImpl->connected) return kWbemAccessDenied;
  if (!EqualsIgnoringAsciiCase(language, u"WQL") ||
      !EqualsIgnoringAsciiCase(query, u"SELECT * FROM Win32_Product"))
    return kWbemInvalidQuery;
  // The query takes a snapshot of the product codes and rewinds, so running it again starts a new
  // enumeration.
  mImpl->codes = ListProducts();
  mImpl->next = 0;
  return kWbemNoError;
}

std::int32_t ProductQuery::Next(std::uint32_t /*timeoutMs*/, ProductObject& object) {
  while (mImpl->next < mImpl->codes.size()) {
    // The position moves on before the entry is opened, so a product removed since the query is
    // skipped once and not tried again. Before a query the list is empty and the call reports the
    // end.
    const std::u16string& code = mImpl->codes[mImpl->next++];
    SettingsKey entry;
    if (entry.Open(Hive::LocalMachine, EntryPath(code), KeyAccess::Read) != kErrorSuccess) continue;
    auto impl = std::make_unique<ProductObject::Impl>();
    impl->properties[u"IdentifyingNumber"] = code;
    impl->properties[u"Name"] = ReadAsText(entry, u"DisplayName");
    impl->properties[u"Version"] = ReadAsText(entry, u"DisplayVersion");
    impl->properties[u"InstallLocation"] = ReadAsText(entry, u"InstallLocation");
    // A missing or malformed date leaves the property present but without a value.
    impl->properties[u"InstallDate2"] = DateTimeText(ReadAsText(entry, u"InstallDate"));
    impl->properties[u"Language"] = ReadAsText(entry, u"Language");
    // The object gets a whole new property set, so nothing remains of the product it held before.
    object.mImpl = std::move(impl);
    return kWbemNoError;
  }
  return kWbemNoMoreObjects;
}

}  // namespace freshen::platform
