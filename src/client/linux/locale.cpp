/*
 * Finds the Windows locale identifier for the language the user's environment asks for. The name
 * comes from the environment variables, loses its codeset and modifier, and is then looked up in a
 * fixed table; a name without a row gives US English. Nothing is cached, so each call reads the
 * environment again.
 */
#include "platform/locale.h"

#include <cstdlib>
#include <string_view>

namespace freshen::platform {
namespace {

// The answer when the lookup fails, as for "C", "POSIX" or no setting at all.
constexpr std::int32_t kEnglishUnitedStates = 0x0409;

// The low 10 bits of an identifier are the language and the bits above them its regional variant:
// 0x0407 for "de_DE" and 0x0C07 for "de_AT" share language 0x07, with variants 1 and 3.
struct LocaleId {
  // Compared as a whole and with case, so a country without its own row does not fall back to the
  // bare language: "de_BE" does not match "de".
  std::string_view name;  // "ll_CC", or "ll" for the language in its main country
  std::int32_t id;
};

// Windows locale identifiers of the common locales.
constexpr LocaleId kLocaleIds[] = {
    {"af_ZA", 0x0436}, {"af", 0x0436},     {"ar_SA", 0x0401}, {"ar_EG", 0x0C01}, {"ar_AE", 0x3801},
    {"ar", 0x0401},    {"be_BY", 0x0423},  {"be", 0x0423},    {"bg_BG", 0x0402}, {"bg", 0x0402},
    {"bn_IN", 0x0445}, {"ca_ES", 0x0403},  {"ca", 0x0403},    {"cs_CZ", 0x0405}, {"cs", 0x0405},
    {"cy_GB", 0x0452}, {"cy", 0x0452},     {"da_DK", 0x0406}, {"da", 0x0406},    {"de_DE", 0x0407},
    {"de_CH", 0x0807}, {"de_AT", 0x0C07},  {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"de", 0x0407},
    {"el_GR", 0x0408}, {"el", 0x0408},     {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09},
    {"en_CA", 0x1009}, {"en_NZ", 0x1409},  {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_PH", 0x3409},
    {"en_IN", 0x4009}, {"en_MY", 0x4409},  {"en_SG", 0x4809}, {"en", 0x0409},    {"es_ES", 0x0C0A},
    {"es_MX", 0x080A}, {"es_VE", 0x200A},  {"es_CO", 0x240A}, {"es_PE", 0x280A}, {"es_AR", 0x2C0A},
    {"es_CL", 0x340A}, {"es_US", 0x540A},  {"es", 0x0C0A},    {"et_EE", 0x0425}, {"et", 0x0425},
    {"eu_ES", 0x042D}, {"eu", 0x042D},     {"fa_IR", 0x0429}, {"fa", 0x0429},    {"fi_FI", 0x040B},
    {"fi", 0x040B},    {"fil_PH", 0x0464}, {"fil", 0x0464},   {"fr_FR", 0x040C}, {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},  {"fr_LU", 0x140C}, {"fr", 0x040C},    {"ga_IE", 0x083C},
    {"ga", 0x083C},    {"gl_ES", 0x0456},  {"gl", 0x0456},    {"gu_IN", 0x0447}, {"he_IL", 0x040D},
    {"he", 0x040D},    {"hi_IN", 0x0439},  {"hi", 0x0439},    {"hr_HR", 0x041A}, {"hr", 0x041A},
    {"hu_HU", 0x040E}, {"hu", 0x040E},     {"hy_AM", 0x042B}, {"hy", 0x042B},    {"id_ID", 0x0421},
    {"id", 0x0421},    {"is_IS", 0x040F},  {"is", 0x040F},    {"it_IT", 0x0410}, {"it_CH", 0x0810},
    {"it", 0x0410},    {"ja_JP", 0x0411},  {"ja", 0x0411},    {"ka_GE", 0x0437}, {"ka", 0x0437},
    {"kk_KZ", 0x043F}, {"kk", 0x043F},     {"kn_IN", 0x044B}, {"ko_KR", 0x0412}, {"ko", 0x0412},
    {"lb_LU", 0x046E}, {"lb", 0x046E},     {"lt_LT", 0x0427}, {"lt", 0x0427},    {"lv_LV", 0x0426},
    {"lv", 0x0426},    {"mk_MK", 0x042F},  {"mk", 0x042F},    {"ml_IN", 0x044C}, {"mr_IN", 0x044E},
    {"ms_MY", 0x043E}, {"ms", 0x043E},     {"mt_MT", 0x043A}, {"mt", 0x043A},    {"nb_NO", 0x0414},
    {"nb", 0x0414},    {"nn_NO", 0x0814},  {"nn", 0x0814},    {"nl_NL", 0x0413}, {"nl_BE", 0x0813},
    {"nl", 0x0413},    {"pa_IN", 0x0446},  {"pl_PL", 0x0415}, {"pl", 0x0415},    {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"pt", 0x0416},     {"ro_RO", 0x0418}, {"ro", 0x0418},    {"ru_RU", 0x0419},
    {"ru", 0x0419},    {"sk_SK", 0x041B},  {"sk", 0x041B},    {"sl_SI", 0x0424}, {"sl", 0x0424},
    {"sq_AL", 0x041C}, {"sq", 0x041C},     {"sv_SE", 0x041D}, {"sv_FI", 0x081D}, {"sv", 0x041D},
    {"sw_KE", 0x0441}, {"sw", 0x0441},     {"ta_IN", 0x0449}, {"te_IN", 0x044A}, {"th_TH", 0x041E},
    {"th", 0x041E},    {"tr_TR", 0x041F},  {"tr", 0x041F},    {"uk_UA", 0x0422}, {"uk", 0x0422},
    {"ur_PK", 0x0420}, {"ur", 0x0420},     {"vi_VN", 0x042A}, {"vi", 0x042A},    {"zh_CN", 0x0804},
    {"zh_TW", 0x0404}, {"zh_HK", 0x0C04},  {"zh_SG", 0x1004},
};

// The locale that decides the language of messages, as POSIX picks it: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG.
std::string_view MessagesLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset. The first one with text decides even if the table lacks
    // its name: LC_ALL=C beats LANG=de_DE. The returned view points into the environment, so it
    // must be used before the variable changes.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

std::int32_t GetSystemDefaultLocaleId() {
  std::string_view name = MessagesLocale();
  // "de_DE.UTF-8" becomes "de_DE" and "ca_ES@valencia" becomes "ca_ES". Without either character
  // the search gives npos and the whole name stays.
  name = name.substr(0, name.find_first_of(".@"));  // "ll_CC.codeset@modifier" -> "ll_CC"
  for (const LocaleId& locale : kLocaleIds) {
    if (locale.name == name) return locale.id;
  }
  return kEnglishUnitedStates;
}

}  // namespace freshen::platform
