#include "platform/installed_products.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/settings_store.h"

namespace freshen::platform {
namespace {

constexpr std::u16string_view kProperties[] = {u"InstallLocation", u"ProductName", u"VersionString",
                                                u"InstallDate", u"Language"};

bool IsProductCode(const std::u16string& code) {
  return code.size() == 38 && code.front() == u'{' && code.back() == u'}';
}

TEST(InstallerProductsTest, EnumerationListsProductCodesAndEnds) {
  // Wine's installer knows no product: the list ends at once. On Windows each product's code comes
  // first, and each has a name, which the capacity rule cuts short with kErrorMoreData.
  std::uint32_t index = 0;
  std::u16string code;
  std::int32_t result = kErrorSuccess;
  for (; (result = EnumInstallerProducts(index, code)) == kErrorSuccess; ++index) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(IsProductCode(code));
    std::u16string name = u"unchanged";
    const std::int32_t got = GetInstallerProductInfo(code, u"ProductName", name, 512);
    EXPECT_TRUE(got == kErrorSuccess || got == kErrorUnknownProperty) << got;
    if (got == kErrorSuccess && !name.empty()) {
      std::u16string cut = u"unchanged";
      EXPECT_EQ(GetInstallerProductInfo(code, u"ProductName", cut, name.size()), kErrorMoreData);
      EXPECT_EQ(cut, u"unchanged");
      EXPECT_EQ(GetInstallerProductInfo(code, u"ProductName", cut, name.size() + 1), kErrorSuccess);
      EXPECT_EQ(cut, name);
    }
  }
  EXPECT_EQ(result, kErrorNoMoreItems);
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
  cases.push_back({"no braces", u"6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5F6", u"ProductName", kErrorInvalidParameter});
  cases.push_back({"empty code", u"", u"ProductName", kErrorInvalidParameter});
  cases.push_back({"not hexadecimal", u"{6F1A2B3C-0000-4D5E-8F90-A1B2C3D4E5FZ}", u"ProductName",
                   kErrorInvalidParameter});
  cases.push_back({"a null character after a code", unknown + std::u16string(1, u'\0') + u"x", u"ProductName",
                   kErrorInvalidParameter});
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
      if (result != kWbemNoError) break;
      PropertyValue name;
      EXPECT_EQ(object.Get(u"Name", name), kWbemNoError);
      EXPECT_EQ(object.Get(u"NoSuchProperty", name), kWbemNotFound);
    }
    EXPECT_EQ(result, kWbemNoMoreObjects);
    ProductObject none;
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
  const Case cases[] = {
      {u"Caption", kWbemNoError, true},
      {u"caption", kWbemNoError, true},  // names compare without case
      {u"OSLanguage", kWbemNoError, false},  // a number
      {u"NoSuchProperty", kWbemNotFound, false},
      {u"", kWbemNotFound, false},
      {std::u16string(u"Caption\0x", 9), kWbemNotFound, false},
  };
  PropertyValue caption;
  ASSERT_EQ(object.Get(u"Caption", caption), kWbemNoError);
  EXPECT_FALSE(caption.Text.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    PropertyValue value{true, u"left over"};
    EXPECT_EQ(object.Get(c.name, value), c.result);
    if (c.result != kWbemNoError) continue;
    EXPECT_EQ(value.IsText, c.isText);
    EXPECT_EQ(value.Text, c.isText ? caption.Text : u"");
  }
  ProductObject end;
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
    EXPECT_NE(query.Next(0, object), kWbemNoMoreObjects);
  }
  ProductQuery query;
  ASSERT_EQ(query.InitializeThread(), kWbemNoError);
  ASSERT_EQ(query.InitializeSecurity(), kWbemNoError);
  ASSERT_EQ(query.CreateLocator(), kWbemNoError);
  EXPECT_NE(query.ConnectServer(u"ROOT\\NoSuchNamespace"), kWbemNoError);
  EXPECT_NE(query.ConnectServer(std::u16string(u"ROOT\\CIMV2\0x", 12)), kWbemNoError);
  ASSERT_EQ(query.ConnectServer(u"ROOT\\CIMV2"), kWbemNoError);
  EXPECT_NE(query.ExecQuery(u"WQL", u"SELECT FROM"), kWbemNoError);
  EXPECT_NE(query.ExecQuery(u"NoLanguage", u"SELECT * FROM Win32_Product"), kWbemNoError);
}

}  // namespace
}  // namespace freshen::platform
