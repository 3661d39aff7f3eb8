// The optional elements of the response document: the version an update brings and the addresses
// of the changes page and the upgrade information.
#include <gtest/gtest.h>

#include <string>

#include "protocol/service_answer.h"
#include "protocol_fixture.h"
#include "support/log_capture.h"

namespace freshen {
namespace {

// An element counts only as a direct child of the root, with its exact spelling and with text in
// it. The entity in the changes address is decoded, so &amp; becomes a plain ampersand. In the
// last row the version element is complete but the root is never closed, and nothing is taken from
// such a document.
TEST(OptionalAnswerElementsTest, ReadOnlyWithTextAndByExactNameBesideTheFourElements) {
  const test::LogCapture log;
  const struct {
    const char* what;
    std::string response;
    std::u16string newVersion;
    std::u16string changesUrl;
    std::u16string upgradeInfoUrl;
  } cases[] = {
      {"all three",
       "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer>14.1.300"
       "</MaxUpdateableProductVersionExistingOnServer><NewProductVersion>14.1.300</NewProductVersion>"
       "<ChangesUrl>https://www.tessik.example/changes?v=14&amp;l=de</ChangesUrl>"
       "<UpgradeInfoUrl>https://www.tessik.example/upgrade/15</UpgradeInfoUrl></QuickCheckResponse>",
       u"14.1.300", u"https://www.tessik.example/changes?v=14&l=de",
       u"https://www.tessik.example/upgrade/15"},
      {"empty, misspelt and nested elements are not read",
       "<R><NewProductVersion></NewProductVersion><changesUrl>lower</changesUrl>"
       "<Inner><UpgradeInfoUrl>deep</UpgradeInfoUrl></Inner><UpgradeInfoURL>caps</UpgradeInfoURL></R>",
       u"old", u"old", u"old"},
      {"UTF-8 text", "<R><NewProductVersion>15 \xCE\xB2</NewProductVersion></R>", u"15 \u03B2", u"old",
       u"old"},
      {"not well-formed", "<R><NewProductVersion>15</NewProductVersion>", u"old", u"old", u"old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QuickCheck updater;
    // The preset "old" makes an unread element visible: a field still holding it was left alone,
    // neither filled nor emptied.
    updater.mNewVersion = updater.mChangesUrl = updater.mUpgradeInfoUrl = u"old";
    // The reader is called directly, so no service, settings or interval take part.
    LoadAndReadResponseXML(c.response, updater);
    EXPECT_EQ(updater.mNewVersion, c.newVersion);
    EXPECT_EQ(updater.mChangesUrl, c.changesUrl);
    EXPECT_EQ(updater.mUpgradeInfoUrl, c.upgradeInfoUrl);
  }
  // The capture was made before the loop, so this text covers all rows.
  const std::string text = log.Text();
  EXPECT_TRUE(test::HasLogLine(text, "INF", "NewProductVersion = 14.1.300"));
  EXPECT_TRUE(test::HasLogLine(text, "INF", "ChangesUrl = https://www.tessik.example/changes?v=14&l=de"));
  EXPECT_TRUE(test::HasLogLine(text, "INF", "UpgradeInfoUrl = https://www.tessik.example/upgrade/15"));
  // Elements that are skipped must not show up in the log either, neither the misspelt nor the
  // nested one.
  EXPECT_EQ(text.find("lower"), std::string::npos);
  EXPECT_EQ(text.find("deep"), std::string::npos);
}

}  // namespace
}  // namespace freshen
