/*
 * Exercises a registry-like store of keys and typed values that is kept in one SQLite file per
 * hive. Tests write through SettingsKey handles and read back through fresh ones, and look at the
 * files directly for modes, damage and integrity. The fixture points the environment at temporary
 * folders before a store is touched, which keeps the tests apart. Later tests fork: one child
 * gives up root to check access, others write at the same time as this process or are killed in
 * the middle of their work. Children report through a pipe or their exit status, because their
 * assertions would not reach the parent.
 */
#include "platform/settings_store.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "log/log.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "text/format.h"

namespace freshen::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Serves as user id and group id alike; by convention this is the unprivileged nobody account on
// Linux.
constexpr uid_t kOtherUser = 65534;

// Puts the low byte of every code unit first, so "a" becomes 61 00 in hexadecimal. No terminator
// is added, and a character outside the basic plane takes four bytes because it has two code
// units.
Bytes Utf16(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// The text differs from number to number, so a value that ended up under the wrong name shows in
// the comparison.
Bytes Numbered(int number) { return Utf16(Format(u"data of %d", number)); }

// Gives -1 for a file that cannot be examined, which no real mode equals. The mask keeps the
// set-id and sticky bits, so an unexpected one of these fails the comparison too.
int Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

const char* HiveName(Hive hive) { return hive == Hive::CurrentUser ? "user" : "machine"; }

// Every test works on stores of its own: HOME, XDG_CONFIG_HOME and the machine-wide folder point
// into a fresh temporary folder, and the log goes to a folder of its own.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // The inner block redirects the cache folder just while the log starts; after it, XDG_CACHE_HOME
  // has the fixture's value again. The rfind with position 0 is a prefix check that the log really
  // went to its own folder. A skip here also skips the test body.
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "the machine-wide store is isolated only in a test build";
    {
      ScopedEnv logCache("XDG_CACHE_HOME", mLogRoot.Path());
      StartLog(u"SettingsStoreTest");
    }
    mLogPath = ToUtf8(GetLog().FilePath());
    ASSERT_EQ(mLogPath.rfind(mLogRoot.Path(), 0), 0u) << mLogPath;
  }

  std::string Log() const { return test::ReadFile(mLogPath); }

  std::string DatabasePath(Hive hive) const {
    return hive == Hive::CurrentUser ? mConfigPath + "/tessik-freshen/user.db" : mMachinePath + "/machine.db";
  }

  // The order of declaration matters: the paths are built from mRoot, and the environment members
  // from the paths. Destruction runs the other way, so the variables are restored before the
  // folders they name are removed.
  TempDir mLogRoot;
  TempDir mRoot;
  std::string mLogPath;
  const std::string mConfigPath = mRoot.Path() + "/config";
  const std::string mMachinePath = mRoot.Path() + "/machine";
  ScopedEnv mHome{"HOME", mRoot.Path() + "/home"};
  ScopedEnv mConfig{"XDG_CONFIG_HOME", mConfigPath};
  ScopedEnv mCache{"XDG_CACHE_HOME", mRoot.Path() + "/cache"};
  ScopedEnv mMachine{"FRESHEN_TEST_MACHINE_STORE", mMachinePath};
};

constexpr Hive kHives[] = {Hive::CurrentUser, Hive::LocalMachine};

TEST_F(SettingsStoreTest, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    const char16_t* name;
    std::uint32_t type;
    Bytes data;
  };
  // Two texts are built with an explicit length, since construction from a bare literal stops at
  // the first NUL. With length 6 the list keeps both closing NULs and comes to 12 bytes. Empty
  // data appears with two types, so that no data and no value stay different things.
  const Case cases[] = {
      {u"Text", kRegSz, Utf16(u"https://example.test/")},  // as the client writes: no terminator
      {u"Terminated", kRegSz, Utf16(std::u16string(u"abc\0", 4))},
      {u"Empty", kRegSz, {}},
      {u"Expand", kRegExpandSz, Utf16(u"%HOME%/x")},
      {u"List", kRegMultiSz, Utf16(std::u16string(u"a\0bc\0\0", 6))},
      {u"Dword", kRegDword, {0x78, 0x56, 0x34, 0x12}},
      {u"Qword", kRegQword, {1, 2, 3, 4, 5, 6, 7, 0x80}},
      {u"Binary", kRegBinary, {0, 0xFF, 0, 0x10}},
      {u"NoBytes", kRegBinary, {}},
      {u"", kRegSz, Utf16(u"the default value")},
      {u"Ünïcode ✓ 𝄞", kRegSz, Utf16(u"日本語")},
  };
  for (const Hive hive : kHives) {
    SCOPED_TRACE(HiveName(hive));
    {
      SettingsKey key;
      ASSERT_EQ(key.Create(hive, u"Software\\Tessik\\Tessik Freshen"), kErrorSuccess);
      for (const Case& c : cases) ASSERT_EQ(key.SetValue(c.name, c.type, c.data), kErrorSuccess);
    }
    // A fresh handle, for reading only, sees exactly what was written.
    SettingsKey key;
    ASSERT_EQ(key.Open(hive, u"Software\\Tessik\\Tessik Freshen", KeyAccess::Read), kErrorSuccess);
    for (const Case& c : cases) {
      SCOPED_TRACE(ToUtf8(c.name));
      // No case has 99 bytes, so a size that was not filled in is noticed even for the empty
      // values.
      std::uint32_t type = kRegNone, size = 99;
      ASSERT_EQ(key.QueryValueInfo(c.name, type, size), kErrorSuccess);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.data.size());
      // Starts with one foreign byte: QueryValue must replace the contents, not append to them,
      // which matters most where the stored data is empty.
      Bytes data{0xEE};
      ASSERT_EQ(key.QueryValue(c.name, type, data), kErrorSuccess);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(data, c.data);
    }
    std::uint32_t type = kRegNone;
    Bytes data;
    EXPECT_EQ(key.QueryValue(u"Missing", type, data), kErrorFileNotFound);
  }

  // Setting a value again replaces type and data.
  SettingsKey key;
  ASSERT_EQ(key.Open(Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen", KeyAccess::AllAccess),
            kErrorSuccess);
  // The value held four bytes as a number and now holds 16 bytes of text, so type and size both
  // have to change.
  ASSERT_EQ(key.SetValue(u"Dword", kRegSz, Utf16(u"now text")), kErrorSuccess);
  std::uint32_t type = kRegNone;
  Bytes data;
  ASSERT_EQ(key.QueryValue(u"Dword", type, data), kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(data, Utf16(u"now text"));
}

TEST_F(SettingsStoreTest, NamesCompareWithoutCase) {
  struct Case {
    std::u16string written;
    std::u16string asked;
    bool same;
  };
  // The pairs go beyond ASCII: ÿ and Ÿ lie in different Unicode blocks, and the final ς must match
  // the capital Σ. A trailing space or an accent still makes a different name.
  const Case cases[] = {
      {u"Debug", u"DEBUG", true},
      {u"DebugUrl_v2", u"debugurl_V2", true},
      {u"Ärger über Öl", u"äRGER ÜBER öL", true},
      {u"ÿþ", u"Ÿ\u00DE", true},
      {u"Łódź", u"łÓDŹ", true},
      {u"Δέλτα ς", u"ΔΈΛΤΑ Σ", true},
      {u"Привет ёж", u"ПРИВЕТ ЁЖ", true},
      {u"ａｂｃ", u"ＡＢＣ", true},
      {u"Debug", u"Debug ", false},
      {u"a", u"á", false},
      {u"Straße", u"STRASSE", false},  // folding maps one character to one
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.written) + " / " + ToUtf8(c.asked));
    // A parent of its own for each case keeps the enumerations below free of keys from other rows.
    const std::u16string parent = Format(u"Case%d", ++number);
    {
      SettingsKey key;
      ASSERT_EQ(key.Create(Hive::CurrentUser, parent + u"\\" + c.written), kErrorSuccess);
      ASSERT_EQ(key.SetValue(c.written, kRegDword, Bytes{1, 0, 0, 0}), kErrorSuccess);
    }
    const std::int32_t expected = c.same ? kErrorSuccess : kErrorFileNotFound;
    SettingsKey key;
    EXPECT_EQ(key.Open(Hive::CurrentUser, parent + u"\\" + c.written, KeyAccess::AllAccess), kErrorSuccess);
    std::uint32_t type = kRegNone;
    Bytes data;
    EXPECT_EQ(key.QueryValue(c.asked, type, data), expected);
    EXPECT_EQ(key.DeleteValue(c.asked), expected);
    // Checks the delete from the other side: if the names are the same, the value is gone under
    // its first spelling; if not, deleting the other name must have left it alone.
    EXPECT_EQ(key.QueryValue(c.written, type, data), c.same ? kErrorFileNotFound : kErrorSuccess);

    // Writing under the other spelling reaches the same value and key, which keep their first spelling.
    ASSERT_EQ(key.SetValue(c.written, kRegDword, Bytes{1, 0, 0, 0}), kErrorSuccess);
    ASSERT_EQ(key.SetValue(c.asked, kRegDword, Bytes{2, 0, 0, 0}), kErrorSuccess);
    SettingsKey other;
    ASSERT_EQ(other.Create(Hive::CurrentUser, parent + u"\\" + c.asked), kErrorSuccess);
    SettingsKey parentKey;
    ASSERT_EQ(parentKey.Open(Hive::CurrentUser, parent, KeyAccess::Read), kErrorSuccess);
    std::vector<std::u16string> values, subKeys;
    std::u16string name;
    for (std::uint32_t i = 0; key.EnumValue(i, name) == kErrorSuccess; ++i) values.push_back(name);
    for (std::uint32_t i = 0; parentKey.EnumSubKey(i, name) == kErrorSuccess; ++i) subKeys.push_back(name);
    // For equal names the second write and the second Create found what was there, so one value
    // and one subkey remain. Otherwise each of them added an entry, which makes two.
    if (c.same) {
      EXPECT_EQ(values, std::vector<std::u16string>{c.written});
      EXPECT_EQ(subKeys, std::vector<std::u16string>{c.written});
    } else {
      EXPECT_EQ(values.size(), 2u);
      EXPECT_EQ(subKeys.size(), 2u);
    }
  }
}

TEST_F(SettingsStoreTest, EnumerationIsStableAndEndsWithNoMoreItems) {
  SettingsKey key;
  ASSERT_EQ(key.Create(Hive::LocalMachine, u"Uninstall"), kErrorSuccess);
  // The brace comes after the letters in code order, so the name in braces is expected last
  // whichever way the case of the letters is folded.
  for (const char16_t* sub : {u"beta", u"Alpha", u"gamma", u"{0A1B}"}) {
    SettingsKey child;
    ASSERT_EQ(child.Create(Hive::LocalMachine, std::u16string(u"Uninstall\\") + sub), kErrorSuccess);
  }
  for (const char16_t* value : {u"Zulu", u"yankee", u"X-ray"}) {
    ASSERT_EQ(key.SetValue(value, kRegSz, Utf16(value)), kErrorSuccess);
  }
  // Overwriting keeps a value's place; a new value goes to the end.
  ASSERT_EQ(key.SetValue(u"zulu", kRegDword, Bytes{0, 0, 0, 0}), kErrorSuccess);
  ASSERT_EQ(key.SetValue(u"Whiskey", kRegSz, {}), kErrorSuccess);
  ASSERT_EQ(key.DeleteValue(u"YANKEE"), kErrorSuccess);

  const auto list = [&key](bool subKeys) {
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0;; ++i) {
      std::u16string name;
      const std::int32_t result = subKeys ? key.EnumSubKey(i, name) : key.EnumValue(i, name);
      if (result != kErrorSuccess) {
        EXPECT_EQ(result, kErrorNoMoreItems);
        // An index well past the end must give the same answer as the first one past it, so a
        // caller may rely on the result and not on the exact position.
        EXPECT_EQ(subKeys ? key.EnumSubKey(i + 7, name) : key.EnumValue(i + 7, name), kErrorNoMoreItems);
        return names;
      }
      names.push_back(name);
    }
  };
  // Subkeys in the order of their names without case, values in the order they were first set.
  EXPECT_EQ(list(true), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"{0A1B}"}));
  // Setting zulu again kept the first place and spelling of Zulu, deleting YANKEE removed yankee,
  // and Whiskey was added last, which leaves these three in this order.
  EXPECT_EQ(list(false), (std::vector<std::u16string>{u"Zulu", u"X-ray", u"Whiskey"}));
  EXPECT_EQ(list(true), list(true));

  SettingsKey leaf;
  ASSERT_EQ(leaf.Open(Hive::LocalMachine, u"Uninstall\\Alpha", KeyAccess::Read), kErrorSuccess);
  std::u16string name;
  EXPECT_EQ(leaf.EnumSubKey(0, name), kErrorNoMoreItems);
  EXPECT_EQ(leaf.EnumValue(0, name), kErrorNoMoreItems);
}

TEST_F(SettingsStoreTest, KeyPathsAreCheckedAndNormalised) {
  SettingsKey key;
  // Creating a\b makes the key a on the way; one of the rows below opens it by itself.
  ASSERT_EQ(key.Create(Hive::CurrentUser, u"a\\b"), kErrorSuccess);
  ASSERT_EQ(key.SetValue(u"v", kRegSz, Utf16(u"x")), kErrorSuccess);
  struct Case {
    const char16_t* path;
    std::int32_t expected;
  };
  // A single trailing backslash is accepted, but an empty part at the start, in the middle or
  // before that last backslash is not. A well-formed path without a key gives a different error
  // from a malformed one.
  const Case cases[] = {
      {u"a\\b", kErrorSuccess},
      {u"A\\B\\", kErrorSuccess},  // one trailing backslash is ignored
      {u"a", kErrorSuccess},
      {u"", kErrorSuccess},  // the hive itself
      {u"a\\b\\c", kErrorFileNotFound},
      {u"\\a\\b", kErrorInvalidParameter},
      {u"a\\\\b", kErrorInvalidParameter},
      {u"a\\b\\\\", kErrorInvalidParameter},
      {u"\\", kErrorInvalidParameter},
      {u"a\\\xD800", kErrorInvalidParameter},  // an unpaired surrogate has no spelling in the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    SettingsKey opened;
    EXPECT_EQ(opened.Open(Hive::CurrentUser, c.path, KeyAccess::Read), c.expected);
    EXPECT_EQ(opened.IsOpen(), c.expected == kErrorSuccess);
    // Create and DeleteSettingsTree must refuse a malformed path just as Open does, so that none
    // of them can act on a path the others reject.
    if (c.expected == kErrorInvalidParameter) {
      EXPECT_EQ(opened.Create(Hive::CurrentUser, c.path), kErrorInvalidParameter);
      EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, c.path), kErrorInvalidParameter);
    }
  }
  // The hive itself cannot be deleted; its keys are still there.
  EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, u""), kErrorInvalidParameter);
  SettingsKey hive;
  ASSERT_EQ(hive.Open(Hive::CurrentUser, u"", KeyAccess::Read), kErrorSuccess);
  std::u16string name;
  ASSERT_EQ(hive.EnumSubKey(0, name), kErrorSuccess);
  EXPECT_EQ(name, u"a");
}

TEST_F(SettingsStoreTest, MissingStoreReadsAsEmptyAndIsNotCreated) {
  for (const Hive hive : kHives) {
    SCOPED_TRACE(HiveName(hive));
    SettingsKey key;
    EXPECT_EQ(key.Open(hive, u"Software\\Tessik", KeyAccess::Read), kErrorFileNotFound);
    // Asking for write access does not create anything either; that is left to Create. Even the
    // empty path, which opens the hive in an existing store, is not found while there is no file.
    EXPECT_EQ(key.Open(hive, u"Software\\Tessik", KeyAccess::AllAccess), kErrorFileNotFound);
    EXPECT_EQ(key.Open(hive, u"", KeyAccess::Read), kErrorFileNotFound);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(DeleteSettingsTree(hive, u"Software"), kErrorFileNotFound);
  }
  EXPECT_FALSE(fs::exists(mConfigPath));
  EXPECT_FALSE(fs::exists(mMachinePath));
  // A store that does not exist yet is a normal state and must not be logged as an error.
  EXPECT_EQ(Log().find("ERR"), std::string::npos) << Log();
}

TEST_F(SettingsStoreTest, FilesGetTheirModesWhateverTheUmask) {
  // Under this umask a plain creation would turn 0755 into 0700 and 0644 into 0600, and other
  // users could not read the machine-wide store. The umask belongs to the whole process, so the
  // loop uses EXPECT rather than ASSERT: a failure must not skip restoring it.
  const mode_t old = umask(077);
  for (const Hive hive : kHives) {
    SettingsKey key;
    EXPECT_EQ(key.Create(hive, u"Software"), kErrorSuccess) << HiveName(hive);
  }
  umask(old);
  EXPECT_EQ(Mode(mConfigPath), 0700);
  EXPECT_EQ(Mode(mConfigPath + "/tessik-freshen"), 0700);
  EXPECT_EQ(Mode(DatabasePath(Hive::CurrentUser)), 0600);
  EXPECT_EQ(Mode(mMachinePath), 0755);
  EXPECT_EQ(Mode(DatabasePath(Hive::LocalMachine)), 0644);
}

TEST_F(SettingsStoreTest, HandlesFollowTheirAccessAndTheirKeysLife) {
  SettingsKey writer;
  ASSERT_EQ(writer.Create(Hive::CurrentUser, u"Product\\1.0\\Sub"), kErrorSuccess);
  ASSERT_EQ(writer.SetValue(u"v", kRegSz, Utf16(u"x")), kErrorSuccess);
  SettingsKey sibling;
  ASSERT_EQ(sibling.Create(Hive::CurrentUser, u"Product\\2.0"), kErrorSuccess);
  ASSERT_EQ(sibling.SetValue(u"kept", kRegSz, Utf16(u"y")), kErrorSuccess);

  SettingsKey reader;
  ASSERT_EQ(reader.Open(Hive::CurrentUser, u"Product\\1.0\\Sub", KeyAccess::Read), kErrorSuccess);
  // The refusal comes from how this handle was opened, not from the file: the writer above has
  // just changed the same key.
  EXPECT_EQ(reader.SetValue(u"v", kRegSz, Utf16(u"changed")), kErrorAccessDenied);
  EXPECT_EQ(reader.DeleteValue(u"v"), kErrorAccessDenied);
  SettingsKey closed;
  std::u16string name;
  // A handle that was never opened is a misuse with its own error, distinct from a denied or
  // deleted key.
  EXPECT_EQ(closed.EnumValue(0, name), kErrorInvalidParameter);
  EXPECT_EQ(closed.SetValue(u"v", kRegSz, {}), kErrorInvalidParameter);

  // Deleting the tree takes every subkey and value with it; open handles find nothing and write nothing.
  ASSERT_EQ(DeleteSettingsTree(Hive::CurrentUser, u"product\\1.0"), kErrorSuccess);
  EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, u"Product\\1.0"), kErrorFileNotFound);
  SettingsKey gone;
  EXPECT_EQ(gone.Open(Hive::CurrentUser, u"Product\\1.0\\Sub", KeyAccess::Read), kErrorFileNotFound);
  std::uint32_t type = kRegNone;
  Bytes data;
  EXPECT_EQ(reader.QueryValue(u"v", type, data), kErrorFileNotFound);
  // After the delete, reading reports a missing value but writing reports a deleted key, so a
  // writer learns that its handle is of no more use.
  EXPECT_EQ(writer.SetValue(u"v", kRegSz, Utf16(u"late")), kErrorKeyDeleted);
  EXPECT_EQ(writer.DeleteValue(u"v"), kErrorKeyDeleted);

  // A key made again under the same name is a new key: the old handle does not reach it.
  SettingsKey again;
  ASSERT_EQ(again.Create(Hive::CurrentUser, u"Product\\1.0\\Sub"), kErrorSuccess);
  EXPECT_EQ(again.QueryValue(u"v", type, data), kErrorFileNotFound);
  EXPECT_EQ(writer.SetValue(u"v", kRegSz, Utf16(u"late")), kErrorKeyDeleted);
  // The late write must not have slipped into the new key of the same name, so that key is still
  // empty.
  EXPECT_EQ(again.EnumValue(0, name), kErrorNoMoreItems);

  ASSERT_EQ(sibling.QueryValue(u"kept", type, data), kErrorSuccess);
  EXPECT_EQ(data, Utf16(u"y"));
  EXPECT_EQ(sibling.DeleteValue(u"kept"), kErrorSuccess);
  EXPECT_EQ(sibling.DeleteValue(u"kept"), kErrorFileNotFound);
}

// Runs checks in a child process that has given up root for another user; each check's result
// comes back through a pipe.
template <std::size_t N, typename Checks>
std::array<std::int32_t, N> RunAsOtherUser(Checks checks) {
  // The pipe has to exist before the fork so that both processes hold its ends. The checks must
  // return plain numbers, because a gtest failure recorded in the child would be lost with it.
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::array<std::int32_t, N> results{};
    // -1 in the results means that the child could not change its user, and -2, filled in by the
    // parent, that no answer arrived.
    results.fill(-1);
    // The groups go first: once the user id is given up, the process may no longer change them,
    // and groups kept from root could still grant access. Setting real, effective and saved ids
    // together leaves no way back to root.
    if (setgroups(0, nullptr) == 0 && setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
        setresuid(kOtherUser, kOtherUser, kOtherUser) == 0) {
      results = checks();
    }
    const ssize_t written = write(fds[1], results.data(), sizeof results);
    // _exit ends the child at this point without the parent's exit handlers and without returning
    // into the test, which would then run twice.
    _exit(written == static_cast<ssize_t>(sizeof results) ? 0 : 1);
  }
  // The parent must close its own writing end, or read would wait forever if the child died
  // without writing.
  close(fds[1]);
  std::array<std::int32_t, N> results{};
  results.fill(-2);
  const ssize_t got = read(fds[0], results.data(), sizeof results);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, static_cast<ssize_t>(sizeof results));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return results;
}

TEST_F(SettingsStoreTest, AllAccessIsRefusedWhereTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  // The machine-wide store as root leaves it: readable by all, writable by its owner only.
  {
    SettingsKey key;
    ASSERT_EQ(key.Create(Hive::LocalMachine, u"Software\\Tessik"), kErrorSuccess);
    ASSERT_EQ(key.SetValue(u"LastUpdateCheck", kRegSz, Utf16(u"1700000000")), kErrorSuccess);
  }
  // The other user has to pass through the temporary folder to reach the store; without this, the
  // denials below could come from the folder instead of the store.
  ASSERT_EQ(chmod(mRoot.Path().c_str(), 0755), 0);
  const std::string before = test::ReadFile(DatabasePath(Hive::LocalMachine));

  // Each slot holds one result, and the comparison of the data is turned into 0 or 1 to fit. The
  // lambda runs in the forked child, so the variable it changes and the handles it opens do not
  // affect this process.
  const auto results = RunAsOtherUser<9>([this] {
    std::array<std::int32_t, 9> r{};
    SettingsKey key;
    r[0] = key.Open(Hive::LocalMachine, u"Software\\Tessik", KeyAccess::Read);
    std::uint32_t type = kRegNone;
    Bytes data;
    r[1] = key.QueryValue(u"LastUpdateCheck", type, data);
    r[2] = data == Utf16(u"1700000000") ? 0 : 1;
    r[3] = key.Open(Hive::LocalMachine, u"Software\\Tessik", KeyAccess::AllAccess);
    r[4] = key.Create(Hive::LocalMachine, u"Software\\Tessik");
    r[5] = key.Create(Hive::LocalMachine, u"Software\\Other");
    r[6] = DeleteSettingsTree(Hive::LocalMachine, u"Software\\Tessik");
    r[7] = key.Open(Hive::LocalMachine, u"Software\\Missing", KeyAccess::AllAccess);
    // A machine-wide folder that does not exist yet is not made by this user.
    setenv("FRESHEN_TEST_MACHINE_STORE", (mRoot.Path() + "/new-machine").c_str(), 1);
    r[8] = key.Create(Hive::LocalMachine, u"Software");
    return r;
  });
  EXPECT_EQ(results[0], kErrorSuccess);
  EXPECT_EQ(results[1], kErrorSuccess);
  EXPECT_EQ(results[2], 0) << "value read back differs";
  EXPECT_EQ(results[3], kErrorAccessDenied);
  EXPECT_EQ(results[4], kErrorAccessDenied);
  EXPECT_EQ(results[5], kErrorAccessDenied);
  EXPECT_EQ(results[6], kErrorAccessDenied);
  // A key that does not exist is reported as missing even when write access was asked for and
  // would have been denied.
  EXPECT_EQ(results[7], kErrorFileNotFound);
  EXPECT_EQ(results[8], kErrorAccessDenied);
  // Comparing the whole file shows that the refused calls changed nothing at all, not merely that
  // they returned an error.
  EXPECT_EQ(test::ReadFile(DatabasePath(Hive::LocalMachine)), before);
  EXPECT_FALSE(fs::exists(mRoot.Path() + "/new-machine"));
}

TEST_F(SettingsStoreTest, DamagedStoreGivesFailuresAndLogsThem) {
  // A valid store cut short, and a file that was never a database.
  std::string valid;
  {
    SettingsKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen"), kErrorSuccess);
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(key.SetValue(Format(u"v%d", i), kRegBinary, Bytes(1000, 7)), kErrorSuccess);
    // The handle is closed before the file is read and then overwritten, so no open handle of this
    // test is using it meanwhile.
    key.Close();
    valid = test::ReadFile(DatabasePath(Hive::CurrentUser));
    ASSERT_GT(valid.size(), 8192u);
  }
  std::string garbage;
  for (int i = 0; i < 512; ++i) garbage += "no database";
  // The first content is 512 times 11 = 5632 bytes that are no database. The second keeps 4196
  // bytes of a store of more than 8192, so the header is intact but the later content is missing.
  for (const std::string& content : {garbage, valid.substr(0, 4096 + 100)}) {
    SCOPED_TRACE(content.substr(0, 11));
    const std::string path = DatabasePath(Hive::CurrentUser);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    SettingsKey key;
    const std::int32_t opened =
        key.Open(Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen", KeyAccess::Read);
    std::uint32_t type = kRegNone;
    Bytes data;
    // The damage may show at the open or not until a value is read, so both are accepted, as long
    // as the result is the bad-database error and no data is returned.
    if (opened == kErrorSuccess) {
      EXPECT_EQ(key.QueryValue(u"v15", type, data), kErrorBadDatabase);
    } else {
      EXPECT_EQ(opened, kErrorBadDatabase);
    }
    EXPECT_EQ(key.Create(Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen\\New"), kErrorBadDatabase);
    const std::int32_t deleted =
        DeleteSettingsTree(Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen\\New");
    EXPECT_TRUE(deleted == kErrorBadDatabase || deleted == kErrorFileNotFound) << deleted;
    // The damaged file is left as it is, for someone to look at.
    EXPECT_EQ(test::ReadFile(path), content);
    const std::string log = Log();
    EXPECT_NE(log.find("ERR: Tesfr:"), std::string::npos) << log;
    EXPECT_NE(log.find("t use settings store " + path + ": "), std::string::npos) << log;
  }
}

// Writes the numbered values "<prefix><i>" one by one; false at the first failure.
bool WriteNumbered(Hive hive, const std::u16string& path, const std::u16string& prefix, int count) {
  // Failure is returned rather than asserted, since this also runs in a forked child. Every call
  // opens a handle of its own, so the writers share nothing but the store.
  SettingsKey key;
  if (key.Open(hive, path, KeyAccess::AllAccess) != kErrorSuccess) return false;
  for (int i = 0; i < count; ++i) {
    if (key.SetValue(prefix + Format(u"%d", i), kRegSz, Numbered(i)) != kErrorSuccess) return false;
  }
  return true;
}

TEST_F(SettingsStoreTest, EveryWriteLandsWhileAnotherProcessAndThreadsWrite) {
  constexpr int kCount = 40;
  constexpr int kWriterThreads = 3;
  const std::u16string path = u"Software\\Shared";
  {
    SettingsKey key;
    ASSERT_EQ(key.Create(Hive::LocalMachine, path), kErrorSuccess);
  }
  // The fork comes before any thread is started: a child gets just the calling thread, and a lock
  // held by another one at that moment would stay locked in it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(WriteNumbered(Hive::LocalMachine, path, u"process", kCount) ? 0 : 1);

  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriterThreads; ++t) {
    threads.emplace_back([&, t] {
      if (!WriteNumbered(Hive::LocalMachine, path, Format(u"thread%d_", t), kCount)) ++failures;
    });
  }
  // One handle shared by two threads, which write and read through it at once.
  SettingsKey shared;
  ASSERT_EQ(shared.Open(Hive::LocalMachine, path, KeyAccess::AllAccess), kErrorSuccess);
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCount; ++i) {
        const std::u16string name = Format(u"shared%d_%d", t, i);
        std::uint32_t type = kRegNone;
        Bytes data;
        // Reads the value back straight after writing it, so a handle that mixed up the work of
        // its two threads would return wrong data or an error.
        if (shared.SetValue(name, kRegSz, Numbered(i)) != kErrorSuccess ||
            shared.QueryValue(name, type, data) != kErrorSuccess || data != Numbered(i)) {
          ++failures;
        }
      }
    });
  }
  // Readers enumerate while the others write: every answer is a name or the end of the list.
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      SettingsKey key;
      if (key.Open(Hive::LocalMachine, path, KeyAccess::Read) != kErrorSuccess) ++failures;
      while (writing) {
        std::u16string name;
        std::int32_t result = kErrorSuccess;
        // The list may grow during the walk, so its length is not checked here. What counts is
        // that the walk ends with the end of the list and not with, say, a busy or damaged store.
        for (std::uint32_t i = 0; result == kErrorSuccess; ++i) result = key.EnumValue(i, name);
        if (result != kErrorNoMoreItems) ++failures;
      }
    });
  }
  // Threads 0 to 4 write and end by themselves, while 5 and 6 read until the flag is cleared.
  // Joining the readers before that would wait forever, so they come after the child has ended and
  // writing is false.
  for (int t = 0; t < kWriterThreads + 2; ++t) threads[t].join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  writing = false;
  for (std::size_t t = kWriterThreads + 2; t < threads.size(); ++t) threads[t].join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(failures, 0);

  std::vector<std::u16string> prefixes = {u"process", u"shared0_", u"shared1_"};
  for (int t = 0; t < kWriterThreads; ++t) prefixes.push_back(Format(u"thread%d_", t));
  SettingsKey key;
  ASSERT_EQ(key.Open(Hive::LocalMachine, path, KeyAccess::Read), kErrorSuccess);
  for (const std::u16string& prefix : prefixes) {
    for (int i = 0; i < kCount; ++i) {
      std::uint32_t type = kRegNone;
      Bytes data;
      ASSERT_EQ(key.QueryValue(prefix + Format(u"%d", i), type, data), kErrorSuccess) << ToUtf8(prefix) << i;
      EXPECT_EQ(data, Numbered(i));
    }
  }
  std::u16string name;
  // Six prefixes of 40 values make 240, with indexes 0 to 239, so index 240 must be past the end.
  // This rules out extra or duplicated values, which the lookups by name would not notice.
  EXPECT_EQ(key.EnumValue(static_cast<std::uint32_t>(prefixes.size() * kCount), name), kErrorNoMoreItems);
}

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  // Without the create flag a missing file gives "cannot open" instead of a new, empty and
  // therefore sound database. A sound one answers with the single row "ok". The text is copied
  // before the statement is finalised, because SQLite's pointer is not valid afterwards, and the
  // handle is closed even when opening failed.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

// The names of a key's values, in order; checks that the values are v0, v1, ... with their data.
std::size_t CheckNumberedValues(const SettingsKey& key) {
  // Values are listed in the order they were first set, so a write that was lost while a later one
  // survived shows up as a name that does not match its index. The count returned is also the
  // number of the next value to write.
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t i = 0; key.EnumValue(i, name) == kErrorSuccess; ++i) names.push_back(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], Format(u"v%d", static_cast<int>(i)));
    std::uint32_t type = kRegNone;
    Bytes data;
    EXPECT_EQ(key.QueryValue(names[i], type, data), kErrorSuccess);
    EXPECT_EQ(data, Numbered(static_cast<int>(i)));
  }
  return names.size();
}

TEST_F(SettingsStoreTest, KilledWriterLeavesAConsistentStore) {
  const std::u16string path = u"Software\\Tessik\\Tessik Freshen";
  {
    SettingsKey key;
    ASSERT_EQ(key.Create(Hive::CurrentUser, path), kErrorSuccess);
  }
  // Each round a child goes on writing values in order, and making and removing subkeys, until it
  // is killed; where the kill falls differs from round to round.
  std::size_t written = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // The next round goes on where the store ends, not where the child believed it was: with v0 to
    // v34 found, it starts at v35.
    const int first = static_cast<int>(written);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SettingsKey key;
      if (key.Open(Hive::CurrentUser, path, KeyAccess::AllAccess) != kErrorSuccess) _exit(1);
      // The loop has no normal end, so the child leaves it by the kill or by one of the exit codes
      // 2 to 4, which tell the failed step. The message further down prints the raw wait status,
      // where exit code 2 appears as 512.
      for (int i = first;; ++i) {
        if (key.SetValue(Format(u"v%d", i), kRegBinary, Numbered(i)) != kErrorSuccess) _exit(2);
        SettingsKey sub;
        if (sub.Create(Hive::CurrentUser, path + Format(u"\\Sub%d\\Leaf", i)) != kErrorSuccess) _exit(3);
        if (DeleteSettingsTree(Hive::CurrentUser, path + Format(u"\\Sub%d", i)) != kErrorSuccess) _exit(4);
      }
    }
    // Polls until the value 20 places after the first one can be read, so the kill comes after
    // real work. The limit of 60 seconds keeps a stuck child from holding up the test for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
      SettingsKey key;
      std::uint32_t type = kRegNone, size = 0;
      started = key.Open(Hive::CurrentUser, path, KeyAccess::Read) == kErrorSuccess &&
                key.QueryValueInfo(Format(u"v%d", first + 20), type, size) == kErrorSuccess;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Give back the lock the polling took, so that the kill finds the child at its work.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The child is killed and reaped even if the polling ran out of time; whether it got going is
    // checked afterwards, so that a failure leaves no endless writer behind.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << status;
    ASSERT_TRUE(started);

    // Reading first: a reader that may write rolls back what the killed writer left half done.
    SettingsKey key;
    ASSERT_EQ(key.Open(Hive::CurrentUser, path, KeyAccess::Read), kErrorSuccess);
    written = CheckNumberedValues(key);
    // The polling saw the value numbered first + 20, and a finished write must survive the kill.
    // From first = 0 that means v0 to v20, so at least 21 values.
    ASSERT_GT(written, static_cast<std::size_t>(first + 20));
    // At most the subkey the child was working on is left.
    std::u16string name;
    // The child removes each subkey before it makes the next, so a second one would mean that a
    // finished delete was lost. The remaining one is deleted below so that the next round starts
    // with none.
    EXPECT_NE(key.EnumSubKey(1, name), kErrorSuccess);
    if (key.EnumSubKey(0, name) == kErrorSuccess) {
      EXPECT_EQ(DeleteSettingsTree(Hive::CurrentUser, path + u"\\" + name), kErrorSuccess);
    }
    key.Close();
    EXPECT_EQ(IntegrityCheck(DatabasePath(Hive::CurrentUser)), "ok");
  }
  SettingsKey writer;
  ASSERT_EQ(writer.Open(Hive::CurrentUser, path, KeyAccess::AllAccess), kErrorSuccess);
  // After five kills the store must still accept writes, not just pass the checks for reading and
  // integrity.
  EXPECT_EQ(writer.SetValue(u"after", kRegSz, Utf16(u"fine")), kErrorSuccess);
}

}  // namespace
}  // namespace freshen::platform
