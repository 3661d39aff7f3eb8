/*
 * Stores the outcome of a check without internet connection for a product with no language of its
 * own, once under a German and once under a Japanese locale, and reads the flag and text back from
 * the product version's key.
 */
#include "protocol/stored_outcome.h"

#include <gtest/gtest.h>

#include "info/registry_settings.h"
#include "protocol/check_result.h"
#include "stored_outcome_fixture.h"
#include "support/isolated_store.h"
#include "support/temp_env.h"

namespace freshen {
namespace {

// Without a language of the product's, the text is in the system's, which LC_ALL sets on Linux.
TEST(StoredOutcomeSystemLanguageTest, TextFollowsTheSystemsLanguage) {
  const struct {
    const char* systemLocale;
    std::u16string expected;
  } cases[] = {
      {"de_DE.UTF-8",
       u"Es konnte keine Verbindung zum Server aufgebaut werden. Bitte überprüfen Sie ihre "
       u"Internetverbindung."},
      {"ja_JP.UTF-8", u"サーバーへの接続に失敗しました。インターネット接続を確認してください。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemLocale);
    const test::IsolatedStore store;
    // Must be set before StoreCheckOutcome, which picks the language of the text it stores.
    const test::ScopedEnv locale("LC_ALL", c.systemLocale);
    // Language 0 counts as none, which leaves the choice to the locale.
    const ProgramInfo info = Product(0);
    StoreCheckOutcome(info, NO_INTERNET_CONNECTION);
    const std::optional<Stored> stored = ReadStored(VersionSettingsKey(info));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->flag, 0u);
    EXPECT_EQ(stored->text, c.expected);
  }
}

}  // namespace
}  // namespace freshen
