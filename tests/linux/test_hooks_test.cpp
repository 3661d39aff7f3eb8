/*
 * Checks the environment variables that steer a test build: how their values are parsed, and
 * whether the list of them agrees with the README and the sources. The fixture's tests set
 * variables through ScopedEnv, call an accessor and compare the optional it returns; without hooks
 * in the build they are skipped. The two list tests don't use the fixture, so they run either way
 * and read the source tree from disk.
 */
#include "test_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_env.h"

namespace freshen {
namespace {

using test::ScopedEnv;

// A file that can't be opened gives an empty string, not an error, so a caller that depends on the
// content has to check for that.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TestHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "only a test build reads the hooks";
  }
};

TEST_F(TestHooksTest, NumbersArePositiveDecimalsAndNothingElse) {
  // 18446744073709551615 is 2^64 - 1, the largest std::uint64_t. One more must come back as
  // nullopt rather than wrap to 0.
  const struct {
    std::optional<std::string> value;
    std::optional<std::uint64_t> expected;
  } cases[] = {{std::nullopt, std::nullopt},
               {"", std::nullopt},
               {"65536", 65536},
               {"18446744073709551615", 18446744073709551615ULL},
               {"0", std::nullopt},
               {"-1", std::nullopt},
               {"+5", std::nullopt},
               {" 5", std::nullopt},
               {"5 ", std::nullopt},
               {"5k", std::nullopt},
               {"0x10", std::nullopt},
               {"18446744073709551616", std::nullopt}};  // beyond 64 bits
  for (const auto& c : cases) {
    const ScopedEnv size(test_hooks::kMaxWorkerSize.name, c.value);
    EXPECT_EQ(test_hooks::MaxWorkerSize(), c.expected) << c.value.value_or("(unset)");
  }
}

TEST_F(TestHooksTest, EachAccessorReadsItsOwnVariable) {
  // An accessor that reads another's variable shows up as a wrong value: DownloadMinRate would
  // return 7 if it read the window's.
  const ScopedEnv window(test_hooks::kDownloadRateWindow.name, "7");
  const ScopedEnv rate(test_hooks::kDownloadMinRate.name, std::nullopt);
  const ScopedEnv store(test_hooks::kMachineStore.name, "/tmp/a folder/machine");
  const ScopedEnv signer(test_hooks::kWorkerSigner.name, "");
  EXPECT_EQ(test_hooks::DownloadRateWindowSeconds(), 7u);
  EXPECT_EQ(test_hooks::DownloadMinRate(), std::nullopt);
  EXPECT_EQ(test_hooks::MachineStoreFolder(), "/tmp/a folder/machine");
  EXPECT_EQ(test_hooks::WorkerSigner(), std::nullopt);  // empty is not set
}

TEST_F(TestHooksTest, NetworkIsOnlineOfflineOrNotSet) {
  // The optional keeps "offline" (false) apart from not set (nullopt). Words are matched exactly,
  // so "Online" and "online " count as not set.
  const struct {
    std::optional<std::string> value;
    std::optional<bool> expected;
  } cases[] = {{"online", true},         {"offline", false},        {std::nullopt, std::nullopt},
               {"Online", std::nullopt}, {"online ", std::nullopt}, {"1", std::nullopt}};
  for (const auto& c : cases) {
    const ScopedEnv network(test_hooks::kNetwork.name, c.value);
    EXPECT_EQ(test_hooks::NetworkOnline(), c.expected) << c.value.value_or("(unset)");
  }
}

// The README's build settings name every hook in a row of their own.
TEST(TestHooksListTest, ReadmeListsEveryHook) {
  const std::string readme = FileText(std::filesystem::path(FRESHEN_SOURCE_DIR) / "README.md");
  ASSERT_FALSE(readme.empty());
  // The backticks and bars are part of the search, so a mention in running text or inside a longer
  // name doesn't count as a row.
  for (const test_hooks::Hook& hook : test_hooks::kHooks)
    EXPECT_NE(readme.find("| `" + std::string(hook.name) + "` |"), std::string::npos) << hook.name;
}

// A FRESHEN_TEST_* name in the client's or the tools' code is a hook of the list (or the build option).
TEST(TestHooksListTest, CodeNamesNoHookOutsideTheList) {
  std::set<std::string> known = {"FRESHEN_TEST_HOOKS"};
  for (const test_hooks::Hook& hook : test_hooks::kHooks) known.insert(hook.name);
  // The match is greedy: a listed name with more letters after it is taken whole, and so reported
  // as unknown.
  const std::regex name("FRESHEN_TEST_[A-Z0-9_]+");
  for (const char* folder : {"src", "tools"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(FRESHEN_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      // The regex iterators point into this string and at the regex, so both must be named objects
      // that outlive the loop.
      const std::string text = FileText(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
        EXPECT_TRUE(known.contains(it->str())) << entry.path() << " names " << it->str();
    }
  }
}

}  // namespace
}  // namespace freshen
