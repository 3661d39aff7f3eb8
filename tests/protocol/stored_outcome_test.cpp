/*
 * Checks what StoreCheckOutcome leaves in the settings store for a result code: a flag and a
 * sentence for the user, or nothing. The first test runs through the codes with an English product
 * and reads both the product's key and the version's key. The second keeps the code fixed and
 * varies the product's language against a differing system locale.
 */
#include "protocol/stored_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "info/registry_settings.h"
#include "protocol/check_result.h"
#include "stored_outcome_fixture.h"
#include "support/isolated_store.h"

namespace freshen {
namespace {

// The flag is 1 only where an update is available. UPGRADE_AVAILABLE alone stores 0 and the text
// for an up-to-date product; nullopt means that neither key gets a value.
TEST(StoredOutcomeTest, FlagAndEnglishTextPerResultCode) {
  const struct {
    std::int32_t code;
    std::optional<Stored> expected;
  } cases[] = {
      {CHECK_NOT_DUE, std::nullopt},
      {NO_UPDATE, std::nullopt},
      {UPDATE_AVAILABLE,
       Stored{1,
              u"A more up-to-date program version is available. Would you like to install it now? "
              u"Please close all programs before starting the installation!"}},
      {UPDATE_AND_UPGRADE_AVAILABLE,
       Stored{1,
              u"A more up-to-date program version is available. Would you like to "
              u"install it now? Please close all programs before starting the installation!"}},
      {NEW_WORKER_AVAILABLE, std::nullopt},
      {USE_OLD_WORKER, std::nullopt},
      {NO_WORKER_AVAILABLE, Stored{0, u"Server is temporarily unavailable during maintenance."}},
      {SERVER_NOT_REACHED, Stored{0, u"Server is temporarily unavailable during maintenance."}},
      {NO_INTERNET_CONNECTION,
       Stored{0, u"Connection to server failed. Please check your internet connection."}},
      {REQUEST_NOT_BUILT, std::nullopt},
      {SERVER_ERROR, Stored{0, u"Tessik Freshen has encountered an error. Please contact the support."}},
      {WORKER_FAILED, std::nullopt},
      {UPGRADE_AVAILABLE, Stored{0, u"You already have the most recent version."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A new store per code: a pair left by UPDATE_AND_UPGRADE_AVAILABLE would otherwise be found
    // in the NEW_WORKER_AVAILABLE case, which expects none.
    const test::IsolatedStore store;
    const ProgramInfo info = Product(1033);
    StoreCheckOutcome(info, c.code);
    for (const std::u16string& path : {ProductSettingsKey(info), VersionSettingsKey(info)}) {
      const std::optional<Stored> stored = ReadStored(path);
      ASSERT_EQ(stored.has_value(), c.expected.has_value());
      // Past the check above both are present or both absent, so c.expected is only dereferenced
      // when it holds a value.
      if (!stored) continue;
      EXPECT_EQ(stored->flag, c.expected->flag);
      EXPECT_EQ(stored->text, c.expected->text);
    }
  }
}

// The product's language wins over the system's (stored_outcome_system_language_test.cpp has none).
TEST(StoredOutcomeTest, TextFollowsTheProductsLanguage) {
  // Each locale differs from the product's language, so a text taken from the system would show.
  // 1036 is French, which gets the English text, not the German of its locale.
  const struct {
    std::int32_t language;
    const char* systemLocale;
    std::u16string expected;
  } cases[] = {
      {1031, "ja_JP.UTF-8",
       u"Es konnte keine Verbindung zum Server aufgebaut werden. Bitte überprüfen Sie ihre "
       u"Internetverbindung."},
      {1041, "de_DE.UTF-8", u"サーバーへの接続に失敗しました。インターネット接続を確認してください。"},
      {1036, "de_DE.UTF-8", u"Connection to server failed. Please check your internet connection."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const test::IsolatedStore store;
    const test::ScopedEnv locale("LC_ALL", c.systemLocale);
    const ProgramInfo info = Product(c.language);
    StoreCheckOutcome(info, NO_INTERNET_CONNECTION);
    const std::optional<Stored> stored = ReadStored(VersionSettingsKey(info));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->flag, 0u);
    EXPECT_EQ(stored->text, c.expected);
  }
}

}  // namespace
}  // namespace freshen
