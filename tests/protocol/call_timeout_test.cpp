// A service that answers at a trickle: the call ends after its total time as an Internet timeout,
// and the check takes it as an unreachable server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/command_line.h"
#include "protocol/updater.h"
#include "protocol_fixture.h"

namespace freshen {
namespace {

using platform::Hive;
using test::HttpAnswer;
using test::LoopbackService;

class CallTimeoutTest : public test::ProtocolTest {
 protected:
  CallTimeoutTest() { mUpdater.mCmdLineInfo = &mOptions; }

  bool HasLastUpdateCheck() const {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    return test::IsolatedStore::Get(Hive::LocalMachine, VersionSettingsKey(GetProgramInfo()),
                                    u"LastUpdateCheck", type, data);
  }

  test::ScopedEnv mNetwork{"FRESHEN_TEST_NETWORK", "online"};
  test::ScopedEnv mCallTime{"FRESHEN_TEST_CALL_TIMEOUT_SECONDS", "2"};
  CmdLineInfo mOptions;
  QuickCheck mUpdater;
};

TEST_F(CallTimeoutTest, TricklingAnswerEndsTheCheckAsAnUnreachableServer) {
  Adopt();
  mOptions.mQuickCheck = 1;
  mOptions.mWriteCheckResultToReg = 1;
  LoopbackService service;
  PointAt(service.BaseUrl());
  // A whole answer that would take a minute, a few bytes at a time: never silent long enough to stall.
  std::string answer = test::ServiceStringResult("<QuickCheckResponse />");
  answer += std::string(2400 - answer.size(), ' ');
  service.Expect("POST", test::kQuickCheckPath,
                 HttpAnswer{.body = answer, .misbehaviour = HttpAnswer::Misbehaviour::Trickle});

  EXPECT_EQ(mUpdater.Check().mResultCode, SERVER_NOT_REACHED);

  const std::string log = Log();
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "send the request failed because: The operation timed out."))
      << log;
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "The operation timed out.")) << log;
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "After PostUrl: \"\" (12002)")) << log;
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "/QuickCheck result = 12002")) << log;
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "result != S_OK")) << log;
  EXPECT_TRUE(HasLastUpdateCheck());
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(test::IsolatedStore::Get(Hive::CurrentUser, ProductSettingsKey(GetProgramInfo()),
                                       u"UpdateResult", type, data));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace freshen
