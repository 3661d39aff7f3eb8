/*
 * Runs two readers of installer products against the same made-up uninstall entries and checks
 * that they agree. A reader looks for a product by the folder in the record, or by the name if
 * there is no folder, then fills that record in place and returns 1, or 0 on failure. The record
 * can be changed even when the result is 0, so several tests check its fields after a failure.
 * Tests taking the reader as parameter run once for each of them; the last two call one reader by
 * name for its own log lines.
 */
#include "info/installer_products.h"

#include <gtest/gtest.h>

#include "info/program_info.h"
#include "info/uninstall_registry.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/native_path.h"

namespace freshen {
namespace {

using platform::Hive;
using test::NativePath;

constexpr std::u16string_view kCode = u"{6F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// An installer product as the installer registers it among the uninstall entries.
void AddProduct(std::u16string_view code,
                std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> texts) {
  // The marker value is what makes an entry an installer product. Texts that are not passed are
  // not written, which is how tests produce a product with a missing property.
  const std::u16string path = std::u16string(UninstallKey) + u"\\" + std::u16string(code);
  test::IsolatedStore::PutDword(Hive::LocalMachine, path, u"WindowsInstaller", 1);
  for (const auto& [name, text] : texts) test::IsolatedStore::PutText(Hive::LocalMachine, path, name, text);
}

using Reader = int (*)(ProgramInfo&);

// The parameter is the reader function itself, so GetParam()(info) calls the reader under test.
class InstallerProductsTest : public ::testing::TestWithParam<Reader> {
 protected:
  test::IsolatedStore mStore;
  test::LogCapture mLog;
};

TEST_P(InstallerProductsTest, MatchesByFolderExactlyAndFillsTheRecord) {
  // This folder differs from the wanted one only in the case of one letter, so a comparison that
  // ignores case could pick the wrong product.
  AddProduct(u"{00000000-0000-0000-0000-000000000000}",
             {{u"InstallLocation", NativePath(u"/opt/prod/")}, {u"DisplayName", u"Lower"}});
  AddProduct(kCode, {{u"InstallLocation", NativePath(u"/opt/Prod")},
                     {u"DisplayName", u"Prod & Co"},
                     {u"DisplayVersion", u"3.2.1"},
                     {u"InstallDate", u"20250102"},
                     {u"Language", u"1033.0"}});
  // Not an installer product: same folder, but no marker.
  test::IsolatedStore::PutText(Hive::LocalMachine, std::u16string(UninstallKey) + u"\\Plain",
                               u"InstallLocation", NativePath(u"/opt/Prod"));
  ProgramInfo info;
  info.InstalledLocation = NativePath(u"/opt/Prod");
  // Set beforehand to show which reader overwrites the date and which leaves it alone.
  info.InstallDate = u"earlier";
  ASSERT_EQ(GetParam()(info), 1);
  EXPECT_EQ(info.ProductGuid, kCode);
  EXPECT_EQ(info.InstalledLocation, NativePath(u"/opt/Prod"));  // stored as read, without a separator added
  EXPECT_EQ(info.ProgramName, u"Prod & Co");
  EXPECT_EQ(info.ProgramNameEscaped, u"Prod && Co");
  EXPECT_EQ(info.ProgramVersion, u"3.2.1");
  // The stored text is "1033.0"; the number ends at the dot.
  EXPECT_EQ(info.Language, 1033);
  // The installer's date text is stored; the query's date-time text is not.
  EXPECT_EQ(info.InstallDate, GetParam() == &ReadFromMsiDB ? u"20250102" : u"earlier");
  EXPECT_TRUE(mLog.Contains("Find product guid"));
}

TEST_P(InstallerProductsTest, MatchesByNameWhenThereIsNoFolder) {
  AddProduct(kCode, {{u"InstallLocation", NativePath(u"/opt/Prod/")},
                     {u"DisplayName", u"Prod"},
                     {u"DisplayVersion", u"3"},
                     {u"InstallDate", u"20250102"},
                     {u"Language", u"1031"}});
  ProgramInfo info;
  info.ProgramName = u"Prod";
  ASSERT_EQ(GetParam()(info), 1);
  EXPECT_EQ(info.Language, 1031);
  // Names are compared with case, like folders. The empty record further down has neither folder
  // nor name and must match nothing, not the first product found.
  ProgramInfo wrongCase;
  wrongCase.ProgramName = u"prod";
  EXPECT_EQ(GetParam()(wrongCase), 0);
  ProgramInfo nothing;
  EXPECT_EQ(GetParam()(nothing), 0);
}

TEST_P(InstallerProductsTest, FolderThatDiffersInCaseDoesNotMatchButGetsItsSeparator) {
  AddProduct(kCode, {{u"InstallLocation", NativePath(u"/opt/prod/")}, {u"DisplayName", u"Prod"}});
  ProgramInfo info;
  info.InstalledLocation = NativePath(u"/opt/Prod");
  EXPECT_EQ(GetParam()(info), 0);
  // The separator is added to the caller's record although no product was found. After a match the
  // field holds the product's own text instead.
  EXPECT_EQ(info.InstalledLocation, NativePath(u"/opt/Prod/"));
}

TEST_P(InstallerProductsTest, MissingPropertyFailsAfterTheEarlierFieldsWereSet) {
  // DisplayVersion is left out. The product code and name are set before the version is read, so
  // "Old" is already replaced when the reader gives up: a result of 0 does not mean an untouched
  // record.
  AddProduct(kCode, {{u"InstallLocation", NativePath(u"/opt/Prod/")},
                     {u"DisplayName", u"Prod"},
                     {u"InstallDate", u"20250102"},
                     {u"Language", u"1031"}});
  ProgramInfo info;
  info.InstalledLocation = NativePath(u"/opt/Prod/");
  info.ProgramName = u"Old";
  EXPECT_EQ(GetParam()(info), 0);
  EXPECT_EQ(info.ProductGuid, kCode);
  EXPECT_EQ(info.ProgramName, u"Prod");
}

INSTANTIATE_TEST_SUITE_P(BothReaders, InstallerProductsTest,
                         ::testing::Values(&ReadFromMsiDB, &ReadFromWin32_Products));

// The parameter exists only in TEST_P tests, so the plain tests on this fixture must not call
// GetParam.
TEST_F(InstallerProductsTest, InstallerReaderLogLines) {
  // Without an install location the folder cannot be compared; the failed read is logged with its
  // code and the search ends without a match.
  AddProduct(kCode, {{u"DisplayName", u"Prod"}});
  ProgramInfo info;
  info.InstalledLocation = NativePath(u"/opt/Prod/");
  EXPECT_EQ(ReadFromMsiDB(info), 0);
  EXPECT_TRUE(mLog.Contains("MsiGetProductInfo 'INSTALLPROPERTY_INSTALLLOCATION' failed and returned: 1608"));
  EXPECT_TRUE(mLog.Contains("ReadFromMsiDB failed"));
}

TEST_F(InstallerProductsTest, QueryReaderLogLines) {
  AddProduct(kCode, {{u"DisplayName", u"Prod"}});
  ProgramInfo info;
  // No product has this name, so the query is read to its end, which the log reports as a Next
  // call returning 1.
  info.ProgramName = u"Other";
  EXPECT_EQ(ReadFromWin32_Products(info), 0);
  EXPECT_TRUE(mLog.Contains("Connected to ROOT\\CIMV2 WMI namespace"));
  EXPECT_TRUE(mLog.Contains("pEnumerator->Next() failed and returned: 1"));
}

}  // namespace
}  // namespace freshen
