#include <gtest/gtest.h>

#include "info/version_sources.h"
#include "program_record_fixture.h"

namespace freshen {
namespace {

// The name of an unknown product is in the system's language, which LANG sets on Linux.
TEST_F(ProgramRecordTest, NothingIdentifyingIsNotAdoptedAndResolvesToUnknown) {
  const struct {
    const char* lang;
    std::u16string expected;
  } cases[] = {
      {"de_DE.UTF-8", u"Unbekannt"},
      {"ja_JP.UTF-8", u"不明"},
      {"en_US.UTF-8", u"Unknown"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv lang("LANG", c.lang);
    test::ScopedEnv all("LC_ALL", std::nullopt);
    test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(AdoptProgramInfo(ProgramInfo()), 0);
    // The test program carries no product strings; its folder holds no "VersionInfo.txt".
    const ProgramInfo& info = GetProgramInfo();
    EXPECT_EQ(info.ProgramName, c.expected);
    std::u16string directory;
    ASSERT_TRUE(GetModulDirectory(directory));
    EXPECT_EQ(info.InstalledLocation, directory);
    DiscardProgramInfo();
  }
  EXPECT_TRUE(mLog.Contains("ReadFromRegistry failed"));
  EXPECT_TRUE(mLog.Contains("ReadFromMsiDB failed"));
  EXPECT_TRUE(mLog.Contains("ReadFromWin32_Products failed"));
}

}  // namespace
}  // namespace freshen
