// The whole check against the loopback service over real TLS.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "info/command_line.h"
#include "protocol/check_interval.h"
#include "protocol/updater.h"
#include "protocol_fixture.h"
#include "text/decimal.h"

namespace freshen {
namespace {

using platform::Hive;
using test::HttpAnswer;
using test::LoopbackService;

class CheckTest : public test::ProtocolTest {
 protected:
  // The updater holds only a pointer to the options, so tests can still change mOptions before
  // calling Check. mOptions is declared before mUpdater and is therefore destroyed after it.
  CheckTest() { mUpdater.mCmdLineInfo = &mOptions; }

  // The recorded check time, or nothing when there is none.
  std::optional<std::int64_t> LastUpdateCheck() const {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    // A missing value must stay distinct from a recorded time of 0, because several tests assert
    // that nothing was written.
    if (!test::IsolatedStore::Get(Hive::LocalMachine, VersionSettingsKey(GetProgramInfo()),
                                  u"LastUpdateCheck", type, data)) {
      return std::nullopt;
    }
    return ParseDecimal64(FromUtf16LeBytes(data));
  }

  test::ScopedEnv mNetwork{"FRESHEN_TEST_NETWORK", "online"};
  CmdLineInfo mOptions;
  QuickCheck mUpdater;
};

// The log is read once after the loop, so it holds the lines of both modes.
TEST_F(CheckTest, RequestDocumentsOnTheWireInBothModes) {
  Adopt();
  const struct {
    bool quickCheck;
    const char* golden;
  } cases[] = {{true, "quick_check_request.xml"}, {false, "worker_request.xml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // The worker is placed only in the second round, so the quick check before it runs without
    // this call having been made.
    if (!c.quickCheck) test::PlaceWorker(GetProgramInfo());
    // A new service per round means ServiceDocuments holds just this round's request; its address
    // has to be passed to PointAt again.
    LoopbackService service;
    PointAt(service.BaseUrl());
    service.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", "<R />");
    mOptions.mQuickCheck = c.quickCheck;
    mUpdater.Check();
    const std::vector<std::string> documents = service.ServiceDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], test::MachineDocument(c.golden));
  }
  const std::string log = Log();
  EXPECT_TRUE(test::HasLogLine(log, "INF", "FreshenWorkerVersion: 5.0.81"));
  EXPECT_TRUE(test::HasLogLine(log, "INF", "/QuickCheck result = 0"));
}

// The name carries %s and %d, which would be altered or read missing arguments if the document
// were ever used as a format string. The record has to be changed before Adopt.
TEST_F(CheckTest, TextsTravelAsIso88591AndPercentSignsAreLoggedUnchanged) {
  mRecord.ProgramName = u"Größe 100% %s %d";
  Adopt();
  LoopbackService service;
  PointAt(service.BaseUrl());
  service.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", "<R />");
  mOptions.mQuickCheck = 1;
  mUpdater.Check();
  // The umlaut and the sharp s are one byte each, F6 and DF. The literal is split after DF because
  // the following e is a hex digit and would be taken into the escape.
  const std::string element =
      "<ProgramName>Gr\xF6\xDF"
      "e 100% %s %d</ProgramName>";
  const std::vector<std::string> documents = service.ServiceDocuments();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_NE(documents[0].find(element), std::string::npos);
  EXPECT_NE(Log().find("\n    " + element + "\n"), std::string::npos);
}

// One answer of the service and what Check makes of it. quickCheck selects the mode, workerOnDisk
// places a worker beforehand, and recordsTime tells whether LastUpdateCheck must exist afterwards.
struct AnswerCase {
  const char* what;
  bool quickCheck;
  bool workerOnDisk;
  std::string response;
  std::int32_t expected;
  bool recordsTime;
};

// In quick check mode the versions decide: 14.1.300 alone is an update, a major version other than
// 0 is an upgrade, and both together have their own code. A worker address beside them does not
// change that. In the other mode the address decides: with one there is a new worker, without one
// the result depends on a worker being on disk. An error message outweighs an address in the same
// answer, and only that row records the time.
TEST_F(CheckTest, ResultCodesOfTheServiceAnswers) {
  const AnswerCase cases[] = {
      {"no update", true, false,
       "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer></"
       "MaxUpdateableProductVersionExistingOnServer>"
       "<MajorUpgradeProductVersion>0</MajorUpgradeProductVersion></QuickCheckResponse>",
       NO_UPDATE, false},
      {"update", true, false,
       "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer>14.1.300</"
       "MaxUpdateableProductVersionExistingOnServer>"
       "<MajorUpgradeProductVersion>0</MajorUpgradeProductVersion></QuickCheckResponse>",
       UPDATE_AVAILABLE, false},
      {"update and upgrade", true, false,
       "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer>14.1.300</"
       "MaxUpdateableProductVersionExistingOnServer>"
       "<MajorUpgradeProductVersion>6</MajorUpgradeProductVersion></QuickCheckResponse>",
       UPDATE_AND_UPGRADE_AVAILABLE, false},
      {"upgrade only", true, false,
       "<QuickCheckResponse><MajorUpgradeProductVersion>15</MajorUpgradeProductVersion>"
       "<FreshenWorkerUrl>https://dl.example/w.exe</FreshenWorkerUrl></QuickCheckResponse>",
       UPGRADE_AVAILABLE, false},
      {"response not well-formed", true, false, "<QuickCheckResponse><MaxUpdateable", NO_UPDATE, false},
      {"new worker", false, false,
       "<QuickCheckResponse><FreshenWorkerUrl>https://dl.example/w.exe</FreshenWorkerUrl></"
       "QuickCheckResponse>",
       NEW_WORKER_AVAILABLE, false},
      {"old worker", false, true, "<QuickCheckResponse><FreshenWorkerUrl /></QuickCheckResponse>",
       USE_OLD_WORKER, false},
      {"no worker", false, false,
       "<QuickCheckResponse><FreshenWorkerUrl></FreshenWorkerUrl></QuickCheckResponse>", NO_WORKER_AVAILABLE,
       false},
      {"server error", false, false,
       "<QuickCheckResponse><ErrorMessage>Wartung l\xC3\xA4uft \xE2\x80\x93 "
       "\xE4\xBF\x9D\xE5\xAE\x88</ErrorMessage>"
       "<FreshenWorkerUrl>https://dl.example/w.exe</FreshenWorkerUrl></QuickCheckResponse>",
       SERVER_ERROR, true},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own store, so a check time written in one row cannot be found by the next.
    test::IsolatedStore store;
    Adopt();
    if (c.workerOnDisk) test::PlaceWorker(GetProgramInfo());
    LoopbackService service;
    PointAt(service.BaseUrl());
    service.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", c.response);
    mOptions.mQuickCheck = c.quickCheck;
    // A new updater per row keeps versions and addresses read from an earlier answer out of this
    // decision.
    QuickCheck updater;
    updater.mCmdLineInfo = &mOptions;
    // Taken before the call, so a time recorded during Check can be equal or later but not
    // earlier. The fixture's clock is the real one, which rules out an exact comparison.
    const std::int64_t before = CurrentTimeSeconds();
    const CheckResult result = updater.Check();
    EXPECT_EQ(result.mResultCode, c.expected);
    EXPECT_EQ(result.mUpdateId, 0);
    if (c.recordsTime) {
      // Stops the test if there is no value, since the next line dereferences the optional.
      ASSERT_TRUE(LastUpdateCheck());
      EXPECT_GE(*LastUpdateCheck(), before);
    } else {
      EXPECT_FALSE(LastUpdateCheck());
    }
  }
  // The server's message arrived as UTF-8 and is logged as data.
  EXPECT_TRUE(test::HasLogLine(Log(), "ERR", "Wartung l\xE4uft "));
  EXPECT_TRUE(test::HasLogLine(Log(), "INF", "New FreshenWorker available from https://dl.example/w.exe"));
}

// Besides the result code, the updater keeps what the answer said. The two UTF-8 bytes CE B2 must
// arrive as the single character U+03B2, and the version with that suffix still counts as an
// update. The worker address is kept in quick check mode too, although it does not affect the
// code.
TEST_F(CheckTest, MembersKeepTheOfferForTheDialog) {
  Adopt();
  LoopbackService service;
  PointAt(service.BaseUrl());
  service.ExpectServiceCall(
      test::kQuickCheckPath, "QuickCheckXML",
      "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer>14.1.300 \xCE\xB2"
      "</MaxUpdateableProductVersionExistingOnServer><MajorUpgradeProductVersion>15</"
      "MajorUpgradeProductVersion>"
      "<FreshenWorkerUrl>https://dl.example/w.exe</FreshenWorkerUrl></QuickCheckResponse>");
  mOptions.mQuickCheck = 1;
  EXPECT_EQ(mUpdater.Check().mResultCode, UPDATE_AND_UPGRADE_AVAILABLE);
  EXPECT_EQ(mUpdater.mMaxUpdateableVersion, u"14.1.300 \u03B2");
  EXPECT_EQ(mUpdater.mMajorUpgradeVersion, 15);
  EXPECT_EQ(mUpdater.mWorkerUrl, u"https://dl.example/w.exe");
  EXPECT_EQ(mUpdater.mServerError, 0);
}

TEST_F(CheckTest, NotDueSendsNothing) {
  Adopt();
  LoopbackService service;  // expects no request at all
  PointAt(service.BaseUrl());
  // The extra 60 seconds keep the time clearly past the tenth hour: 36060 / 3600 gives 10, and
  // still does if the test takes a while before Check reads the clock.
  const std::int64_t tenHoursAgo = CurrentTimeSeconds() - 10 * 3600 - 60;
  test::IsolatedStore::PutText(Hive::LocalMachine, VersionSettingsKey(GetProgramInfo()), u"LastUpdateCheck",
                               FromUtf8(std::to_string(tenHoursAgo)));
  mOptions.mUpdateIntervalInHours = 24;
  // Storing the outcome is asked for on purpose: a check that is not due must leave UpdateResult
  // unwritten even then.
  mOptions.mWriteCheckResultToReg = 1;
  EXPECT_EQ(mUpdater.Check().mResultCode, CHECK_NOT_DUE);
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_TRUE(test::HasLogLine(Log(), "INF",
                               "UpdateCheck not necessary because it is only 10 hours since last Update."));
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  EXPECT_FALSE(test::IsolatedStore::Get(Hive::CurrentUser, ProductSettingsKey(GetProgramInfo()),
                                        u"UpdateResult", type, data));
}

// Both rows fail to connect; the network state alone picks the result. Online, the failed attempt
// is recorded as a check, so the interval starts to run. Offline it is not, and the next check is
// not held back.
TEST_F(CheckTest, UnreachableServerOnlineAndOffline) {
  const struct {
    const char* network;
    std::int32_t expected;
    bool recordsTime;
  } cases[] = {{"online", SERVER_NOT_REACHED, true}, {"offline", NO_INTERNET_CONNECTION, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network);
    test::IsolatedStore store;
    // Takes the place of the fixture's "online" for this row and has to be set before Check runs.
    const test::ScopedEnv network("FRESHEN_TEST_NETWORK", c.network);
    Adopt();
    PointAt(DeadBaseUrl());
    const CheckResult result = mUpdater.Check();
    EXPECT_EQ(result.mResultCode, c.expected);
    EXPECT_EQ(LastUpdateCheck().has_value(), c.recordsTime);
  }
  const std::string log = Log();
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "result != S_OK"));
  EXPECT_TRUE(test::HasLogLine(log, "ERR", "/QuickCheck result = 12029"));
}

// A time recorded just now with an interval of 24 hours would otherwise give CHECK_NOT_DUE.
// Getting SERVER_NOT_REACHED shows that the stub went on to contact the server.
TEST_F(CheckTest, AnInstallerStubAlwaysChecksAndNeverRecordsTheTime) {
  mRecord.IsStubExe = 1;
  Adopt();
  const std::u16string justNow = FromUtf8(std::to_string(CurrentTimeSeconds()));
  test::IsolatedStore::PutText(Hive::LocalMachine, VersionSettingsKey(GetProgramInfo()), u"LastUpdateCheck",
                               justNow);
  PointAt(DeadBaseUrl());
  mOptions.mUpdateIntervalInHours = 24;
  EXPECT_EQ(mUpdater.Check().mResultCode, SERVER_NOT_REACHED);
  // The value stored above must survive, whereas an ordinary program records a new time after the
  // same failure online.
  EXPECT_EQ(LastUpdateCheck(), ParseDecimal64(justNow));
}

// Answers that carry no usable response document end as SERVER_NOT_REACHED (or, when the outer
// document holds some text that is no document, as an empty decision), never in a crash.
TEST_F(CheckTest, BadAnswersEndInResultCodes) {
  // Since 7 and 256 share no factor, i * 7 cut to one byte runs through all 256 values, 16 times
  // over 4096 bytes, with zero bytes among them.
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  // 200000 elements are opened and none is closed, which tests both the depth and the missing end.
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<a>";
  const struct {
    const char* what;
    HttpAnswer answer;
    std::int32_t expected;
  } cases[] = {
      {"empty body", {200, "", "text/xml"}, SERVER_NOT_REACHED},
      {"garbage", {200, "<<<>>> not & xml", "text/html"}, SERVER_NOT_REACHED},
      {"binary", {200, binary, "application/octet-stream"}, SERVER_NOT_REACHED},
      {"outer document without text", {200, test::ServiceStringResult("")}, SERVER_NOT_REACHED},
      {"huge text that is no document",
       {200, test::ServiceStringResult(std::string(2 << 20, 'A'))},
       NO_UPDATE},
      {"huge garbage", {200, std::string(2 << 20, '<')}, SERVER_NOT_REACHED},
      {"nested too deep", {200, nested}, SERVER_NOT_REACHED},
      {"status 500", {500, test::ServiceStringResult("<R />")}, SERVER_NOT_REACHED},
      {"dropped connection", {200, "", "", HttpAnswer::Misbehaviour::DropConnection}, SERVER_NOT_REACHED},
  };
  Adopt();
  mOptions.mQuickCheck = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackService service;
    PointAt(service.BaseUrl());
    // Expect takes the raw answer, so status, content type and a broken outer document can be set,
    // unlike ExpectServiceCall with its response text.
    service.Expect("POST", test::kQuickCheckPath, c.answer);
    QuickCheck updater;
    updater.mCmdLineInfo = &mOptions;
    EXPECT_EQ(updater.Check().mResultCode, c.expected);
  }
  EXPECT_TRUE(test::HasLogLine(Log(), "ERR", "Length of responseString = 0"));
}

// The message is stored only when there is something to offer. It goes under the current user and
// the version's key, while the check time is kept under the local machine.
TEST_F(CheckTest, OutcomeStoredForTheCallingProduct) {
  const struct {
    const char* response;
    bool stored;
  } cases[] = {
      {"<R><MaxUpdateableProductVersionExistingOnServer>14.1.300</"
       "MaxUpdateableProductVersionExistingOnServer></R>",
       true},
      {"<R />", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.response);
    // Without a store of its own, the second row would find the text written by the first and
    // fail.
    test::IsolatedStore store;
    Adopt();
    LoopbackService service;
    PointAt(service.BaseUrl());
    service.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", c.response);
    mOptions.mQuickCheck = 1;
    mOptions.mWriteCheckResultToReg = 1;
    QuickCheck updater;
    updater.mCmdLineInfo = &mOptions;
    updater.Check();
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    const bool found = test::IsolatedStore::Get(Hive::CurrentUser, VersionSettingsKey(GetProgramInfo()),
                                                u"UpdateResultString", type, data);
    ASSERT_EQ(found, c.stored);
    if (found) {
      EXPECT_EQ(FromUtf16LeBytes(data),
                u"Eine aktuellere Programmversion ist verfügbar. Möchten Sie diese jetzt installieren?\n"
                u"Bitte schließen Sie alle Programme vor dem Ausführen der Installation!");
    }
  }
}

}  // namespace
}  // namespace freshen
