/*
 * Checks the two texts derived from ProgramName: the escaped name, with its ampersands doubled,
 * and the title, with its edition suffix. Each case first plants a stale value in the target
 * field, so a result that was left alone or appended to shows up.
 */
#include "info/program_name.h"

#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"

namespace freshen {
namespace {

TEST(ProgramNameTest, EscapedNameDoublesAmpersands) {
  const struct {
    std::u16string name, escaped;
  } cases[] = {{u"A&B", u"A&&B"},
               {u"&&", u"&&&&"},
               {u"Tool & Co&", u"Tool && Co&&"},
               {u"Plain", u"Plain"},
               {u"", u""}};
  for (const auto& c : cases) {
    ProgramInfo info;
    info.ProgramName = c.name;
    info.ProgramNameEscaped = u"stale&&";
    ComputeEscapedName(info);
    EXPECT_EQ(info.ProgramNameEscaped, c.escaped);
  }
}

TEST(ProgramNameTest, TitleNamesTheEdition) {
  for (const char16_t* word : build::kEditionWords) {
    const std::u16string edition(word);
    std::u16string lower = edition;
    // ASCII capitals lie 32 below their small letters, so A (65) becomes a (97). The lowered word
    // must no longer count as an edition.
    for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // The suffix is added whenever the word occurs in the name, even if the name already ends in
    // Edition.
    const struct {
      std::u16string name, title;
    } cases[] = {
        {u"Tool " + edition, u"Tool " + edition + u" Edition"},
        {u"Tool" + edition + u"X", u"Tool" + edition + u"X Edition"},  // a substring is enough
        {u"Tool " + edition + u" Edition", u"Tool " + edition + u" Edition Edition"},
        {u"Tool " + lower, u"Tool " + lower},  // case-sensitive
        {u"Tool", u"Tool"},
    };
    for (const auto& c : cases) {
      ProgramInfo info;
      info.ProgramName = c.name;
      info.ProgramTitle = u"stale";
      ComputeProgramTitle(info);
      EXPECT_EQ(info.ProgramTitle, c.title);
    }
  }
}

}  // namespace
}  // namespace freshen
