#include "platform/locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_env.h"

namespace freshen::platform {
namespace {

using test::ScopedEnv;

struct EnvCase {
  std::optional<std::string> lcAll;
  std::optional<std::string> lcMessages;
  std::optional<std::string> lang;
  std::int32_t expected;
};

std::string Describe(const EnvCase& c) {
  auto show = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("unset"); };
  return "LC_ALL=" + show(c.lcAll) + " LC_MESSAGES=" + show(c.lcMessages) + " LANG=" + show(c.lang);
}

TEST(SystemDefaultLocaleIdTest, MapsTheEnvironmentToLocaleIdentifiers) {
  const std::nullopt_t unset = std::nullopt;
  const EnvCase cases[] = {
      // Country forms, with codeset and modifier stripped.
      {unset, unset, "de_DE.UTF-8", 1031},
      {unset, unset, "de_CH.UTF-8", 2055},
      {unset, unset, "de_AT", 3079},
      {unset, unset, "ja_JP.eucJP", 1041},
      {unset, unset, "en_US.UTF-8", 1033},
      {unset, unset, "en_GB.ISO-8859-1", 2057},
      {unset, unset, "fr_FR.UTF-8", 1036},
      {unset, unset, "it_IT", 1040},
      {unset, unset, "es_ES.UTF-8", 3082},
      {unset, unset, "nl_NL", 1043},
      {unset, unset, "pt_BR.UTF-8", 1046},
      {unset, unset, "pt_PT", 2070},
      {unset, unset, "zh_CN.GB18030", 2052},
      {unset, unset, "zh_TW.Big5", 1028},
      {unset, unset, "ko_KR.EUC-KR", 1042},
      {unset, unset, "ru_RU.KOI8-R", 1049},
      {unset, unset, "pl_PL.UTF-8", 1045},
      {unset, unset, "sv_SE", 1053},
      {unset, unset, "fil_PH.UTF-8", 1124},
      {unset, unset, "de_DE@euro", 1031},
      {unset, unset, "de_DE.ISO-8859-15@euro", 1031},
      {unset, unset, "ca_ES.UTF-8@valencia", 1027},
      // A language alone stands for its main country.
      {unset, unset, "de", 1031},
      {unset, unset, "ja.UTF-8", 1041},
      {unset, unset, "es", 3082},
      // No locale, the portable one, or one without an identifier.
      {unset, unset, unset, 1033},
      {unset, unset, "", 1033},
      {unset, unset, "C", 1033},
      {unset, unset, "C.UTF-8", 1033},
      {unset, unset, "POSIX", 1033},
      {unset, unset, "xx_YY.UTF-8", 1033},
      {unset, unset, "de_XX", 1033},
      {unset, unset, "/usr/share/i18n/locales/de_DE", 1033},
      // LC_ALL before LC_MESSAGES before LANG; empty values do not count.
      {"ja_JP.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", 1041},
      {unset, "de_DE.UTF-8", "fr_FR.UTF-8", 1031},
      {"", "", "fr_FR.UTF-8", 1036},
      {"", "de_AT.UTF-8", unset, 3079},
      {"C", unset, "de_DE.UTF-8", 1033},
      {"en_GB.UTF-8", unset, unset, 2057},
  };
  // One process for all rows also shows that the environment is read afresh at every call.
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    ScopedEnv lcAll("LC_ALL", c.lcAll);
    ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(GetSystemDefaultLocaleId(), c.expected);
  }
}

}  // namespace
}  // namespace freshen::platform
