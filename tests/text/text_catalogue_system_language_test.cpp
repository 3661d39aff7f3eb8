#include "text/text_catalogue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/temp_env.h"

namespace freshen {
namespace {

using test::ScopedEnv;

// Language 0 is the system's: on Linux it comes from LC_ALL, LC_MESSAGES or LANG, asked at every
// lookup; here from LANG alone.
TEST(TextCatalogueSystemLanguageTest, FollowsTheWholeLocaleIdentifierOfLang) {
  const ScopedEnv lcAll("LC_ALL", std::nullopt);
  const ScopedEnv lcMessages("LC_MESSAGES", std::nullopt);
  struct Case {
    const char* systemLocale;
    TextId id;
    std::u16string expected;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", TXT_CLOSE, u"Schließen"},
      {"en_US.UTF-8", TXT_CLOSE, u"Close"},
      {"ja_JP.UTF-8", TXT_INSTALL, u"インストール"},
      {"de_CH.UTF-8", TXT_CLOSE, u"Close"},
      {"C", TXT_CLOSE, u"Close"},
      {"de_DE.UTF-8", INT_MIN, u""},
  };
  // Different locales in one process: the locale is asked at every lookup.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LANG " << c.systemLocale << ", id " << c.id);
    const ScopedEnv lang("LANG", c.systemLocale);
    EXPECT_EQ(GetText(0, c.id), c.expected);
  }
}

}  // namespace
}  // namespace freshen
