/*
 * Fills a ProgramInfo from an installed product that matches it, by one of two separate routes:
 * enumerating through the installer's functions, or walking the results of a WMI query. Both start
 * by completing the folder's trailing separator in the caller's own record, then match by folder
 * when there is one and by name otherwise. On a match they overwrite the record field by field and
 * return 1 only once the language, read last, is in place.
 */
#include "info/installer_products.h"

#include <cmath>
#include <string>

#include "info/program_info.h"
#include "info/program_name.h"
#include "log/folders.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/installed_products.h"
#include "platform/settings_store.h"
#include "text/decimal.h"
#include "text/trailing_separator.h"

namespace freshen {
namespace {

constexpr std::size_t kPropertyCapacity = 512;
constexpr std::uint32_t kNextTimeoutMs = 5000;

// The candidate's folder, with a separator appended when missing, equals the record's exactly.
bool SameFolder(std::u16string candidate, const std::u16string& installed) {
  // Without this test an empty location would go on to be given a separator and could match a
  // record that holds just that.
  if (candidate.empty()) return false;
  EnsureTrailingSeparator(candidate, platform::kPathSeparator);
  return candidate == installed;
}

// The language text read as a decimal floating-point number, truncated toward zero.
std::int32_t LanguageFromText(const std::u16string& text) {
  const double value = std::trunc(ParseDecimalFloat(text));
  // Written as a negated range so that NaN fails it too; the cast is undefined for values that do
  // not fit. "1033.9" gives 1033, "2147483648" gives 0.
  if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
  return static_cast<std::int32_t>(value);
}

std::int32_t GetInfo(const std::u16string& code, std::u16string_view property, std::u16string& value) {
  return platform::GetInstallerProductInfo(code, property, value, kPropertyCapacity);
}

}  // namespace

int ReadFromMsiDB(ProgramInfo& info) {
  EnsureTrailingSeparator(info.InstalledLocation, platform::kPathSeparator);
  // Decided once, before a match can overwrite InstalledLocation, so the whole search keeps to one
  // way of matching.
  const bool byFolder = !info.InstalledLocation.empty();
  for (std::uint32_t index = 0;; ++index) {
    std::u16string code;
    const std::int32_t status = platform::EnumInstallerProducts(index, code);
    if (status == platform::kErrorNoMoreItems) break;
    if (status != platform::kErrorSuccess) continue;
    // An empty name matches nothing: give up at the first candidate.
    if (!byFolder && info.ProgramName.empty()) return 0;
    std::u16string candidate;
    const std::int32_t result = GetInfo(code, byFolder ? u"InstallLocation" : u"ProductName", candidate);
    if (result != platform::kErrorSuccess) {
      if (byFolder)
        LogError(u"MsiGetProductInfo 'INSTALLPROPERTY_INSTALLLOCATION' failed and returned: %d", result);
      else
        LogError(u"MsiGetProductInfo 'INSTALLPROPERTY_PRODUCTNAME' failed and returned: %d", result);
      continue;
    }
    if (byFolder ? !SameFolder(candidate, info.InstalledLocation) : candidate != info.ProgramName) continue;

    LogInfo(u"Find product guid");
    info.ProductGuid = code;
    std::u16string language;
    // The record takes the installer's own text: SameFolder completed only a copy, so the folder
    // may come back without its separator. The location must be readable even when the match was
    // by name.
    if (GetInfo(code, u"InstallLocation", info.InstalledLocation) != platform::kErrorSuccess) return 0;
    if (GetInfo(code, u"ProductName", info.ProgramName) != platform::kErrorSuccess) return 0;
    ComputeEscapedName(info);
    if (GetInfo(code, u"VersionString", info.ProgramVersion) != platform::kErrorSuccess) return 0;
    if (GetInfo(code, u"InstallDate", info.InstallDate) != platform::kErrorSuccess) return 0;
    if (GetInfo(code, u"Language", language) != platform::kErrorSuccess) return 0;
    info.Language = LanguageFromText(language);
    LogInfo(u"ReadFromMsiDB succeeded");
    return 1;
  }
  // Reached only when the list ran out without a match; the early returns above do not log this
  // line.
  LogError(u"ReadFromMsiDB failed");
  return 0;
}

int ReadFromWin32_Products(ProgramInfo& info) {
  EnsureTrailingSeparator(info.InstalledLocation, platform::kPathSeparator);
  const bool byFolder = !info.InstalledLocation.empty();
  // The setup calls build on each other in this order: COM, its security, the locator, the
  // connection, the connection's proxy security, then the query. The first nonzero result ends the
  // attempt.
  platform::ProductQuery query;
  if (query.InitializeThread() != 0) {
    LogError(u"Failed to initialize COM library. %s", FormatSystemError());
    return 0;
  }
  if (query.InitializeSecurity() != 0) {
    LogError(u"Failed to initialize security. %s", FormatSystemError());
    return 0;
  }
  if (query.CreateLocator() != 0) {
    LogError(u"Failed to create IWbemLocator object. %s", FormatSystemError());
    return 0;
  }
  if (query.ConnectServer(u"ROOT\\CIMV2") != 0) {
    LogError(u"Could not connect. %s", FormatSystemError());
    return 0;
  }
  LogInfo(u"Connected to ROOT\\CIMV2 WMI namespace");
  if (query.SetProxyBlanket() != 0) {
    LogError(u"Could not set proxy blanket. %s", FormatSystemError());
    return 0;
  }
  // Enumerating Win32_Product makes Windows Installer check the consistency of the installed
  // products, so this can take long.
  if (query.ExecQuery(u"WQL", u"SELECT * FROM Win32_Product") != 0) {
    LogError(u"Query for product failed. %s", FormatSystemError());
    return 0;
  }
  while (true) {
    platform::ProductObject object;
    const std::int32_t next = query.Next(kNextTimeoutMs, object);
    // The end of the list and a timeout arrive here as well, so a search that finds no match ends
    // with this log line and 0.
    if (next != platform::kWbemNoError) {
      LogError(u"pEnumerator->Next() failed and returned: %d", next);
      return 0;
    }
    // An empty name matches nothing: give up at the first candidate.
    if (!byFolder && info.ProgramName.empty()) return 0;
    platform::PropertyValue candidate;
    const std::int32_t got = object.Get(byFolder ? u"InstallLocation" : u"Name", candidate);
    if (got != platform::kWbemNoError) {
      if (byFolder)
        LogError(u"Get 'INSTALLPROPERTY_INSTALLLOCATION' failed and returned: %d", got);
      else
        LogError(u"MsiGetProductInfo 'Name' failed and returned: %d", got);
      continue;
    }
    if (!candidate.IsText ||
        (byFolder ? !SameFolder(candidate.Text, info.InstalledLocation) : candidate.Text != info.ProgramName))
      continue;

    LogInfo(u"Find product guid");
    // Each property must be text; a property of another kind abandons this object.
    enum class Read { kText, kNotText, kFailed };
    platform::PropertyValue value;
    // Tells a failed read, which ends the whole search with 0, from a value that is not text,
    // which only moves on to the next product. Each call overwrites value, so its text has to be
    // copied before the next one.
    auto read = [&](std::u16string_view name) {
      if (object.Get(name, value) != platform::kWbemNoError) return Read::kFailed;
      return value.IsText ? Read::kText : Read::kNotText;
    };
    // step carries the chain: the first result other than kText skips the remaining reads. If
    // Version is not text, InstallDate2 and Language are not read.
    Read step = read(u"IdentifyingNumber");
    if (step == Read::kText) {
      info.ProductGuid = value.Text;
      step = read(u"InstallLocation");
    }
    if (step == Read::kText) {
      info.InstalledLocation = value.Text;
      step = read(u"Name");
    }
    if (step == Read::kText) {
      info.ProgramName = value.Text;
      ComputeEscapedName(info);
      step = read(u"Version");
    }
    if (step == Read::kText) {
      info.ProgramVersion = value.Text;
      step = read(u"InstallDate2");  // must be text; the record keeps its own installation date
    }
    if (step == Read::kText) step = read(u"Language");
    if (step == Read::kFailed) return 0;
    if (step == Read::kNotText) continue;
    info.Language = LanguageFromText(value.Text);
    return 1;
  }
}

}  // namespace freshen
