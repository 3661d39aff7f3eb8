// The dialog driven in-process through the headless backend: each outcome, handler and look, with
// the status reports it sends to a loopback service and the end code it ends with.
#include "dialog/dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <regex>

#include "dialog/headless_dialog_fixture.h"
#include "framework/headless_backend.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "platform/visible_marker.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "protocol/worker_host.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/wait_for.h"
#include "text/convert.h"
#include "text/text_catalogue.h"

namespace freshen {
namespace {

using platform::Hive;

// Runs the real dialog on a second thread against a headless backend, a scripted updater and a
// loopback service, then checks its state, texts, stored choices, reports and end code. A test
// sets the command line, the program and the reports to expect, calls Run, which returns once the
// check's outcome is handled, then clicks controls and reads EndCode. Tests that go through
// several cases call TearDown and SetUp between them, so that each case has its own store, service
// and backend.
constexpr char kReportPath[] = "/Freshen/TesfrWebservice.asmx/ReportUpdateStatus";

// An updater whose check and worker step give the results a test chooses.
class ScriptedUpdater : public QuickCheck {
 public:
  CheckResult Check() override { return {checkResult, 0}; }
  CheckResult RunWorker(WorkerHost& host) override {
    // Half of the download: the update test expects position 50 and the label "512 Bytes / 1.00
    // KB" from these two numbers.
    host.OnProgress(512, 1024);
    // Counted before the wait, so a held step already shows as started.
    ++workerRuns;
    test::WaitFor([this] { return !holdWorker; });
    return {WORKER_FAILED, 0};
  }
  // A plain member read on the dialog's side, so Run sets it before it starts the thread. The two
  // members below are atomic because they are used while the dialog runs.
  std::int32_t checkResult = NO_UPDATE;
  std::atomic<int> workerRuns{0};
  std::atomic<bool> holdWorker{false};  // the worker step returns only once this is false
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made first and released last in TearDown, so that the store spans everything else a run
    // uses.
    mStore = std::make_unique<test::IsolatedStore>();
    mService = std::make_unique<test::LoopbackService>();
    mUpdater = std::make_unique<ScriptedUpdater>();
    // Tests with several cases call SetUp again on the same fixture; without this reset the flags
    // of one case would leak into the next.
    mCmdLine = CmdLineInfo();
    auto backend = std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::Manual,
                                                     HeadlessBackend::Screen::Pretended);
    // Ownership moves to SetWindowBackend in the next line; this plain pointer is for use until
    // TearDown takes the backend away.
    mBackend = backend.get();
    SetWindowBackend(std::move(backend));
    // Points the client at the loopback service: the base address plus "Freshen/" is the start of
    // kReportPath.
    test::IsolatedStore::PutText(Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen", u"DebugUrl_v2",
                                 FromUtf8(mService->BaseUrl() + "Freshen/"));
    Product(1033);
  }

  void TearDown() override {
    // The future is no longer valid once EndCode has taken its result, nor before the first Run,
    // and waiting on it then would be undefined. A run that a test left open is ended here and
    // waited for, because the dialog it uses is destroyed below.
    if (mRun.valid() && mRun.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      mDialog->EndDialog(-100);
      mRun.wait();
    }
    // Reports still under way need the service, so they are awaited before it is released.
    WaitForStatusReports(std::chrono::seconds(10));
    // The dialog goes before the backend and the updater it works with.
    mDialog.reset();
    SetWindowBackend(nullptr);
    DiscardProgramInfo();
    mService.reset();  // fails the test for reports that were expected and never came
    mStore.reset();
  }

  // Replaces the program record that SetUp adopted, so a test that needs another language, name or
  // stub flag calls this after SetUp and before Run. Version 14.1.234 appears in the header as
  // "Version 14.1 Build 234", or as "Version 14" for a stub. The "&" in the default name tests
  // escaping: some texts must show it doubled, the window title and the header's first line must
  // not.
  void Product(std::int32_t language, int stub = 0, std::u16string_view name = u"Sample & Tool") {
    ProgramInfo info;
    info.ProgramName = name;
    info.ProgramVersion = u"14.1.234";
    info.InstalledLocation = u"/opt/sample/";
    info.Language = language;
    info.IsStubExe = stub;
    DiscardProgramInfo();
    ASSERT_EQ(AdoptProgramInfo(info), 1);
  }

  // Call it after SetUp, which makes a new service, and before Run, during which reports may
  // already arrive. A count of 0 registers nothing.
  void ExpectReports(int count) {
    if (count > 0)
      mService->ExpectServiceCall(kReportPath, "UpdateStatusXML", "<ReportUpdateStatusResult/>", count);
  }

  // Starts the dialog with this check result and waits until the check's outcome has been handled.
  void Run(std::int32_t checkResult) {
    mUpdater->checkResult = checkResult;
    // The offered update and upgrade: tests look for 14.1.300 and 15 in the labels and in the
    // stored choices to ignore a version.
    mUpdater->mMaxUpdateableVersion = u"14.1.300";
    mUpdater->mMajorUpgradeVersion = 15;
    mUpdater->mCmdLineInfo = &mCmdLine;
    mDialog = std::make_unique<Dialog>();
    // The dialog gets plain pointers to the updater and the command line, both of which the
    // fixture owns and keeps until the run is over.
    mDialog->SetUpdater(mUpdater.get());
    mDialog->SetCmdLineInfo(&mCmdLine);
    // DoModal does not return until the dialog ends, so it gets a thread of its own; its result,
    // the end code, arrives through the future.
    mRun = std::async(std::launch::async, [this] { return static_cast<int>(mDialog->DoModal()); });
    ASSERT_TRUE(test::RunBegan(*mBackend, mRun));
    // Initialisation has run, unless the run has already ended by itself.
    ASSERT_TRUE(mBackend->RunOnUi([] {}) ||
                mRun.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
    PollThreads();
  }

  // Lets the dialog handle the end of every thread it runs.
  void PollThreads() { ASSERT_TRUE(test::PollThreadEnds(*mBackend, *mDialog)); }

  // Gives no value if the dialog is still open after 30 seconds, so that a comparison fails
  // instead of hanging. Taking the result invalidates the future: call this once per run, and do
  // not call Ended afterwards.
  std::optional<int> EndCode() {
    if (mRun.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return mRun.get();
  }
  // Waits up to 200 ms, so false means that the dialog stayed open for that long, not merely that
  // it had not closed yet.
  bool Ended() { return mRun.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready; }

  std::u16string Text(int control) const { return mBackend->GetText(control); }
  bool Visible(int control) const { return mBackend->IsVisible(control); }
  bool Enabled(int control) const { return mBackend->IsEnabled(control); }

  // The Status values of the reports the service received, in arrival order.
  std::vector<std::int32_t> ReportedStatuses() {
    // Without this wait a report still on its way would be missing from the list.
    WaitForStatusReports(std::chrono::seconds(30));
    std::vector<std::int32_t> statuses;
    const std::regex status("<Status>(-?[0-9]+)</Status>");
    for (const std::string& document : mService->ServiceDocuments()) {
      std::smatch match;
      // The group takes the digits with an optional minus sign. A document without a Status
      // element adds nothing.
      if (std::regex_search(document, match, status)) statuses.push_back(std::stoi(match[1]));
    }
    // Ordered by value, so the result does not depend on which report came in first. Lists to
    // compare with must be in ascending order too.
    std::sort(statuses.begin(), statuses.end());
    return statuses;
  }

  test::TrustTestCa mTrust;
  test::LogCapture mLog;
  std::unique_ptr<test::IsolatedStore> mStore;
  std::unique_ptr<test::LoopbackService> mService;
  HeadlessBackend* mBackend = nullptr;
  CmdLineInfo mCmdLine;
  std::unique_ptr<ScriptedUpdater> mUpdater;
  std::unique_ptr<Dialog> mDialog;
  // Declared last and so destroyed first: the destructor of a future from std::async waits for its
  // thread, which still needs the members above.
  std::future<int> mRun;
};

TEST_F(DialogTest, InitialisationSetsTitleTextsAndHeader) {
  mCmdLine.mWindowRec = u"100 200";
  // With this result the dialog ends by itself, so EndCode needs no click. The backend still
  // answers for texts and positions after the run.
  Run(CHECK_NOT_DUE);
  EXPECT_EQ(EndCode(), END_NOTHING_TO_INSTALL);
  EXPECT_EQ(Text(kDialogWindow), u"Tessik Freshen 5.0.78");
  EXPECT_EQ(mDialog->Header().FirstLine(), u"Sample & Tool");
  // Made from 14.1.234: major and minor version first, the last part as the build.
  EXPECT_EQ(mDialog->Header().SecondLine(), u"Version 14.1 Build 234");
  EXPECT_EQ(Text(CLOSE_BUTTON), u"Not now");
  EXPECT_EQ(Text(CONTINUE_BUTTON), u"Continue");
  EXPECT_TRUE(mBackend->IsBold(LBL_SERVER_VERSION));
  EXPECT_EQ(mBackend->Icon(), IDR_MAINFRAME);
  CRect rect;
  ASSERT_TRUE(mBackend->GetRect(kDialogWindow, rect));
  // The first number of mWindowRec is the left edge, the second the top.
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 200);
}

// A position as given on the command line, and the window corner it must lead to.
struct WindowRecCase {
  std::u16string windowRec;
  int left;
  int top;
};

class DialogWindowRecTest : public DialogTest, public ::testing::WithParamInterface<WindowRecCase> {};

// Positions beyond the screen's 16-bit coordinates are moved to their edge.
TEST_P(DialogWindowRecTest, PositionIsClampedToTheScreensRange) {
  mCmdLine.mWindowRec = GetParam().windowRec;
  Run(CHECK_NOT_DUE);
  EXPECT_EQ(EndCode(), END_NOTHING_TO_INSTALL);
  CRect rect;
  ASSERT_TRUE(mBackend->GetRect(kDialogWindow, rect));
  EXPECT_EQ(rect.left, GetParam().left);
  EXPECT_EQ(rect.top, GetParam().top);
  // The size must survive at the limit too: with the left edge at 32767, the right edge has to lie
  // beyond it.
  EXPECT_GT(rect.Width(), 0);
}

// The first case does not fit into 32 bits, the next two use the ends of the 32-bit range, and the
// last is in range and must come through unchanged. Each coordinate is clamped by itself:
// "-2147483648 40000" gives -32768 and 32767.
INSTANTIATE_TEST_SUITE_P(Hostile, DialogWindowRecTest,
                         ::testing::Values(WindowRecCase{u"99999999999 -99999999999", 32767, -32768},
                                           WindowRecCase{u"2147483647 2147483647", 32767, 32767},
                                           WindowRecCase{u"-2147483648 40000", -32768, 32767},
                                           WindowRecCase{u"-5 7", -5, 7}));

TEST_F(DialogTest, NoUpdateLooksAndEnds) {
  Run(NO_UPDATE);
  EXPECT_EQ(mDialog->DialogStateValue(), NO_UPDATE_NEEDED);
  EXPECT_EQ(Text(LBL_MESSAGE_TEXT), u"You already have the most recent version.");
  EXPECT_EQ(Text(CLOSE_BUTTON), u"Close");
  EXPECT_FALSE(Visible(UPDATE_NOW_BUTTON));
  EXPECT_TRUE(Visible(kDialogWindow));
  // Passes if the key is not taken at all, or if it is taken and the dialog is still open 200 ms
  // later.
  EXPECT_FALSE(mBackend->PressKey(kVkEscape) && Ended());  // Escape never closes
  // Closing by the title bar ends with END_RUN_ABORTED, although the check itself succeeded and
  // found nothing to install.
  EXPECT_TRUE(mBackend->RequestClose());                   // the title bar's close: 1
  EXPECT_EQ(EndCode(), END_RUN_ABORTED);
}

// Each row gives a check result, four command line flags, the end code and the reports to expect.
// No row clicks anything: the run has to end by itself with the window still hidden.
TEST_F(DialogTest, UnattendedRunsEndByThemselvesWithoutShowing) {
  const struct {
    std::int32_t result;
    int silentCheck, silentUpdate, quickCheck, restart;
    int endCode;
    std::vector<std::int32_t> reports;
  } cases[] = {
      {NO_UPDATE, 1, 0, 1, 0, END_NOTHING_TO_INSTALL, {}},
      {UPDATE_AVAILABLE, 1, 0, 1, 0, END_UPDATE_AVAILABLE, {}},
      {UPDATE_AND_UPGRADE_AVAILABLE, 1, 0, 1, 0, END_UPDATE_AND_UPGRADE_AVAILABLE, {}},
      {UPGRADE_AVAILABLE, 1, 0, 1, 0, END_UPGRADE_AVAILABLE, {}},
      {SERVER_NOT_REACHED, 1, 0, 1, 0, END_RUN_ABORTED, {REPORT_SERVER_NOT_REACHED}},
      {NO_INTERNET_CONNECTION, 1, 0, 1, 0, END_RUN_ABORTED, {REPORT_NO_INTERNET_CONNECTION}},
      {REQUEST_NOT_BUILT, 0, 1, 1, 0, END_RUN_ABORTED, {REPORT_REQUEST_NOT_BUILT}},
      {SERVER_ERROR, 1, 0, 1, 0, END_RUN_ABORTED, {REPORT_SERVER_ERROR}},
      {NO_WORKER_AVAILABLE, 0, 1, 0, 0, END_RUN_ABORTED, {REPORT_SERVER_ERROR}},
      {2, 0, 1, 1, 0, END_RUN_ABORTED, {REPORT_UNEXPECTED}},
      // installs at once, the worker step fails
      {UPDATE_AVAILABLE, 0, 1, 1, 0, END_UPDATE_FAILED, {REPORT_UPDATE_STARTED, REPORT_WORKER_FAILED}},
      // success look nobody can see: its Close code
      {NO_UPDATE, 1, 0, 1, 1, END_SELF_UPDATE_CONFIRMED, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << " end " << c.endCode);
    // The framework has already called SetUp for the first row and will call TearDown after the
    // last, so each row first clears the previous environment and then builds its own.
    TearDown();
    SetUp();
    // This and the flags below must follow SetUp, which replaces the service and resets the
    // command line.
    ExpectReports(static_cast<int>(c.reports.size()));
    mCmdLine.mUpdateCheckSilent = c.silentCheck;
    mCmdLine.mUpdateSilent = c.silentUpdate;
    mCmdLine.mQuickCheck = c.quickCheck;
    mCmdLine.mRestartAfterSelfUpdate = c.restart;
    Run(c.result);
    // Run has handled the end of the check. The row that installs at once starts a worker step
    // after it, whose end is handled here.
    PollThreads();
    EXPECT_EQ(EndCode(), c.endCode);
    EXPECT_FALSE(Visible(kDialogWindow));
    auto expected = c.reports;
    // ReportedStatuses returns its values sorted, while the rows list them in the order of events.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReportedStatuses(), expected);
  }
}

TEST_F(DialogTest, IgnoredVersionsInASilentQuickCheck) {
  ProgramInfo info = GetProgramInfo();
  // Both offered versions are ignored, so nothing is left to report. The second part ignores just
  // the upgrade, which leaves the update; the third ignores the update when there is no upgrade.
  SetIgnoreProductVersionUpdate(info, u"14.1.300");
  SetIgnoreProductMajorVersionUpgrade(info, 15);
  mCmdLine.mUpdateCheckSilent = 1;
  mCmdLine.mQuickCheck = 1;
  Run(UPDATE_AND_UPGRADE_AVAILABLE);
  EXPECT_EQ(EndCode(), END_NOTHING_TO_INSTALL);

  // A new store drops the choices saved so far, so that each part starts with none.
  TearDown();
  SetUp();
  SetIgnoreProductMajorVersionUpgrade(GetProgramInfo(), 15);
  mCmdLine.mUpdateCheckSilent = 1;
  mCmdLine.mQuickCheck = 1;
  Run(UPDATE_AND_UPGRADE_AVAILABLE);
  EXPECT_EQ(EndCode(), END_UPDATE_AVAILABLE);

  TearDown();
  SetUp();
  SetIgnoreProductVersionUpdate(GetProgramInfo(), u"14.1.300");
  // Here mQuickCheck stays unset: the ignored version must count in a silent check without it as
  // well.
  mCmdLine.mUpdateCheckSilent = 1;
  Run(UPDATE_AVAILABLE);
  EXPECT_EQ(EndCode(), END_NOTHING_TO_INSTALL);
  EXPECT_TRUE(mLog.Contains("ignore Version 14.1.300"));
}

TEST_F(DialogTest, UpdateOfferInstallsAndFails) {
  // One report for the start of the update and one for its failure.
  ExpectReports(2);
  Run(UPDATE_AVAILABLE);
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_OFFER);
  EXPECT_TRUE(Visible(kDialogWindow));
  EXPECT_EQ(Text(LBL_SERVER_VERSION), u"14.1.300");
  EXPECT_TRUE(Visible(LBL_SERVER_VERSION_TEXT));
  EXPECT_TRUE(Enabled(UPDATE_NOW_BUTTON));
  EXPECT_FALSE(Visible(CHK_DONT_SHOW_AGAIN));

  mUpdater->holdWorker = true;  // the step's end would stop the timer at once
  ASSERT_TRUE(mBackend->Click(UPDATE_NOW_BUTTON));
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_IN_PROGRESS);
  EXPECT_EQ(mBackend->TimerInterval(POLL_TIMER_ID), 100u);
  // Lets the worker step return; PollThreads then has the dialog handle its end, which moves the
  // state from UPDATE_IN_PROGRESS to UPDATE_FAILED.
  mUpdater->holdWorker = false;
  PollThreads();
  EXPECT_EQ(mUpdater->workerRuns, 1);
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_FAILED);
  EXPECT_EQ(Text(LBL_MESSAGE_TEXT), u"Update has failed to complete!");
  EXPECT_EQ(mBackend->ProgressPos(PRG_PROGRESS), 50);  // the worker step's download progress
  EXPECT_EQ(Text(LBL_DOWNLOAD_PROGRESS), u"512 Bytes / 1.00 KB");
  EXPECT_TRUE(Enabled(CLOSE_BUTTON));
  ASSERT_TRUE(mBackend->Click(CLOSE_BUTTON));
  EXPECT_EQ(EndCode(), END_UPDATE_FAILED);
  EXPECT_EQ(ReportedStatuses(), (std::vector<std::int32_t>{REPORT_UPDATE_STARTED, REPORT_WORKER_FAILED}));
}

TEST_F(DialogTest, NotNowAsksAndStoresTheChoice) {
  mCmdLine.mUpdateCheckSilent = 1;
  mCmdLine.mForceUpdate = 1;  // the offer shows although the check is unattended
  // The marker is the user's: a name of this process's own, so that no other test's dialog holds it.
  const std::u16string pid = FromUtf8(std::to_string(getpid()));
  Product(1033, 0, u"Sample & Tool " + pid);
  // The "&" of the program name is doubled in the marker's name, while the process number is taken
  // over as it is.
  const std::u16string marker = u"Sample && Tool " + pid + u" is visible";
  // One report for each of the two attempts to close below, the one answered No included.
  ExpectReports(2);
  // The marker must be absent before the run, or finding it later would not show that this dialog
  // set it.
  EXPECT_FALSE(platform::VisibleMarkerExists(marker));
  Run(UPDATE_AVAILABLE);
  ASSERT_EQ(mDialog->DialogStateValue(), UPDATE_OFFER);
  // A hidden run that reveals itself tells other processes so.
  EXPECT_TRUE(Visible(kDialogWindow));
  EXPECT_TRUE(platform::VisibleMarkerExists(marker));
  EXPECT_TRUE(mLog.Contains("SetEvent \"" + ToUtf8(marker) + "\" succeeded!"));
  EXPECT_TRUE(Visible(CHK_DONT_SHOW_AGAIN));

  // Ticked, cleared and ticked again: the first two clicks show that the buttons follow the box
  // both ways, the third leaves it ticked for the closing below.
  ASSERT_TRUE(mBackend->Click(CHK_DONT_SHOW_AGAIN));
  EXPECT_FALSE(Enabled(UPDATE_NOW_BUTTON));
  EXPECT_EQ(Text(CLOSE_BUTTON), u"Close");
  ASSERT_TRUE(mBackend->Click(CHK_DONT_SHOW_AGAIN));
  EXPECT_TRUE(Enabled(UPDATE_NOW_BUTTON));
  EXPECT_EQ(Text(CLOSE_BUTTON), u"Not now");
  ASSERT_TRUE(mBackend->Click(CHK_DONT_SHOW_AGAIN));

  // The answer has to be queued before the click, as the question comes up while the close request
  // is handled.
  mBackend->QueueMessageBoxAnswer(kIdNo);
  ASSERT_TRUE(mBackend->Click(CLOSE_BUTTON));
  // The click only posts the close request. An empty call on the dialog's thread returns after
  // that request is done, so the checks below see its effect.
  ASSERT_TRUE(mBackend->RunOnUi([] {}));  // the posted close request asked
  EXPECT_FALSE(Ended());
  // The choice is stored although the user answered No and the dialog stays open.
  EXPECT_EQ(GetIgnoreProductVersionUpdate(GetProgramInfo()), u"14.1.300");
  const auto boxes = mBackend->MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Do you really want to end Tessik Freshen?");
  EXPECT_EQ(boxes[0].caption, u"End Tessik Freshen");

  mBackend->QueueMessageBoxAnswer(kIdYes);
  ASSERT_TRUE(mBackend->Click(CLOSE_BUTTON));
  // The end code still tells of the update that was found, even though the user chose to ignore
  // it.
  EXPECT_EQ(EndCode(), END_UPDATE_AVAILABLE);
  EXPECT_EQ(ReportedStatuses(), (std::vector<std::int32_t>{REPORT_UPDATE_IGNORED, REPORT_UPDATE_IGNORED}));
}

TEST_F(DialogTest, UpgradeOfferWaitsForAChoice) {
  Run(UPGRADE_AVAILABLE);
  ASSERT_EQ(mDialog->DialogStateValue(), MAJOR_UPGRADE_OFFER);
  EXPECT_FALSE(Visible(CLOSE_BUTTON));
  EXPECT_TRUE(Visible(CONTINUE_BUTTON));
  EXPECT_FALSE(Enabled(CONTINUE_BUTTON));
  EXPECT_EQ(mBackend->Focus(), radInstallNowMajorUpgradePopup);
  // The first choice has the focus but is not selected, so Continue stays disabled until the user
  // decides.
  EXPECT_EQ(mBackend->GetCheck(radInstallNowMajorUpgradePopup), 0);
  EXPECT_EQ(Text(LBL_SERVER_VERSION), u"Sample && Tool - version 15");
  // A disabled button refuses the click.
  EXPECT_FALSE(mBackend->Click(CONTINUE_BUTTON));

  ASSERT_TRUE(mBackend->Click(radDontShowAgainMajorUpgradePopup));
  EXPECT_TRUE(Enabled(CONTINUE_BUTTON));
  ASSERT_TRUE(mBackend->Click(CONTINUE_BUTTON));
  // Stores the major version 15, not the full version number that the update offer stores.
  EXPECT_EQ(GetIgnoreProductMajorVersionUpgrade(GetProgramInfo()), 15);
  EXPECT_EQ(mDialog->DialogStateValue(), NO_UPDATE_NEEDED);
  ASSERT_TRUE(mBackend->Click(CLOSE_BUTTON));
  // The state has changed to NO_UPDATE_NEEDED, yet the end code keeps the check's result.
  EXPECT_EQ(EndCode(), END_UPGRADE_AVAILABLE);
}

// With an update found as well, putting the upgrade off leads to the update offer, where Close
// takes the place of Continue. The dialog is left open, and TearDown ends it.
TEST_F(DialogTest, UpgradeWithUpdateGoesOnToTheUpdateOffer) {
  Run(UPDATE_AND_UPGRADE_AVAILABLE);
  ASSERT_TRUE(mBackend->Click(radRemindMeLaterMajorUpgradePopup));
  ASSERT_TRUE(mBackend->Click(CONTINUE_BUTTON));
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_OFFER);
  EXPECT_TRUE(Visible(CLOSE_BUTTON));
  EXPECT_FALSE(Visible(CONTINUE_BUTTON));
}

TEST_F(DialogTest, NoticesInGermanAndTheirCloseCodes) {
  Product(1031);
  const struct {
    std::int32_t result;
    std::int32_t state;
    std::u16string message;
    std::int32_t report;
  } cases[] = {
      {SERVER_NOT_REACHED, SERVER_MAINTENANCE,
       u"Server aufgrund von Wartungsarbeiten zeitweise nicht verfügbar.", REPORT_SERVER_NOT_REACHED},
      {NO_INTERNET_CONNECTION, CONNECTION_FAILED,
       u"Es konnte keine Verbindung zum Server aufgebaut werden. Bitte überprüfen Sie ihre "
       u"Internetverbindung.",
       REPORT_NO_INTERNET_CONNECTION},
      {REQUEST_NOT_BUILT, CLIENT_CANNOT_BUILD_REQUEST,
       u"Tessik Freshen hat einen Fehler festgestellt, bitte kontaktieren Sie unseren Kundenservice.",
       REPORT_REQUEST_NOT_BUILT},
      {SERVER_ERROR, SERVER_ERROR_OCCURRED,
       u"Tessik Freshen hat einen Fehler festgestellt, bitte kontaktieren Sie unseren Kundenservice.",
       REPORT_SERVER_ERROR},
      {13, PLEASE_CONTACT_SUPPORT,
       u"Tessik Freshen hat einen Fehler festgestellt, bitte kontaktieren Sie unseren Kundenservice.",
       REPORT_UNEXPECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    TearDown();
    SetUp();
    // SetUp has put the record back to language 1033, so German is set again for each case.
    Product(1031);
    ExpectReports(1);
    Run(c.result);
    EXPECT_EQ(mDialog->DialogStateValue(), c.state);
    EXPECT_EQ(Text(LBL_MESSAGE_TEXT), c.message);
    EXPECT_EQ(Text(CLOSE_BUTTON), u"Schließen");
    EXPECT_TRUE(Enabled(CLOSE_BUTTON));
    // Checked before the click on Close: the report belongs to the notice, not to closing it.
    EXPECT_EQ(ReportedStatuses(), std::vector<std::int32_t>{c.report});
    ASSERT_TRUE(mBackend->Click(CLOSE_BUTTON));
    EXPECT_EQ(EndCode(), END_RUN_ABORTED);
  }
}

TEST_F(DialogTest, WorkerModeRunsTheWorkerStepAtOnce) {
  Run(NEW_WORKER_AVAILABLE);
  // The worker step starts without a click, and its end is handled here. Its failure leads to
  // PLEASE_CONTACT_SUPPORT, whereas a failed update that the user started leads to UPDATE_FAILED.
  PollThreads();
  EXPECT_EQ(mUpdater->workerRuns, 1);
  EXPECT_EQ(mDialog->DialogStateValue(), PLEASE_CONTACT_SUPPORT);
  EXPECT_TRUE(mLog.Contains("Dialog::OnTimer: PLEASE_CONTACT_SUPPORT"));
}

TEST_F(DialogTest, StubBuildLooks) {
  // Language 1041 with the stub flag set: the title is the program's name alone, and the header
  // keeps just the major version.
  Product(1041, 1);
  Run(NO_UPDATE);
  EXPECT_EQ(Text(kDialogWindow), u"Sample & Tool");
  EXPECT_EQ(mDialog->Header().SecondLine(), u"Version 14");
  EXPECT_FALSE(Visible(UPDATE_NOW_BUTTON));
  EXPECT_EQ(Text(LBL_MESSAGE_TEXT), u"現在お使いのバージョンは、最新です。");
}

TEST_F(DialogTest, WrongStateShowsTheErrorNotice) {
  Run(NO_UPDATE);
  // The state is set on the dialog's own thread, where its controls are handled. The unknown value
  // 19 is kept as the state, but the user sees the general error notice and can close it.
  ASSERT_TRUE(mBackend->RunOnUi([this] { mDialog->SetDialogState(19); }));
  EXPECT_EQ(mDialog->DialogStateValue(), 19);
  EXPECT_TRUE(mLog.Contains("Dialog::SetDialogState: Wrong mDialogState! (19)"));
  EXPECT_EQ(Text(LBL_MESSAGE_TEXT), u"Tessik Freshen has encountered an error. Please contact the support.");
  EXPECT_EQ(Text(CLOSE_BUTTON), u"Close");
}

}  // namespace
}  // namespace freshen
