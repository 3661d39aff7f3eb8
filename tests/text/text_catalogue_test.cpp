/*
 * Checks the texts GetText returns for a language number and a text id. Fixed tables cover
 * language choice and exact characters, while loops over the ids and the three languages look for
 * gaps and differing placeholders. The fixture pins the locale variables, so the results do not
 * depend on the machine running the tests.
 */
#include "text/text_catalogue.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <string>

#include "build_settings.h"
#include "support/temp_env.h"

namespace freshen {
namespace {

using test::ScopedEnv;

constexpr std::int32_t kEnglish = 1033;
constexpr std::int32_t kGerman = 1031;
constexpr std::int32_t kJapanese = 1041;
constexpr std::int32_t kLanguages[] = {kEnglish, kGerman, kJapanese};

// The system's default locale comes from LANG alone in these tests.
class TextCatalogueTest : public ::testing::Test {
 protected:
  // LC_ALL outranks LC_MESSAGES, which outranks LANG, so both must be unset for LANG to have an
  // effect.
  ScopedEnv mLcAll{"LC_ALL", std::nullopt};
  ScopedEnv mLcMessages{"LC_MESSAGES", std::nullopt};
  ScopedEnv mLang{"LANG", "en_US.UTF-8"};
};

TEST_F(TextCatalogueTest, ChoosesTheLanguageByTheWholeLocaleIdentifier) {
  struct Case {
    std::int32_t language;
    const char* systemLocale;
    TextId id;
    std::u16string expected;
  };
  // 2055 and 3079 are the Swiss and Austrian German identifiers, yet they give English: the whole
  // number is compared, not just its language part. The unknown -1 also gives English although
  // LANG is German. Ids run from 0 to kTextCount - 1, and one outside that range gives an empty
  // text.
  const Case cases[] = {
      {kGerman, "en_US.UTF-8", TXT_CLOSE, u"Schließen"},
      {kEnglish, "de_DE.UTF-8", TXT_CLOSE, u"Close"},
      {kJapanese, "de_DE.UTF-8", TXT_INSTALL, u"インストール"},
      {2055, "de_DE.UTF-8", TXT_INSTALL, u"Install"},
      {3079, "de_DE.UTF-8", TXT_INSTALL, u"Install"},
      {-1, "de_DE.UTF-8", TXT_INSTALL, u"Install"},
      {kGerman, "de_DE.UTF-8", kTextCount, u""},
      {kGerman, "de_DE.UTF-8", -1, u""},
      {kJapanese, "ja_JP.UTF-8", INT_MAX, u""},
  };
  // A language of its own wins over the system's (text_catalogue_system_language_test.cpp has 0).
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", LANG " << c.systemLocale << ", id "
                                    << c.id);
    ScopedEnv lang("LANG", c.systemLocale);
    EXPECT_EQ(GetText(c.language, c.id), c.expected);
  }
}

// The conversions of a text in order ("%%" included), so that a translation cannot take other arguments.
std::string Placeholders(const std::u16string& text) {
  std::string found;
  // Writing i + 1 < size() keeps the read of the next character in range and copes with an empty
  // text, where size() - 1 would wrap around. A lone percent sign at the end is not counted.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    found += '%';
    found += static_cast<char>(text[i + 1]);
    // Steps over the character just taken. For "%%d" this gives "%%"; without it the second
    // percent sign would start another conversion and give "%%%d".
    ++i;
  }
  return found;
}

TEST_F(TextCatalogueTest, EveryTextExistsInEveryLanguageWithTheSamePlaceholders) {
  // Ids missing from this map must have no placeholders at all, so a new text that takes arguments
  // needs an entry here.
  const std::map<TextId, std::string> withPlaceholders = {{TXT_DOWNLOADING_FILE, "%s"},
                                                          {TXT_DOWNLOAD_SUCCEEDED, "%s"},
                                                          {TXT_DOWNLOAD_FAILED, "%s"},
                                                          {TXT_DOWNLOAD_PROGRESS, "%s%s"},
                                                          {TXT_PRODUCT_MAJOR_VERSION, "%s%d"}};
  for (TextId id = 0; id < kTextCount; ++id) {
    const auto known = withPlaceholders.find(id);
    const std::string expected = known == withPlaceholders.end() ? "" : known->second;
    for (std::int32_t language : kLanguages) {
      SCOPED_TRACE(testing::Message() << "id " << id << ", language " << language);
      const std::u16string& text = GetText(language, id);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(Placeholders(text), expected);
      // Compares addresses, not contents: a caller may keep the reference, because a second lookup
      // returns the same object.
      EXPECT_EQ(&GetText(language, id), &text) << "the catalogue hands out the same constant";
    }
  }
}

TEST_F(TextCatalogueTest, KeepsSpecialCharactersExactly) {
  struct Case {
    std::int32_t language;
    TextId id;
    std::u16string expected;
  };
  // The odd details are intended: a tab in the English cache text only, trailing spaces in some
  // texts, and a typographic apostrophe. German and Japanese TXT_REMIND_LATER have no trailing
  // space, unlike the English one.
  const Case cases[] = {
      {kEnglish, TXT_DELETING_CACHE, u"Deleting\u0009cache directory..."},
      {kGerman, TXT_DELETING_CACHE, u"L\u00f6sche tempor\u00e4res Verzeichnis..."},
      {kEnglish, TXT_CONNECTING_TO_SERVER, u"Connecting to server... "},
      {kGerman, TXT_CONNECTING_TO_SERVER, u"Verbinde mit dem Server... "},
      {kJapanese, TXT_CONNECTING_TO_SERVER, u"サーバーに接続しています... "},
      {kEnglish, TXT_REMIND_LATER, u"Remind me again later "},
      {kGerman, TXT_REMIND_LATER, u"Sp\u00e4ter erneut erinnern"},
      {kJapanese, TXT_REMIND_LATER, u"後で表示する"},
      {kEnglish, TXT_DONT_NOTIFY_AGAIN, u"Don\u2019t notify me about this update again."},
      {kEnglish, TXT_DOWNLOADING_FILE, u"Downloading file \u0022%s\u0022..."},
      {kGerman, TXT_CLOSE, u"Schlie\u00dfen"},
      {kEnglish, TXT_UPGRADE_ALSO_AVAILABLE,
       u"There is also a product upgrade available.\u000aThis may be subject to a fee."},
      {kGerman, TXT_UPDATE_AVAILABLE,
       u"Eine aktuellere Programmversion ist verf\u00fcgbar. M\u00f6chten Sie diese jetzt installieren?"
       u"\u000aBitte schlie\u00dfen Sie alle Programme vor dem Ausf\u00fchren der Installation!"},
      {kJapanese, TXT_PRODUCT_MAJOR_VERSION, u"%s - \u30d0\u30fc\u30b8\u30e7\u30f3 %d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", id " << c.id);
    EXPECT_EQ(GetText(c.language, c.id), c.expected);
  }
}

TEST_F(TextCatalogueTest, EditionIdsHoldTheBuildsEditionWordsInEveryLanguage) {
  const TextId editionIds[] = {TXT_EDITION_WORD_1, TXT_EDITION_WORD_2, TXT_EDITION_WORD_3, TXT_EDITION_WORD_4,
                               TXT_EDITION_WORD_5, TXT_EDITION_WORD_6, TXT_EDITION_WORD_7};
  for (std::int32_t language : kLanguages) {
    // Position i pairs an id with build::kEditionWords[i], so both lists must keep the same order.
    // The words are not translated.
    for (std::size_t i = 0; i < std::size(editionIds); ++i) {
      SCOPED_TRACE(testing::Message() << "word " << i << ", language " << language);
      EXPECT_EQ(GetText(language, editionIds[i]), build::kEditionWords[i]);
    }
    EXPECT_EQ(GetText(language, TXT_EDITION), u"Edition");
  }
}

}  // namespace
}  // namespace freshen
