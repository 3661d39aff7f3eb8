// Which runs may show their window, and so open the display: never an update that runs silently nor a
// silent quick check, which ends with its answer.
#include "app/may_show_window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace freshen {
namespace {

TEST(MayShowWindowTest, OnlyRunsThatMayShowTheirWindowOpenTheDisplay) {
  const struct {
    std::vector<std::u16string> options;
    bool mayShow;
  } cases[] = {
      {{u"QuickCheck", u"-ProgramName", u"Demo"}, true},
      {{u"-QuickCheck", u"-UpdateCheckSilent"}, false},
      {{u"-UpdateCheckSilent", u"-QuickCheck", u"-Language", u"1031"}, false},
      {{u"-QuickCheck", u"-UpdateCheckSilent", u"-ForceUpdate"}, true},  // the offer shows
      {{u"-UpdateCheckSilent"}, true},                                   // an offer may show
      {{u"-UpdateSilent"}, false},
      {{u"-UpdateSilent", u"-ForceUpdate"}, false},
      // A value that spells an option is no option.
      {{u"-QuickCheck", u"-ProgramName", u"UpdateCheckSilent"}, true},
      {{u"-ProgramName", u"UpdateSilent"}, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    EXPECT_EQ(MayShowWindow(cases[i].options), cases[i].mayShow);
  }
}

}  // namespace
}  // namespace freshen
