// The whole check against answers built to exhaust the check thread's stack.
#include <gtest/gtest.h>

#include <string>

#include "info/command_line.h"
#include "protocol/updater.h"
#include "protocol_fixture.h"

namespace freshen {
namespace {

using test::HttpAnswer;
using test::LoopbackService;

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class HostileAnswerTest : public test::ProtocolTest {
 protected:
  HostileAnswerTest() {
    mOptions.mQuickCheck = 1;
    Adopt();
  }

  test::ScopedEnv mNetwork{"FRESHEN_TEST_NETWORK", "online"};
  CmdLineInfo mOptions;
};

const std::string kHiddenNesting[] = {Repeat("<a><!--</-->", 100000), Repeat("<a x=\"/>\">", 200000)};

// Deep nesting in the outer answer leaves no response document: the server counts as not reached.
TEST_F(HostileAnswerTest, DeepOuterAnswerCountsAsServerNotReached) {
  for (const std::string& nesting : kHiddenNesting) {
    LoopbackService service;
    PointAt(service.BaseUrl());
    service.Expect("POST", test::kQuickCheckPath,
                   HttpAnswer{200, "<string>" + nesting + "</string>", "text/xml"});
    QuickCheck updater;
    updater.mCmdLineInfo = &mOptions;
    EXPECT_EQ(updater.Check().mResultCode, SERVER_NOT_REACHED);
  }
  EXPECT_TRUE(test::HasLogLine(Log(), "ERR", "Length of responseString = 0"));
}

// Deep nesting in the response document makes it not well-formed: nothing is read from it.
TEST_F(HostileAnswerTest, DeepResponseDocumentIsNotRead) {
  LoopbackService service;
  PointAt(service.BaseUrl());
  service.ExpectServiceCall(
      test::kQuickCheckPath, "QuickCheckXML",
      "<R><MajorUpgradeProductVersion>6</MajorUpgradeProductVersion>" + kHiddenNesting[0]);
  QuickCheck updater;
  updater.mCmdLineInfo = &mOptions;
  EXPECT_EQ(updater.Check().mResultCode, NO_UPDATE);
  EXPECT_EQ(updater.mMajorUpgradeVersion, 0);
  const std::string log = Log();
  EXPECT_TRUE(test::HasLogLine(log, "INF", "start LoadAndReadResponseXML"));
  EXPECT_FALSE(test::HasLogLine(log, "INF", "MajorUpgradeProductVersion = 6"));
  EXPECT_TRUE(test::HasLogLine(log, "INF", "/QuickCheck result = 0"));
}

}  // namespace
}  // namespace freshen
