/*
 * Checks two ways of asking Windows for its installed products: the Windows Installer functions,
 * and a WMI query taken step by step through ProductQuery. For the installer, InstalledProduct
 * writes a small package, installs it and removes it again, so that the listing and the properties
 * can be compared with known values. For WMI, Connect runs the steps in the order they depend on,
 * and the tests then read objects until the end code. Output strings are preset to "unchanged" to
 * show that a failed call leaves them alone.
 */
#include "platform/installed_products.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <wtypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings_store.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

constexpr std::u16string_view kProperties[] = {u"InstallLocation", u"ProductName", u"VersionString",
                                               u"InstallDate", u"Language"};

// A code has 32 hexadecimal digits, 4 hyphens and 2 braces, 38 characters together. The size is
// compared first, so front and back are not called on an empty string.
bool IsProductCode(const std::u16string& code) {
  return code.size() == 38 && code.front() == u'{' && code.back() == u'}';
}

TEST(InstallerProductsTest, EnumerationListsProductCodesAndEnds) {
  // Wine's installer knows no product: the list ends at once. On Windows each product's code comes
  // first, and each has a name, which the capacity rule cuts short with kErrorMoreData.
  std::uint32_t index = 0;
  std::u16string code;
  std::int32_t result = kErrorSuccess;
  // The loop leaves the code that ended the list in result and the number of products in index,
  // and both are used after it.
  for (; (result = EnumInstallerProducts(index, code)) == kErrorSuccess; ++index) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(IsProductCode(code));
    std::u16string name = u"unchanged";
    const std::int32_t got = GetInstallerProductInfo(code, u"ProductName", name, 512);
    EXPECT_TRUE(got == kErrorSuccess || got == kErrorUnknownProperty || got == kErrorMoreData) << got;
    if (got == kErrorSuccess && !name.empty()) {
      std::u16string cut = u"unchanged";
      // The capacity counts the terminating null: a name of 10 characters is refused at 10 and
      // fits at 11.
      EXPECT_EQ(GetInstallerProductInfo(code, u"ProductName", cut, name.size()), kErrorMoreData);
      EXPECT_EQ(cut, u"unchanged");
      EXPECT_EQ(GetInstallerProductInfo(code, u"ProductName", cut, name.size() + 1), kErrorSuccess);
      EXPECT_EQ(cut, name);
    }
  }
  EXPECT_EQ(result, kErrorNoMoreItems);
  // An index well past the end must give the same end code as the first one past it.
  EXPECT_EQ(EnumInstallerProducts(index + 5, code), kErrorNoMoreItems);
}

TEST(InstallerProductsTest, UnknownAndMalformedProductsGiveTheInstallersCodes) {
  const std::u16string unknown = u"{6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5F6}";
  struct Case {
    const char* what;
    std::u16string code;
    std::u16string property;
    std::int32_t expected;
  };
  std::vector<Case> cases;
  for (const std::u16string_view property : kProperties)
    cases.push_back({"unknown product", unknown, std::u16string(property), kErrorUnknownProduct});
  cases.push_back(
      {"no braces", u"6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5F6", u"ProductName", kErrorInvalidParameter});
  cases.push_back({"empty code", u"", u"ProductName", kErrorInvalidParameter});
  cases.push_back(
      {"not hexadecimal", u"{6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5FZ}", u"ProductName", kErrorInvalidParameter});
  // A C string would end at the null and leave a well-formed code, which would come back as an
  // unknown product. The expected code shows that the whole string is examined.
  cases.push_back({"a null character after a code", unknown + std::u16string(1, u'\0') + u"x", u"ProductName",
                   kErrorInvalidParameter});
  // The length is given because a literal taken by pointer alone would stop at the null: 11
  // characters, the null and "x" make 13.
  cases.push_back({"a null character in the property", unknown, std::u16string(u"ProductName\0x", 13),
                   kErrorInvalidParameter});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string value = u"unchanged";
    EXPECT_EQ(GetInstallerProductInfo(c.code, c.property, value, 512), c.expected);
    EXPECT_EQ(value, u"unchanged");
  }
  // An unknown property of an unknown product: which of the two the installer names first is its own
  // choice (Wine names the property).
  std::u16string value = u"unchanged";
  const std::int32_t both = GetInstallerProductInfo(unknown, u"NoSuchProperty", value, 512);
  EXPECT_TRUE(both == kErrorUnknownProperty || both == kErrorUnknownProduct) << both;
  EXPECT_EQ(value, u"unchanged");
}

// A product installed through the system's installer for one test, from a package the test writes:
// no files, only the product's registration. Removed again at the end.
class InstalledProduct {
 public:
  // The package is written with this code and the product is removed by it, so two objects of this
  // class must not be alive at once.
  static constexpr wchar_t kCode[] = L"{3B6C2F4E-8A1D-4C7B-9E25-0F1D2C3B4A59}";

  // Failures do not throw. The first installer error, from writing the package or from installing
  // it, stays in mResult, and the test has to ask Result before it relies on the product.
  InstalledProduct(const std::wstring& name, const std::wstring& version, const std::wstring& location) {
    wchar_t temp[MAX_PATH + 1] = {};
    // The path comes back with a final backslash, so the file name is appended directly.
    GetTempPathW(MAX_PATH + 1, temp);
    // The process id keeps test processes running at the same time from writing the same package.
    mPackage = std::wstring(temp) + L"freshen-test-" + std::to_wstring(GetCurrentProcessId()) + L".msi";
    if (!WritePackage(name, version)) return;
    // Without this the installer could show windows and wait for an answer. The setting holds for
    // the whole process.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    // ALLUSERS=1 installs for the machine, not for one user. ARPINSTALLLOCATION is what the
    // installer later reports as InstallLocation, and the quotes keep a path with spaces in one
    // piece.
    const std::wstring properties = L"ALLUSERS=1 ARPINSTALLLOCATION=\"" + location + L"\"";
    mResult = MsiInstallProductW(mPackage.c_str(), properties.c_str());
  }
  ~InstalledProduct() {
    // Just a completed installation is undone. The package file goes afterwards in either case.
    if (mResult == ERROR_SUCCESS) MsiConfigureProductW(kCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    DeleteFileW(mPackage.c_str());
  }
  // A copy would remove the product and the package while the other object still counts on them.
  InstalledProduct(const InstalledProduct&) = delete;
  InstalledProduct& operator=(const InstalledProduct&) = delete;

  UINT Result() const { return mResult; }

 private:
  // Writes to mResult on failure alone, so a later success cannot hide an error. The view is
  // closed whether or not it could be executed.
  bool Run(MSIHANDLE database, const std::wstring& query) {
    MSIHANDLE view = 0;
    UINT result = MsiDatabaseOpenViewW(database, query.c_str(), &view);
    if (result == ERROR_SUCCESS) result = MsiViewExecute(view, 0);
    if (view != 0) MsiCloseHandle(view);
    if (result != ERROR_SUCCESS) mResult = result;
    return result == ERROR_SUCCESS;
  }

  // Builds the smallest database the installer accepts for a registration: tables and rows first,
  // then the summary information, then the commit. The name and version are put straight into the
  // SQL text, so they must not contain a single quote.
  bool WritePackage(const std::wstring& name, const std::wstring& version) {
    MSIHANDLE database = 0;
    // A database opened this way works in a transaction, so nothing written below lasts without
    // the commit at the end.
    mResult = MsiOpenDatabaseW(mPackage.c_str(), MSIDBOPEN_CREATE, &database);
    if (mResult != ERROR_SUCCESS) return false;
    const std::wstring code(kCode);
    // The order counts: a table must exist before rows go into it. LONGCHAR lets the Property
    // table hold a name of several hundred characters. The sequence numbers give the order in
    // which the installer runs the actions, from costing at 800 to InstallFinalize at 6600, and
    // there is no action for copying files.
    const std::vector<std::wstring> queries = {
        L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL PRIMARY KEY "
        L"`Property`)",
        L"CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), "
        L"`Sequence` SHORT PRIMARY KEY `Action`)",
        L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
        L"`DefaultDir` CHAR(255) NOT NULL PRIMARY KEY `Directory`)",
        L"INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')",
        L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64), "
        L"`Description` CHAR(255), `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), "
        L"`Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)",
        L"INSERT INTO `Feature` (`Feature`, `Level`, `Attributes`) VALUES ('Main', 1, 0)",
        L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), "
        L"`Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), "
        L"`KeyPath` CHAR(72) PRIMARY KEY `Component`)",
        L"INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, `Attributes`) "
        L"VALUES ('Main', '{5D2E7A91-3C4B-4F8E-A6D0-1B2C3D4E5F60}', 'TARGETDIR', 0)",
        L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL "
        L"PRIMARY KEY `Feature_`, `Component_`)",
        L"INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Main', 'Main')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductCode', '" + code + L"')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductName', '" + name + L"')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductVersion', '" + version + L"')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductLanguage', '1031')",
        L"INSERT INTO `Property` (`Property`, `Value`) VALUES ('Manufacturer', 'Tessik')",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('CostInitialize', 800)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('FileCost', 900)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('CostFinalize', 1000)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('InstallValidate', 1400)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('InstallInitialize', 1500)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('ProcessComponents', 1600)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RegisterProduct', 6100)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('PublishFeatures', 6300)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('PublishProduct', 6400)",
        L"INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('InstallFinalize', 6600)",
    };
    bool written = true;
    // Once a query fails, the short circuit skips the rest, and mResult keeps the error of the one
    // that failed.
    for (const std::wstring& query : queries) written = written && Run(database, query);
    MSIHANDLE summary = 0;
    if (written) {
      // The 8 is the largest number of properties that may be changed through this handle; four
      // are set below.
      mResult = MsiGetSummaryInformationW(database, nullptr, 8, &summary);
      written = mResult == ERROR_SUCCESS;
    }
    // Does nothing after an earlier failure, so the calls below need no checks of their own and
    // the first error survives.
    const auto set = [&](UINT id, UINT type, INT number, const wchar_t* text) {
      if (!written) return;
      mResult = MsiSummaryInfoSetPropertyW(summary, id, type, number, nullptr, text);
      written = mResult == ERROR_SUCCESS;
    };
    set(7, VT_LPSTR, 0, L"x64;1033");                                // platform and languages
    set(9, VT_LPSTR, 0, L"{7E1F0C2A-5B3D-4E6F-8091-A2B3C4D5E6F7}");  // the package's own code
    set(14, VT_I4, 200, nullptr);                                    // the installer version it needs
    set(15, VT_I4, 2, nullptr);                                      // files not compressed
    // Persisting puts the summary into the still open database, so it has to come before the
    // commit.
    if (written) mResult = MsiSummaryInfoPersist(summary);
    if (summary != 0) MsiCloseHandle(summary);
    if (written && mResult == ERROR_SUCCESS) mResult = MsiDatabaseCommit(database);
    // Reached on success and on failure alike: the installer has to open the package afterwards,
    // and the destructor has to delete it.
    MsiCloseHandle(database);
    return written && mResult == ERROR_SUCCESS;
  }

  std::wstring mPackage;
  // Starts as a failure, so the destructor does not try to remove a product that was never
  // installed.
  UINT mResult = ERROR_INSTALL_FAILURE;
};

// What the installer answers for the product the test installed, named `name`.
void ExpectProperties(const std::u16string& code, const std::u16string& name) {
  // These mirror what InstalledProduct put in: ProductVersion comes back as VersionString,
  // ProductLanguage as Language, and ARPINSTALLLOCATION as InstallLocation.
  const struct {
    std::u16string property;
    std::u16string expected;
  } cases[] = {
      {u"ProductName", name},
      {u"VersionString", u"14.1.234"},
      {u"InstallLocation", u"C:\\Program Files\\Größe\\"},
      {u"Language", u"1031"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property.begin(), c.property.end()));
    std::u16string value = u"unchanged";
    // The smallest capacity that fits. For "1031" that is 5, while 4, 1 and 0 are refused below.
    ASSERT_EQ(GetInstallerProductInfo(code, c.property, value, c.expected.size() + 1), kErrorSuccess);
    EXPECT_EQ(value, c.expected);
    // A value of the capacity or more is refused, and the output stays as it was.
    for (const std::size_t capacity : {c.expected.size(), std::size_t{1}, std::size_t{0}}) {
      std::u16string cut = u"unchanged";
      EXPECT_EQ(GetInstallerProductInfo(code, c.property, cut, capacity), kErrorMoreData) << capacity;
      EXPECT_EQ(cut, u"unchanged");
    }
  }
  std::u16string date;
  ASSERT_EQ(GetInstallerProductInfo(code, u"InstallDate", date, 512), kErrorSuccess);
  // The date has the form YYYYMMDD. Its length alone is checked, since the day depends on when the
  // test runs.
  EXPECT_EQ(date.size(), 8u);
  std::u16string value = u"unchanged";
  // The product is known here, so the missing property is the one thing left to report, unlike in
  // the test with an unknown product.
  EXPECT_EQ(GetInstallerProductInfo(code, u"NoSuchProperty", value, 512), kErrorUnknownProperty);
  EXPECT_EQ(value, u"unchanged");
}

TEST(InstallerProductsTest, AnInstalledProductGivesItsPropertiesWithinTheCapacity) {
  const std::u16string code = FromWide(InstalledProduct::kCode);
  // Keeps its index and string to itself and only reads the captured code, so several threads may
  // call it at once.
  const auto listed = [&code] {
    std::u16string listedCode;
    for (std::uint32_t index = 0; EnumInstallerProducts(index, listedCode) == kErrorSuccess; ++index) {
      if (listedCode == code) return true;
    }
    return false;
  };
  {
    // Wine's management service lists no product objects even for this product.
    const std::wstring name = L"Größe Tool " + std::wstring(600, L'x');
    InstalledProduct product(name, L"14.1.234", L"C:\\Program Files\\Größe\\");
    ASSERT_EQ(product.Result(), static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_TRUE(listed());
    ExpectProperties(code, FromWide(name));

    // Threads that scan at once each see the whole list: the installer's own count of the
    // enumeration is shared by the process, and would refuse their interleaved indices.
    std::atomic<int> misses{0};
    std::vector<std::thread> scanners;
    for (int t = 0; t < 4; ++t) {
      scanners.emplace_back([&] {
        for (int scan = 0; scan < 50; ++scan) {
          // The threads just count. The check is made on the main thread after they have finished.
          if (!listed()) ++misses;
        }
      });
    }
    // The threads must end before misses is read, and before product leaves the block and removes
    // what they are looking for.
    for (std::thread& scanner : scanners) scanner.join();
    EXPECT_EQ(misses, 0);
  }
  // The block has ended, so the destructor has removed the product, and its code must now be as
  // unknown as one never installed.
  EXPECT_FALSE(listed());
  std::u16string value = u"unchanged";
  EXPECT_EQ(GetInstallerProductInfo(code, u"ProductName", value, 512), kErrorUnknownProduct);
}

// The walk the product reader makes, up to the query.
void Connect(ProductQuery& query, std::u16string_view queryText) {
  ASSERT_EQ(query.InitializeThread(), kWbemNoError);
  ASSERT_EQ(query.InitializeSecurity(), kWbemNoError);
  ASSERT_EQ(query.CreateLocator(), kWbemNoError);
  ASSERT_EQ(query.ConnectServer(u"ROOT\\CIMV2"), kWbemNoError);
  ASSERT_EQ(query.SetProxyBlanket(), kWbemNoError);
  ASSERT_EQ(query.ExecQuery(u"WQL", queryText), kWbemNoError);
}

TEST(ProductQueryTest, TheProductWalkEndsWithNoMoreObjects) {
  // Twice in one process: the process's security is set by the first walk, and the second goes on
  // under it. (Windows refuses to set it again with RPC_E_TOO_LATE; Wine sets it again.)
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ProductQuery query;
    ASSERT_NO_FATAL_FAILURE(Connect(query, u"SELECT * FROM Win32_Product"));
    std::int32_t result = kWbemNoError;
    for (int objects = 0; result == kWbemNoError; ++objects) {
      ProductObject object;
      result = query.Next(5000, object);
      // Leaves before the object is read: it is filled just when Next succeeds.
      if (result != kWbemNoError) break;
      PropertyValue name;
      EXPECT_EQ(object.Get(u"Name", name), kWbemNoError);
      EXPECT_EQ(object.Get(u"NoSuchProperty", name), kWbemNotFound);
    }
    EXPECT_EQ(result, kWbemNoMoreObjects);
    ProductObject none;
    // Asking again after the end must repeat the end code, and the object that was not filled must
    // answer as one without properties.
    EXPECT_EQ(query.Next(5000, none), kWbemNoMoreObjects);
    PropertyValue value;
    EXPECT_EQ(none.Get(u"Name", value), kWbemNotFound);
  }
}

TEST(ProductQueryTest, ObjectsGiveTextPropertiesOnlyAsText) {
  // Wine has no product objects; the operating system's object has properties of every kind.
  ProductQuery query;
  ASSERT_NO_FATAL_FAILURE(Connect(query, u"SELECT * FROM Win32_OperatingSystem"));
  ProductObject object;
  ASSERT_EQ(query.Next(5000, object), kWbemNoError);
  struct Case {
    std::u16string name;
    std::int32_t result;
    bool isText;
  };
  // A property that is not text still counts as found: the call succeeds and IsText is false. The
  // last name has 7 + 1 + 1 = 9 characters; cut at the null it would be "Caption" and be found.
  const Case cases[] = {
      {u"Caption", kWbemNoError, true},
      {u"caption", kWbemNoError, true},      // names compare without case
      {u"OSLanguage", kWbemNoError, false},  // a number
      {u"NoSuchProperty", kWbemNotFound, false},
      {u"", kWbemNotFound, false},
      {std::u16string(u"Caption\0x", 9), kWbemNotFound, false},
  };
  // The caption differs between systems, so it is read once here and serves as the expected text
  // below.
  PropertyValue caption;
  ASSERT_EQ(object.Get(u"Caption", caption), kWbemNoError);
  EXPECT_FALSE(caption.Text.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    // Filled beforehand, so the number has to clear both fields: a leftover true or "left over"
    // would fail the checks.
    PropertyValue value{true, u"left over"};
    EXPECT_EQ(object.Get(c.name, value), c.result);
    if (c.result != kWbemNoError) continue;
    EXPECT_EQ(value.IsText, c.isText);
    EXPECT_EQ(value.Text, c.isText ? caption.Text : u"");
  }
  ProductObject end;
  // Windows gives one object for the running operating system, so the second request reaches the
  // end.
  EXPECT_EQ(query.Next(5000, end), kWbemNoMoreObjects);
}

TEST(ProductQueryTest, StepsOutOfOrderOrWithBadTextFail) {
  {
    ProductQuery query;
    ProductObject object;
    EXPECT_NE(query.ConnectServer(u"ROOT\\CIMV2"), kWbemNoError);
    EXPECT_NE(query.SetProxyBlanket(), kWbemNoError);
    EXPECT_NE(query.ExecQuery(u"WQL", u"SELECT * FROM Win32_Product"), kWbemNoError);
    EXPECT_NE(query.Next(0, object), kWbemNoError);
    // A query that was never started must not look like a finished one, or a reader would take the
    // failure for an empty list of products.
    EXPECT_NE(query.Next(0, object), kWbemNoMoreObjects);
  }
  ProductQuery query;
  ASSERT_EQ(query.InitializeThread(), kWbemNoError);
  ASSERT_EQ(query.InitializeSecurity(), kWbemNoError);
  ASSERT_EQ(query.CreateLocator(), kWbemNoError);
  // A failed connection must not spoil the object: the same query connects properly two calls
  // later.
  EXPECT_NE(query.ConnectServer(u"ROOT\\NoSuchNamespace"), kWbemNoError);
  // The length 12 takes in the null and the "x" after the 10 characters of the path. Cut at the
  // null, the text would name the real namespace and connect.
  EXPECT_NE(query.ConnectServer(std::u16string(u"ROOT\\CIMV2\0x", 12)), kWbemNoError);
  ASSERT_EQ(query.ConnectServer(u"ROOT\\CIMV2"), kWbemNoError);
  // Bad query text and an unknown language must already fail here, not at the first Next.
  EXPECT_NE(query.ExecQuery(u"WQL", u"SELECT FROM"), kWbemNoError);
  EXPECT_NE(query.ExecQuery(u"NoLanguage", u"SELECT * FROM Win32_Product"), kWbemNoError);
}

}  // namespace
}  // namespace freshen::platform
