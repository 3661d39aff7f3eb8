/*
 * Exercises SettingsKey and DeleteSettingsTree against the real registry, below a key that is
 * unique to the run and removed after each test. Values written through one handle are read back
 * through a fresh one and, for the round trip, through the plain registry calls too, so that an
 * error made alike in writing and reading still shows. Further tests cover null characters, letter
 * case, enumeration, malformed paths, handles whose key is deleted, and a value rewritten by a
 * second thread during reads. Most results are compared as exact error codes, because the codes
 * are part of what callers rely on.
 */
#include "platform/settings_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the low byte of each unit first, as the registry holds text on Windows: 'a' becomes 61 00.
// No terminator is added, so a test that wants one has to put it in the text.
Bytes Utf16(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// Makes names printable for trace messages only. It works by UTF-16 unit, so a character outside
// the basic plane shows as two question marks.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

HKEY Root(Hive hive) { return hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

const char* HiveName(Hive hive) { return hive == Hive::CurrentUser ? "user" : "machine"; }

constexpr Hive kHives[] = {Hive::CurrentUser, Hive::LocalMachine};

// Every test works below keys of its own in both hives, removed afterwards.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well. The results are ignored because many tests create keys
  // in one hive only, and the delete in the other then finds nothing.
  void TearDown() override {
    for (const Hive hive : kHives) RegDeleteTreeW(Root(hive), Wide(mRoot).c_str());
  }

  std::u16string Path(std::u16string_view below) const { return mRoot + u"\\" + std::u16string(below); }

  // The process id keeps test programs that run side by side apart; the tick count keeps a later
  // process with a reused id away from keys an aborted run left behind.
  const std::u16string mRoot =
      FromWide(L"Software\\Tessik Freshen Tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()));
};

TEST_F(SettingsStoreTest, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    const char16_t* name;
    std::uint32_t type;
    Bytes data;
  };
  const Case cases[] = {
      {u"Text", kRegSz, Utf16(u"https://example.test/")},  // as the client writes: no terminator
      {u"Terminated", kRegSz, Utf16(std::u16string(u"abc\0", 4))},
      {u"Odd", kRegSz, Bytes{'a', 0, 'b'}},
      {u"Empty", kRegSz, {}},
      {u"Expand", kRegExpandSz, Utf16(u"%TEMP%\\x")},
      {u"List", kRegMultiSz, Utf16(std::u16string(u"a\0bc\0\0", 6))},
      {u"Dword", kRegDword, {0x78, 0x56, 0x34, 0x12}},
      {u"Qword", kRegQword, {1, 2, 3, 4, 5, 6, 7, 0x80}},
      {u"Binary", kRegBinary, {0, 0xFF, 0, 0x10}},
      {u"Large", kRegBinary, Bytes(70000, 0xA5)},
      {u"NoBytes", kRegBinary, {}},
      {u"", kRegSz, Utf16(u"the default value")},
      {u"Ünïcode ✓ 𝄞", kRegSz, Utf16(u"日本語")},
  };
  for (const Hive hive : kHives) {
    SCOPED_TRACE(HiveName(hive));
    {
      // This handle closes at the end of the block, so the checks below read through a handle that
      // did not do the writing.
      SettingsKey key;
      ASSERT_EQ(key.Create(hive, Path(u"Tessik Freshen")), kErrorSuccess);
      for (const Case& c : cases) ASSERT_EQ(key.SetValue(c.name, c.type, c.data), kErrorSuccess);
    }
    SettingsKey key;
    ASSERT_EQ(key.Open(hive, Path(u"Tessik Freshen"), KeyAccess::Read), kErrorSuccess);
    // A second way to the same key, around SettingsKey, to see what was really stored.
    HKEY direct = nullptr;
    ASSERT_EQ(RegOpenKeyExW(Root(hive), Wide(Path(u"Tessik Freshen")).c_str(), 0, KEY_READ, &direct),
              ERROR_SUCCESS);
    for (const Case& c : cases) {
      SCOPED_TRACE(Narrow(c.name));
      // Starting at 99 shows that the call wrote the size, even for the empty values, whose size
      // is 0.
      std::uint32_t type = kRegNone, size = 99;
      ASSERT_EQ(key.QueryValueInfo(c.name, type, size), kErrorSuccess);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.data.size());
      // The one byte put in beforehand must be gone afterwards: for an empty value the result has
      // to be empty, not left as it was.
      Bytes data{0xEE};
      ASSERT_EQ(key.QueryValue(c.name, type, data), kErrorSuccess);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(data, c.data);
      // What the registry itself holds: the bytes as given, nothing added.
      Bytes stored(c.data.size() + 8, 0xEE);
      // Goes in as the room in the buffer and comes back as the bytes stored. The 8 spare bytes
      // let an added terminator show up as a larger size instead of failing the call: 6 bytes of
      // text would come back as 8.
      DWORD storedSize = static_cast<DWORD>(stored.size());
      DWORD storedType = REG_NONE;
      ASSERT_EQ(
          RegQueryValueExW(direct, Wide(c.name).c_str(), nullptr, &storedType, stored.data(), &storedSize),
          ERROR_SUCCESS);
      stored.resize(storedSize);
      EXPECT_EQ(storedType, c.type);
      EXPECT_EQ(stored, c.data);
    }
    RegCloseKey(direct);
    std::uint32_t type = kRegNone;
    // A failed query leaves the caller's buffer untouched, so the byte given here must still be
    // there.
    Bytes data{1};
    EXPECT_EQ(key.QueryValue(u"Missing", type, data), kErrorFileNotFound);
    EXPECT_EQ(data, Bytes{1});
  }

  // Text data followed in memory by a null character is stored as given, without that character.
  for (const std::uint32_t type : {kRegSz, kRegExpandSz, kRegMultiSz}) {
    const Bytes followed = Utf16(std::u16string(u"abc\0\0", 5));
    // Covers 6 of the 10 bytes, the units a, b and c. The null unit right behind them is readable
    // memory but not part of the data.
    const std::span<const std::uint8_t> text(followed.data(), 6);
    SettingsKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, Path(u"Tessik Freshen")), kErrorSuccess);
    ASSERT_EQ(key.SetValue(u"Followed", type, text), kErrorSuccess);
    std::uint32_t gotType = kRegNone;
    Bytes data;
    ASSERT_EQ(key.QueryValue(u"Followed", gotType, data), kErrorSuccess);
    EXPECT_EQ(data, Utf16(u"abc")) << type;
  }

  // Setting a value again replaces type and data.
  SettingsKey key;
  // The value written here as text was stored as a number by the loop above. Reading back the new
  // type and bytes shows that nothing of the first write stays.
  ASSERT_EQ(key.Open(Hive::CurrentUser, Path(u"Tessik Freshen"), KeyAccess::AllAccess), kErrorSuccess);
  ASSERT_EQ(key.SetValue(u"Dword", kRegSz, Utf16(u"now text")), kErrorSuccess);
  std::uint32_t type = kRegNone;
  Bytes data;
  ASSERT_EQ(key.QueryValue(u"Dword", type, data), kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(data, Utf16(u"now text"));
}

TEST_F(SettingsStoreTest, ANullCharacterInANameReachesNoOtherValue) {
  SettingsKey key;
  ASSERT_EQ(key.Create(Hive::CurrentUser, Path(u"Names")), kErrorSuccess);
  ASSERT_EQ(key.SetValue(u"Debug", kRegDword, Bytes{1, 0, 0, 0}), kErrorSuccess);
  // The length has to be given: 5 units, the null and 3 more make 9. Built from the pointer alone,
  // the string would end at the null and be the plain name Debug.
  const std::u16string hostile(u"Debug\0Url", 9);
  // Writing such a name is refused as invalid, while reading and deleting report it as not found.
  // Either way the value Debug, which the name would be cut short to, keeps its 1.
  EXPECT_EQ(key.SetValue(hostile, kRegDword, Bytes{0, 0, 0, 0}), kErrorInvalidParameter);
  std::uint32_t type = kRegNone, size = 0;
  Bytes data;
  EXPECT_EQ(key.QueryValueInfo(hostile, type, size), kErrorFileNotFound);
  EXPECT_EQ(key.QueryValue(hostile, type, data), kErrorFileNotFound);
  EXPECT_EQ(key.DeleteValue(hostile), kErrorFileNotFound);
  ASSERT_EQ(key.QueryValue(u"Debug", type, data), kErrorSuccess);
  EXPECT_EQ(data, (Bytes{1, 0, 0, 0}));
  // And in a path: the key it would cut short to is not opened, made or deleted.
  const std::u16string path = Path(u"Names") + std::u16string(1, u'\0') + u"\\Other";
  SettingsKey other;
  // Cut at the null, this path would name the key Names, which exists. Each of the three calls
  // would then succeed, and the last would take the key with it.
  EXPECT_EQ(other.Open(Hive::CurrentUser, path, KeyAccess::Read), kErrorInvalidParameter);
  EXPECT_EQ(other.Create(Hive::CurrentUser, path), kErrorInvalidParameter);
  EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, path), kErrorInvalidParameter);
  // The handle opened at the start still reads its value, so the refused delete did not remove the
  // key.
  EXPECT_EQ(key.QueryValue(u"Debug", type, data), kErrorSuccess);
}

TEST_F(SettingsStoreTest, NamesCompareWithoutCase) {
  struct Case {
    std::u16string written;
    std::u16string asked;
    bool same;
  };
  const Case cases[] = {
      {u"Debug", u"DEBUG", true},
      {u"DebugUrl_v2", u"debugurl_V2", true},
      {u"Ärger über Öl", u"äRGER ÜBER öL", true},
      {u"Łódź", u"łÓDŹ", true},
      {u"Привет ёж", u"ПРИВЕТ ЁЖ", true},
      {u"Debug", u"Debug ", false},
      {u"a", u"á", false},
      {u"Straße", u"STRASSE", false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.written) + " / " + Narrow(c.asked));
    // Each pair gets a parent of its own, Case1, Case2 and so on, so that the enumeration further
    // down sees only the names of this pair.
    const std::u16string parent = Path(FromWide(L"Case" + std::to_wstring(++number)));
    {
      SettingsKey key;
      ASSERT_EQ(key.Create(Hive::CurrentUser, parent + u"\\" + c.written), kErrorSuccess);
      ASSERT_EQ(key.SetValue(c.written, kRegDword, Bytes{1, 0, 0, 0}), kErrorSuccess);
    }
    // For names that differ by more than case, the other spelling must find neither the key nor
    // the value.
    const std::int32_t expected = c.same ? kErrorSuccess : kErrorFileNotFound;
    SettingsKey key;
    EXPECT_EQ(key.Open(Hive::CurrentUser, parent + u"\\" + c.asked, KeyAccess::Read), expected);
    // Opens the key by its first spelling in either case, reusing the object whether or not the
    // Open before it succeeded.
    ASSERT_EQ(key.Open(Hive::CurrentUser, parent + u"\\" + c.written, KeyAccess::AllAccess), kErrorSuccess);
    std::uint32_t type = kRegNone;
    Bytes data;
    EXPECT_EQ(key.QueryValue(c.asked, type, data), expected);
    EXPECT_EQ(key.DeleteValue(c.asked), expected);
    // The delete under the other spelling took the value only if the two names are the same;
    // otherwise the value must still be here.
    EXPECT_EQ(key.QueryValue(c.written, type, data), c.same ? kErrorFileNotFound : kErrorSuccess);

    // Writing under the other spelling reaches the same value and key, which keep their first spelling.
    ASSERT_EQ(key.SetValue(c.written, kRegDword, Bytes{1, 0, 0, 0}), kErrorSuccess);
    ASSERT_EQ(key.SetValue(c.asked, kRegDword, Bytes{2, 0, 0, 0}), kErrorSuccess);
    SettingsKey other;
    // Opens the existing key when the names are the same and makes a second one when they differ.
    ASSERT_EQ(other.Create(Hive::CurrentUser, parent + u"\\" + c.asked), kErrorSuccess);
    SettingsKey parentKey;
    ASSERT_EQ(parentKey.Open(Hive::CurrentUser, parent, KeyAccess::Read), kErrorSuccess);
    std::vector<std::u16string> values, subKeys;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumValue(i, name) == kErrorSuccess; ++i) values.push_back(name);
    for (std::uint32_t i = 0; parentKey.EnumSubKey(i, name) == kErrorSuccess; ++i) subKeys.push_back(name);
    // The value was deleted above when the names match, but it was set again as c.written before
    // c.asked, so that is the spelling to expect.
    if (c.same) {
      EXPECT_EQ(values, std::vector<std::u16string>{c.written});
      EXPECT_EQ(subKeys, std::vector<std::u16string>{c.written});
    } else {
      // Both lists are sorted before comparing, since this test is about which names exist and not
      // about their order.
      std::sort(values.begin(), values.end());
      std::sort(subKeys.begin(), subKeys.end());
      std::vector<std::u16string> both = {c.written, c.asked};
      std::sort(both.begin(), both.end());
      EXPECT_EQ(values, both);
      EXPECT_EQ(subKeys, both);
    }
  }
}

TEST_F(SettingsStoreTest, EnumerationIsStableAndEndsWithNoMoreItems) {
  SettingsKey key;
  ASSERT_EQ(key.Create(Hive::LocalMachine, Path(u"Uninstall")), kErrorSuccess);
  const std::u16string longName(255, u'k');  // the longest key name the registry takes
  for (const std::u16string& sub : {std::u16string(u"beta"), std::u16string(u"Alpha"),
                                    std::u16string(u"gamma"), std::u16string(u"{0A1B}"), longName}) {
    SettingsKey child;
    ASSERT_EQ(child.Create(Hive::LocalMachine, Path(u"Uninstall\\" + sub)), kErrorSuccess);
  }
  const std::u16string longValue(5000, u'v');  // value names may be far longer than key names
  for (const std::u16string& value :
       {std::u16string(u"Zulu"), std::u16string(u"yankee"), std::u16string(u"X-ray"), longValue})
    ASSERT_EQ(key.SetValue(value, kRegSz, Utf16(value)), kErrorSuccess);
  // Differs from Zulu only in case, so it overwrites that value and adds no entry. With yankee
  // deleted next, three of the names set remain: X-ray, Zulu and the long one.
  ASSERT_EQ(key.SetValue(u"zulu", kRegDword, Bytes{0, 0, 0, 0}), kErrorSuccess);
  ASSERT_EQ(key.DeleteValue(u"YANKEE"), kErrorSuccess);

  // Collects names from index 0 until a call fails. The failure must be the end-of-list code, and
  // an index 7 further on must give the same code. EXPECT is used because ASSERT cannot return
  // from a function that has a result.
  const auto list = [&key](bool subKeys) {
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0;; ++i) {
      std::u16string name;
      const std::int32_t result = subKeys ? key.EnumSubKey(i, name) : key.EnumValue(i, name);
      if (result != kErrorSuccess) {
        EXPECT_EQ(result, kErrorNoMoreItems);
        EXPECT_EQ(subKeys ? key.EnumSubKey(i + 7, name) : key.EnumValue(i + 7, name), kErrorNoMoreItems);
        return names;
      }
      names.push_back(name);
    }
  };
  // Subkeys in the order of their names without case. The order of values is the registry's: Windows
  // lists them as they were first set, Wine by name; the names are the same either way.
  EXPECT_EQ(list(true), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", longName, u"{0A1B}"}));
  // Two listings with no change between them must agree. Only then is the list sorted, by code
  // unit, which puts the capitals X and Z before the lower-case v.
  std::vector<std::u16string> values = list(false);
  EXPECT_EQ(values, list(false));
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::u16string>{u"X-ray", u"Zulu", longValue}));

  // A key with neither subkeys nor values ends at index 0, with the same code as a list that has
  // run out.
  SettingsKey leaf;
  ASSERT_EQ(leaf.Open(Hive::LocalMachine, Path(u"Uninstall\\Alpha"), KeyAccess::Read), kErrorSuccess);
  std::u16string name;
  EXPECT_EQ(leaf.EnumSubKey(0, name), kErrorNoMoreItems);
  EXPECT_EQ(leaf.EnumValue(0, name), kErrorNoMoreItems);
}

TEST_F(SettingsStoreTest, KeyPathsAreCheckedBeforeTheRegistryIsAsked) {
  SettingsKey key;
  // Creates the missing parents as well, which is why the case for a alone can be opened below.
  ASSERT_EQ(key.Create(Hive::CurrentUser, Path(u"a\\b")), kErrorSuccess);
  ASSERT_EQ(key.SetValue(u"v", kRegSz, Utf16(u"x")), kErrorSuccess);
  struct Case {
    std::u16string path;
    std::int32_t expected;
  };
  const Case cases[] = {
      {Path(u"a\\b"), kErrorSuccess},
      {Path(u"A\\B\\"), kErrorSuccess},  // one trailing backslash is ignored
      {Path(u"a"), kErrorSuccess},
      {u"", kErrorSuccess},  // the hive itself
      {Path(u"a\\b\\c"), kErrorFileNotFound},
      {u"\\" + Path(u"a\\b"), kErrorInvalidParameter},
      {Path(u"a\\\\b"), kErrorInvalidParameter},
      {Path(u"a\\b\\\\"), kErrorInvalidParameter},
      {u"\\", kErrorInvalidParameter},
      {u"\\\\", kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    SettingsKey opened;
    EXPECT_EQ(opened.Open(Hive::CurrentUser, c.path, KeyAccess::Read), c.expected);
    EXPECT_EQ(opened.IsOpen(), c.expected == kErrorSuccess);
    // Creating and deleting are tried for malformed paths only. With a well-formed path they would
    // succeed and change the keys that later cases open.
    if (c.expected == kErrorInvalidParameter) {
      EXPECT_EQ(opened.Create(Hive::CurrentUser, c.path), kErrorInvalidParameter);
      EXPECT_FALSE(opened.IsOpen());
      EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, c.path), kErrorInvalidParameter);
    }
  }
  // The hive itself cannot be deleted, under any spelling; its keys are all still there.
  for (const char16_t* hive : {u"", u"\\"}) {
    for (const Hive root : kHives) EXPECT_EQ(DeleteSettingsTree(root, hive), kErrorInvalidParameter);
  }
  // A key that any Windows has, and then the test's own key through the same object: both must
  // have outlived the refused deletes.
  SettingsKey software;
  EXPECT_EQ(software.Open(Hive::LocalMachine, u"Software\\Microsoft", KeyAccess::Read), kErrorSuccess);
  EXPECT_EQ(software.Open(Hive::CurrentUser, Path(u"a\\b"), KeyAccess::Read), kErrorSuccess);
  std::uint32_t type = kRegNone;
  Bytes data;
  EXPECT_EQ(software.QueryValue(u"v", type, data), kErrorSuccess);
}

TEST_F(SettingsStoreTest, HandlesFollowTheirAccessAndTheirKeysLife) {
  SettingsKey writer;
  ASSERT_EQ(writer.Create(Hive::CurrentUser, Path(u"Product\\1.0\\Sub")), kErrorSuccess);
  ASSERT_EQ(writer.SetValue(u"v", kRegSz, Utf16(u"x")), kErrorSuccess);
  // A neighbour of the tree deleted below, used at the end to show that the delete stayed within
  // 1.0.
  SettingsKey sibling;
  ASSERT_EQ(sibling.Create(Hive::CurrentUser, Path(u"Product\\2.0")), kErrorSuccess);
  ASSERT_EQ(sibling.SetValue(u"kept", kRegSz, Utf16(u"y")), kErrorSuccess);

  SettingsKey reader;
  ASSERT_EQ(reader.Open(Hive::CurrentUser, Path(u"Product\\1.0\\Sub"), KeyAccess::Read), kErrorSuccess);
  EXPECT_EQ(reader.SetValue(u"v", kRegSz, Utf16(u"changed")), kErrorAccessDenied);
  EXPECT_EQ(reader.DeleteValue(u"v"), kErrorAccessDenied);
  // A key that was never opened reports an invalid parameter, which callers can tell from the
  // access denied of a read-only handle.
  SettingsKey closed;
  std::u16string name;
  EXPECT_EQ(closed.EnumValue(0, name), kErrorInvalidParameter);
  EXPECT_EQ(closed.SetValue(u"v", kRegSz, {}), kErrorInvalidParameter);

  // Deleting the tree takes every subkey and value with it; open handles read and write nothing.
  ASSERT_EQ(DeleteSettingsTree(Hive::CurrentUser, Path(u"product\\1.0")), kErrorSuccess);
  EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, Path(u"Product\\1.0")), kErrorFileNotFound);
  SettingsKey gone;
  EXPECT_EQ(gone.Open(Hive::CurrentUser, Path(u"Product\\1.0\\Sub"), KeyAccess::Read), kErrorFileNotFound);
  std::uint32_t type = kRegNone;
  Bytes data;
  // A handle that was open at the delete says the key is deleted, while opening the path anew
  // above says it is not found.
  EXPECT_EQ(reader.QueryValue(u"v", type, data), kErrorKeyDeleted);
  EXPECT_EQ(writer.SetValue(u"v", kRegSz, Utf16(u"late")), kErrorKeyDeleted);
  EXPECT_EQ(writer.DeleteValue(u"v"), kErrorKeyDeleted);

  // A key made again under the same name is a new key: the old handle does not reach it.
  SettingsKey again;
  ASSERT_EQ(again.Create(Hive::CurrentUser, Path(u"Product\\1.0\\Sub")), kErrorSuccess);
  EXPECT_EQ(again.QueryValue(u"v", type, data), kErrorFileNotFound);
  EXPECT_EQ(writer.SetValue(u"v", kRegSz, Utf16(u"late")), kErrorKeyDeleted);
  // The late write through the old handle must not have landed in the new key, which is still
  // empty.
  EXPECT_EQ(again.EnumValue(0, name), kErrorNoMoreItems);

  ASSERT_EQ(sibling.QueryValue(u"kept", type, data), kErrorSuccess);
  EXPECT_EQ(data, Utf16(u"y"));
  EXPECT_EQ(sibling.DeleteValue(u"kept"), kErrorSuccess);
  EXPECT_EQ(sibling.DeleteValue(u"kept"), kErrorFileNotFound);
}

TEST_F(SettingsStoreTest, AValueThatChangesSizeWhileReadIsReadWhole) {
  // 10 bytes against 40000, so a buffer sized for the small value is far too short for the large
  // one.
  const Bytes small = Utf16(u"short");
  const Bytes large(40000, 0x5A);
  SettingsKey key;
  ASSERT_EQ(key.Create(Hive::CurrentUser, Path(u"Changing")), kErrorSuccess);
  ASSERT_EQ(key.SetValue(u"v", kRegBinary, small), kErrorSuccess);
  // Another handle flips the value between the two sizes while this one reads it: a read whose size
  // was asked before a flip gets its data after it.
  std::atomic<bool> writing{true};
  std::atomic<int> writeFailures{0};
  // The thread has a handle of its own and counts failures instead of asserting. If its Open
  // failed, every write after it would fail and be counted too.
  std::thread flipper([&] {
    SettingsKey other;
    if (other.Open(Hive::CurrentUser, Path(u"Changing"), KeyAccess::AllAccess) != kErrorSuccess)
      ++writeFailures;
    // The value starts out small, so the first write is the large one; from then on the sizes
    // alternate until the reader clears the flag.
    for (bool big = true; writing; big = !big) {
      if (other.SetValue(u"v", kRegBinary, big ? large : small) != kErrorSuccess) ++writeFailures;
    }
  });
  int smallReads = 0, largeReads = 0, failures = 0;
  for (int i = 0; i < 3000; ++i) {
    std::uint32_t type = kRegNone;
    Bytes data;
    if (key.QueryValue(u"v", type, data) != kErrorSuccess || type != kRegBinary) {
      ++failures;
    } else if (data == small) {
      ++smallReads;
    } else if (data == large) {
      ++largeReads;
    } else {
      // Data that equals neither value was cut short or mixed from both, and counts as a failure
      // just like an error code.
      ++failures;
    }
  }
  // The flag has to be cleared before the join, or the loop in the thread would not end. The join
  // comes before the counts are checked, so no write is still under way.
  writing = false;
  flipper.join();
  EXPECT_EQ(writeFailures, 0);
  EXPECT_EQ(failures, 0);
  // Both sizes were seen, so reads did meet the flips.
  EXPECT_GT(smallReads, 0);
  EXPECT_GT(largeReads, 0);
}

}  // namespace
}  // namespace freshen::platform
