// Runs the built freshen-reg as installers and support staff run it, against isolated stores.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "platform/settings_store.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::Hive;
using platform::KeyAccess;
using platform::SettingsKey;
using test::ScopedEnv;
using test::TempDir;

// 65534 is the unprivileged account that Linux systems commonly call nobody. What matters here is
// that it is not root.
constexpr uid_t kOtherUser = 65534;

// Each test gets a temporary root, and the variables for home, configuration, cache and machine
// store point into it. The tool sees them through its environment, so the commands of one test
// share a store while separate tests do not.
class FreshenRegTest : public ::testing::Test {
 protected:
  // GTEST_SKIP here ends the test before its body runs. This keeps an HKLM command from reaching
  // the real machine store in a build without the hooks.
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "the machine-wide store is isolated only in a test build";
  }

  // Runs the tool with the test's environment, as the given user when one is named.
  test::RunResult Run(const std::vector<std::string>& args, std::optional<uid_t> user = std::nullopt) {
    // The program path goes first as argv[0]; args holds only the words a user types after it.
    std::vector<std::string> argv = {FRESHEN_REG_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    test::RunOptions options;
    options.user = user;
    return test::RunProgram(argv, options);
  }

  // Runs a command that must succeed, and returns what it printed.
  std::string Ok(const std::vector<std::string>& args) {
    const test::RunResult result = Run(args);
    // The failure text reads args[0] and args[1], so callers must pass at least two words.
    EXPECT_EQ(result.exitCode, 0) << args[0] << " " << args[1] << ": " << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  // mRoot must stay the first member: the initialisers below call mRoot.Path(), and members are
  // built in declaration order. Destruction runs in reverse, so the folder outlives the variables
  // that point into it.
  TempDir mRoot;
  ScopedEnv mHome{"HOME", mRoot.Path() + "/home"};
  ScopedEnv mConfig{"XDG_CONFIG_HOME", mRoot.Path() + "/config"};
  ScopedEnv mCache{"XDG_CACHE_HOME", mRoot.Path() + "/cache"};
  ScopedEnv mMachine{"FRESHEN_TEST_MACHINE_STORE", mRoot.Path() + "/machine"};
};

constexpr char kDone[] = "The operation completed successfully.\n";

TEST_F(FreshenRegTest, AddQueryDeleteRoundTripInBothHives) {
  // written goes on the command line and printed is the full hive name expected in the output. The
  // two rows cover a short name and a long one in lower case.
  struct Root {
    const char* written;
    const char* printed;
    Hive hive;
  };
  for (const Root& root : {Root{"HKCU", "HKEY_CURRENT_USER", Hive::CurrentUser},
                           Root{"hkey_local_machine", "HKEY_LOCAL_MACHINE", Hive::LocalMachine}}) {
    SCOPED_TRACE(root.written);
    const std::string key = std::string(root.written) + "\\Software\\Tessik\\Tessik Freshen";
    const std::string shown = std::string(root.printed) + "\\Software\\Tessik\\Tessik Freshen";
    // This also creates the levels above 5.0, which is why the query further down lists Paint Pro
    // as a subkey.
    EXPECT_EQ(Ok({"add", key + "\\Paint Pro\\5.0"}), kDone);  // a key without a value
    EXPECT_EQ(Ok({"add", key, "/v", "Debug", "/t", "REG_DWORD", "/d", "1"}), kDone);
    EXPECT_EQ(Ok({"add", key, "/v", "DebugUrl_v2", "/d", "https://debug.test/"}), kDone);
    // Switches may start with a dash, and the type may be in lower case. The data -x looks like a
    // switch but is taken as text because it follows -d.
    EXPECT_EQ(Ok({"add", key, "-v", "Dashes", "-t", "reg_sz", "-d", "-x"}), kDone);
    // 4294967295 is 2^32 - 1, the largest number a REG_DWORD holds.
    EXPECT_EQ(Ok({"add", key, "/v", "Max", "/t", "REG_DWORD", "/d", "4294967295", "/f"}), kDone);
    EXPECT_EQ(Ok({"add", key, "/v", "Big", "/t", "REG_QWORD", "/d", "0x1122334455667788"}), kDone);
    EXPECT_EQ(Ok({"add", key, "/v", "Bytes", "/t", "REG_BINARY", "/d", "00ff10"}), kDone);
    // The tool receives a backslash and a zero as two characters and reads them as the separator
    // between the strings a and bc.
    EXPECT_EQ(Ok({"add", key, "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"}), kDone);
    // /s replaces the separator for input only: the query below still prints x\0y\0z.
    EXPECT_EQ(Ok({"add", key, "/v", "Comma", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "x,y,z"}), kDone);
    EXPECT_EQ(Ok({"add", key, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%HOME%/x"}), kDone);
    EXPECT_EQ(Ok({"add", key, "/v", "Näme", "/d", "日本語"}), kDone);
    EXPECT_EQ(Ok({"add", key, "/ve", "/d", "default"}), kDone);
    // Without /t and /d the value becomes a REG_SZ with empty data.
    EXPECT_EQ(Ok({"add", key, "/v", "Empty"}), kDone);
    // Adding again overwrites without asking.
    EXPECT_EQ(Ok({"add", key, "/v", "Debug", "/t", "REG_DWORD", "/d", "0x2A"}), kDone);

    // Values appear in the order they were first added, so Debug keeps the first place although it
    // was overwritten last. Numbers print as lower-case hex, bytes as upper-case hex and the
    // unnamed value as (Default). Subkeys follow after an empty line, one level deep: 5.0 is not
    // listed.
    EXPECT_EQ(Ok({"query", key}), "\n" + shown + "\n" +
                                      "    Debug    REG_DWORD    0x2a\n"
                                      "    DebugUrl_v2    REG_SZ    https://debug.test/\n"
                                      "    Dashes    REG_SZ    -x\n"
                                      "    Max    REG_DWORD    0xffffffff\n"
                                      "    Big    REG_QWORD    0x1122334455667788\n"
                                      "    Bytes    REG_BINARY    00FF10\n"
                                      "    List    REG_MULTI_SZ    a\\0bc\n"
                                      "    Comma    REG_MULTI_SZ    x\\0y\\0z\n"
                                      "    Path    REG_EXPAND_SZ    %HOME%/x\n"
                                      "    Näme    REG_SZ    日本語\n"
                                      "    (Default)    REG_SZ    default\n"
                                      "    Empty    REG_SZ    \n"
                                      "\n" +
                                      shown + "\\Paint Pro\n");
    EXPECT_EQ(Ok({"query", key, "/v", "DebugUrl_v2"}),
              "\n" + shown + "\n    DebugUrl_v2    REG_SZ    https://debug.test/\n\n");

    // What the client reads: texts in UTF-16LE without a terminator, numbers little-endian.
    SettingsKey stored;
    // The path is in lower case although the key was added with capitals, so this also relies on
    // lookup ignoring case.
    ASSERT_EQ(stored.Open(root.hive, u"software\\tessik\\tessik freshen", KeyAccess::Read),
              platform::kErrorSuccess);
    const auto bytes = [&stored](std::u16string_view name, std::uint32_t type) {
      // Starts as kRegNone, so a query that leaves it unset fails the type check below.
      std::uint32_t found = platform::kRegNone;
      std::vector<std::uint8_t> data;
      EXPECT_EQ(stored.QueryValue(name, found, data), platform::kErrorSuccess) << ToUtf8(name);
      EXPECT_EQ(found, type) << ToUtf8(name);
      return data;
    };
    EXPECT_EQ(bytes(u"DebugUrl_v2", platform::kRegSz), ToUtf16LeBytes(u"https://debug.test/"));
    EXPECT_EQ(bytes(u"Empty", platform::kRegSz), std::vector<std::uint8_t>());
    EXPECT_EQ(bytes(u"Debug", platform::kRegDword), (std::vector<std::uint8_t>{0x2A, 0, 0, 0}));
    EXPECT_EQ(bytes(u"Big", platform::kRegQword),
              (std::vector<std::uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // Six units: a, null, b, c, null, null. Each string ends with a null and one more closes the
    // list. The length is passed because the constructor would otherwise stop at the first null
    // and keep only the a.
    EXPECT_EQ(bytes(u"List", platform::kRegMultiSz), ToUtf16LeBytes(std::u16string(u"a\0bc\0\0", 6)));
    // Closed before the tool deletes the key, so this process no longer holds it open.
    stored.Close();

    // Deleting one value, all values, then the key with its subkeys.
    EXPECT_EQ(Ok({"delete", key, "/v", "Debug", "/f"}), kDone);
    EXPECT_EQ(Run({"query", key, "/v", "Debug"}).exitCode, 1);
    EXPECT_EQ(Ok({"delete", key, "/va"}), kDone);
    // /va removes the values but keeps the key and its subkeys, so the heading and the Paint Pro
    // line remain.
    EXPECT_EQ(Ok({"query", key}), "\n" + shown + "\n\n" + shown + "\\Paint Pro\n");
    // Names the parent of key, so the failing query for 5.0 shows that the deletion reaches
    // several levels down.
    EXPECT_EQ(Ok({"delete", std::string(root.written) + "\\Software\\Tessik"}), kDone);
    EXPECT_EQ(Run({"query", key + "\\Paint Pro\\5.0"}).exitCode, 1);
  }
}

TEST_F(FreshenRegTest, RecursiveQueryPrintsEveryKey) {
  Ok({"add", "HKCU\\Software\\A", "/v", "one", "/t", "REG_DWORD", "/d", "1"});
  Ok({"add", "HKCU\\Software\\A\\B", "/v", "two", "/d", "2"});
  Ok({"add", "HKCU\\Software\\A\\C"});
  Ok({"add", "HKCU\\Software\\A\\C\\D", "/v", "one", "/d", "deep"});
  // A parent is printed before its children, and each block ends with an empty line. C has no
  // values and still gets its heading.
  EXPECT_EQ(Ok({"query", "HKCU\\Software\\A", "/s"}),
            "\n"
            "HKEY_CURRENT_USER\\Software\\A\n    one    REG_DWORD    0x1\n\n"
            "HKEY_CURRENT_USER\\Software\\A\\B\n    two    REG_SZ    2\n\n"
            "HKEY_CURRENT_USER\\Software\\A\\C\n\n"
            "HKEY_CURRENT_USER\\Software\\A\\C\\D\n    one    REG_SZ    deep\n\n");
  // With /v, keys that lack the value are left out: B and C disappear, but the search still goes
  // through C to reach D.
  EXPECT_EQ(Ok({"query", "HKCU\\Software\\A", "/v", "one", "/s"}),
            "\n"
            "HKEY_CURRENT_USER\\Software\\A\n    one    REG_DWORD    0x1\n\n"
            "HKEY_CURRENT_USER\\Software\\A\\C\\D\n    one    REG_SZ    deep\n\n");
}

TEST_F(FreshenRegTest, BadInputFailsWithAMessage) {
  Ok({"add", "HKCU\\Present", "/v", "value", "/d", "x"});
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // 4294967296 is one more than a REG_DWORD holds, abc has an odd number of hex digits, and the
  // doubled backslash leaves an empty key name. /v together with /ve names two values, while /d
  // alone names none. A bare hive cannot be deleted.
  const Case cases[] = {
      {{}, "ERROR: Invalid syntax"},
      {{"frob", "HKCU\\Present"}, "ERROR: Unknown operation \"frob\""},
      {{"add"}, "ERROR: Invalid syntax"},
      {{"add", "HKXX\\New"}, "ERROR: Invalid key name"},
      {{"add", "HKCU\\\\New"}, "ERROR: Invalid key name"},
      {{"add", "HKCU\\New", "/v", "x", "/t", "REG_FOO"}, "ERROR: Unknown type \"REG_FOO\""},
      {{"add", "HKCU\\New", "/v", "x", "/t", "REG_DWORD"}, "ERROR: Missing data"},
      {{"add", "HKCU\\New", "/v", "x", "/t", "REG_QWORD"}, "ERROR: Missing data"},
      {{"add", "HKCU\\New", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid data for REG_DWORD"},
      {{"add", "HKCU\\New", "/v", "x", "/t", "REG_DWORD", "/d", "-1"}, "ERROR: Invalid data for REG_DWORD"},
      {{"add", "HKCU\\New", "/v", "x", "/t", "REG_BINARY", "/d", "abc"},
       "ERROR: Invalid data for REG_BINARY"},
      {{"add", "HKCU\\New", "/v"}, "ERROR: Invalid syntax"},
      {{"add", "HKCU\\New", "/x"}, "ERROR: Invalid syntax"},
      {{"add", "HKCU\\New", "/v", "x", "/ve"}, "ERROR: Invalid syntax"},
      {{"add", "HKCU\\New", "/d", "x"}, "ERROR: Invalid syntax"},
      {{"query", "HKCU\\Missing"},
       "ERROR: The system was unable to find the specified registry key or value."},
      {{"query", "HKCU\\Present", "/v", "Missing"}, "ERROR: The system was unable to find"},
      {{"delete", "HKCU\\Missing"}, "ERROR: The system was unable to find"},
      {{"delete", "HKCU\\Present", "/v", "Missing"}, "ERROR: The system was unable to find"},
      {{"delete", "HKCU"}, "ERROR: Invalid key name"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const test::RunResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 can match only at the start, so a row may give just the first words of
    // the message.
    EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
  }
  // Nothing was made by the commands that failed, and the existing value is untouched.
  EXPECT_EQ(Run({"query", "HKCU\\New"}).exitCode, 1);
  EXPECT_EQ(Ok({"query", "HKCU\\Present", "/v", "value"}),
            "\nHKEY_CURRENT_USER\\Present\n    value    REG_SZ    x\n\n");
  EXPECT_EQ(Run({"/?"}).exitCode, 0);
  EXPECT_NE(Run({"/?"}).out.find("freshen-reg add KEY"), std::string::npos);
}

TEST_F(FreshenRegTest, HelpSwitchWhereAnOperationKeyOrSwitchStands) {
  // This output is the reference that the other spellings of the switch must reproduce exactly.
  const test::RunResult usage = Run({"/?"});
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_EQ(usage.err, "");
  EXPECT_NE(usage.out.find("freshen-reg add KEY"), std::string::npos) << usage.out;
  EXPECT_NE(usage.out.find("freshen-reg query KEY"), std::string::npos) << usage.out;
  EXPECT_NE(usage.out.find("freshen-reg delete KEY"), std::string::npos) << usage.out;
  // Help wins over other mistakes: an unknown operation, a bad hive name and a missing key still
  // end with 0. In the HKCU\Asked row, y has already served /d, so --help stands where a switch is
  // expected and the add is not carried out.
  const std::vector<std::vector<std::string>> asks = {
      {"-?"},
      {"/h"},
      {"-H"},
      {"--help"},
      {"add", "/?"},
      {"QUERY", "-h"},
      {"delete", "HKCU\\Missing", "/?"},
      {"add", "HKCU\\Asked", "/v", "x", "/d", "y", "--help"},
      {"frob", "/?"},
      {"add", "HKXX\\Bad", "-?"},
  };
  for (const std::vector<std::string>& args : asks) {
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args.back() : args[0]);
    const test::RunResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, usage.out);
    EXPECT_EQ(result.err, "");
  }
  // Help changes nothing.
  EXPECT_EQ(Run({"query", "HKCU\\Asked"}).exitCode, 1);
}

TEST_F(FreshenRegTest, HelpSwitchAfterASwitchThatTakesAWordIsThatWord) {
  const std::string key = "HKCU\\Software\\Help";
  // /v and /d each take the next word whatever it looks like. Searching the whole line for a help
  // switch would print the usage here and store nothing.
  EXPECT_EQ(Ok({"add", key, "/v", "/?", "/d", "x"}), kDone);
  EXPECT_EQ(Ok({"add", key, "/v", "--help", "/d", "-h"}), kDone);
  EXPECT_EQ(Ok({"add", key, "-v", "-H", "-d", "/?"}), kDone);
  EXPECT_EQ(Ok({"query", key}),
            "\nHKEY_CURRENT_USER\\Software\\Help\n"
            "    /?    REG_SZ    x\n"
            "    --help    REG_SZ    -h\n"
            "    -H    REG_SZ    /?\n\n");
  EXPECT_EQ(Ok({"query", key, "/v", "/?"}), "\nHKEY_CURRENT_USER\\Software\\Help\n    /?    REG_SZ    x\n\n");
  // Must remove only the value named /?, so the last query still finds --help.
  EXPECT_EQ(Ok({"delete", key, "/v", "/?"}), kDone);
  EXPECT_EQ(Run({"query", key, "/v", "/?"}).exitCode, 1);
  EXPECT_EQ(Ok({"query", key, "/v", "--help"}),
            "\nHKEY_CURRENT_USER\\Software\\Help\n    --help    REG_SZ    -h\n\n");
}

TEST_F(FreshenRegTest, HostileArguments) {
  // Longer than any name a person writes, near the system's limit for one argument.
  const std::string longWord(100000, 'n');
  // The word is key name, value name and data at once, so a length limit on one of the three would
  // show here or in the query that follows.
  EXPECT_EQ(Ok({"add", "HKCU\\Long\\" + longWord, "/v", longWord, "/d", longWord}), kDone);
  EXPECT_EQ(Ok({"query", "HKCU\\Long\\" + longWord, "/v", longWord}),
            "\nHKEY_CURRENT_USER\\Long\\" + longWord + "\n    " + longWord + "    REG_SZ    " + longWord + "\n\n");
  const test::RunResult unknown = Run({longWord});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err.rfind("ERROR: Unknown operation", 0), 0u);

  // Bytes that are no UTF-8 would be stored as U+FFFD, another name or other data than given.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Arguments count from 1, starting with the operation, so the name after /v is 4 and the data
  // after /d is 6. The bytes include a Latin-1 letter, an overlong slash, an encoded surrogate and
  // a three-byte character cut short after two.
  const Case cases[] = {
      {{"add", "HKCU\\Bytes", "/v", "\xff", "/d", "x"}, "ERROR: Invalid syntax: argument 4 is not UTF-8 text."},
      {{"add", "HKCU\\Bytes", "/v", "x", "/d", "M\xfcller"}, "ERROR: Invalid syntax: argument 6 is not UTF-8 text."},
      {{"add", "HKCU\\Bytes\xc0\xaf", "/ve"}, "ERROR: Invalid syntax: argument 2 is not UTF-8 text."},
      {{"add", "HKCU\\Bytes", "/v", "\xed\xa0\x80"}, "ERROR: Invalid syntax: argument 4 is not UTF-8 text."},
      {{"add", "HKCU\\Bytes", "/v", "x", "/d", "\xe6\x97"}, "ERROR: Invalid syntax: argument 6 is not UTF-8 text."},
      {{"\xff/?"}, "ERROR: Invalid syntax: argument 1 is not UTF-8 text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const test::RunResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // Compares all of stderr, not just its start, so an extra line would fail.
    EXPECT_EQ(result.err, std::string(c.message) + "\nType \"freshen-reg /?\" for usage.\n");
  }
  EXPECT_EQ(Run({"query", "HKCU\\Bytes"}).exitCode, 1);
}

TEST_F(FreshenRegTest, MachineStoreIsReadOnlyForOtherUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  Ok({"add", "HKLM\\Software\\Tessik", "/v", "LastUpdateCheck", "/d", "0"});
  // Lets other users enter the root folder. Otherwise the read below could fail on the path itself
  // and say nothing about the store.
  ASSERT_EQ(chmod(mRoot.Path().c_str(), 0755), 0);
  const test::RunResult read = Run({"query", "HKLM\\Software\\Tessik", "/v", "LastUpdateCheck"}, kOtherUser);
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "\nHKEY_LOCAL_MACHINE\\Software\\Tessik\n    LastUpdateCheck    REG_SZ    0\n\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "HKLM\\Software\\Tessik", "/v", "LastUpdateCheck", "/d", "1"},
        std::vector<std::string>{"delete", "HKLM\\Software\\Tessik"}}) {
    // Both commands are well formed, and the exact message shows that they fail for lack of
    // access.
    const test::RunResult refused = Run(args, kOtherUser);
    EXPECT_EQ(refused.exitCode, 1) << args[0];
    EXPECT_EQ(refused.err, "ERROR: Access is denied.\n") << args[0];
  }
  // Reads again as root and compares with the earlier output, so neither the add nor the delete
  // has changed the value.
  EXPECT_EQ(Ok({"query", "HKLM\\Software\\Tessik", "/v", "LastUpdateCheck"}), read.out);
}

}  // namespace
}  // namespace freshen
