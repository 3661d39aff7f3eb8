// The built client run as a product runs it, against the loopback service: exit codes, stored values,
// requests, log lines, and the signed demo worker it fetches and starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/client_fixture.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "text/convert.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

using platform::Hive;
using test::QuickCheckResponse;
namespace fs = std::filesystem;

// Each test gets a fresh fixture, so no stored value, log file or announced answer carries over
// between tests. Within one test all of these persist from run to run, which several tests rely
// on.
class ClientRunTest : public test::ClientFixture {
 protected:
  // Turns a stored value into text for comparison. A missing value becomes "<absent>", so absence
  // can be compared like any other result. A four-byte DWORD is shown by its first byte alone, so
  // the bytes 1, 0, 0, 0 give "1"; other data is read as UTF-16LE text.
  std::u16string Stored(Hive hive, const std::u16string& key, std::u16string_view name) {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (!test::IsolatedStore::Get(hive, key, name, type, data)) return u"<absent>";
    if (type == platform::kRegDword && data.size() == 4) return FromUtf8(std::to_string(data[0]));
    return FromUtf16LeBytes(data);
  }
};

// The four cases share one store. The case that finds nothing has to come first, while no earlier
// run has written UpdateResult, because it expects the value to be absent.
TEST_F(ClientRunTest, SilentQuickChecksReportWhatTheyFound) {
  const struct {
    std::string max;
    int major;
    int exitCode;
  } cases[] = {{"", 0, END_NOTHING_TO_INSTALL},
               {"1.2.9", 0, END_UPDATE_AVAILABLE},
               {"", 2, END_UPGRADE_AVAILABLE},
               {"1.2.9", 2, END_UPDATE_AND_UPGRADE_AVAILABLE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse(c.max, c.major));
    EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"}), c.exitCode)
        << mLast.err;
    const std::u16string stored = Stored(Hive::CurrentUser, VersionSettingsKey(mProduct), u"UpdateResult");
    // The exit code is tested as bits: a newer build sets the END_UPDATE_AVAILABLE bit, alone or
    // together with an upgrade, and "1" is expected for both. An upgrade alone stores "0".
    EXPECT_EQ(stored, c.exitCode & END_UPDATE_AVAILABLE        ? u"1"
                      : c.exitCode == END_UPGRADE_AVAILABLE ? u"0"
                                                            : u"<absent>");
  }
  // Log() joins the log files of all four runs. Code 6 belongs to the last case, where both an
  // update and an upgrade are offered.
  EXPECT_NE(Log().find("ExitCode 6"), std::string::npos);
}

// The answer offers both a build and an upgrade, as in the last case above, so the different exit
// code comes from the two ignore settings. Both are needed: with one missing, the other offer
// would still be reported.
TEST_F(ClientRunTest, IgnoredVersionsAreNotReported) {
  SetIgnoreProductVersionUpdate(mProduct, u"1.2.9");
  SetIgnoreProductMajorVersionUpgrade(mProduct, 2);
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("1.2.9", 2));
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent"}), END_NOTHING_TO_INSTALL);
}

TEST_F(ClientRunTest, CheckNotDueSendsNothing) {
  SetLastUpdateCheckNow(mProduct);
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-UpdateIntervalInHours", "24"}),
            END_NOTHING_TO_INSTALL);
  EXPECT_NE(Log().find("UpdateCheck not necessary because it is only 0 hours since last Update."),
            std::string::npos)
      << Log();
  // The banner may still be fetched in the background, so the list of requests need not be empty.
  // Service calls are POST requests, and any of them would fail this check.
  for (const auto& request : mService.Requests()) EXPECT_EQ(request.method, "GET") << request.path;
}

TEST_F(ClientRunTest, FailuresEndWithOneAndTheirStoredTexts) {
  // Server error: the answer's ErrorMessage.
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML",
                             QuickCheckResponse("", 0, "", "maintenance"));
  mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"}), END_RUN_ABORTED);
  EXPECT_EQ(Stored(Hive::CurrentUser, ProductSettingsKey(mProduct), u"UpdateResultString"),
            u"Tessik Freshen has encountered an error. Please contact the support.");

  // Server unreachable while online: the check time is recorded.
  test::IsolatedStore::PutText(Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                               u"https://localhost:1/Freshen/");
  // The new DebugUrl_v2 replaces the fixture's address, so this run no longer reaches mService.
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"}), END_RUN_ABORTED)
      << Log();
  EXPECT_EQ(Stored(Hive::CurrentUser, ProductSettingsKey(mProduct), u"UpdateResultString"),
            u"Server is temporarily unavailable during maintenance.");
  EXPECT_NE(Stored(Hive::LocalMachine, VersionSettingsKey(mProduct), u"LastUpdateCheck"), u"<absent>");

  // Offline: nothing recorded, so the next run checks again.
  ProgramInfo other = mProduct;
  // The run above left a LastUpdateCheck for 1.2.3, so only another version can show that nothing
  // was recorded. RunClient already passes 1.2.3; the second -ProgramVersion comes after it and is
  // meant to win.
  other.ProgramVersion = u"1.2.4";
  // The address still points to port 1, so the connection text expected below must come from this
  // setting and not from the server address.
  test::ScopedEnv offline("FRESHEN_TEST_NETWORK", std::string("offline"));
  EXPECT_EQ(
      RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg", "-ProgramVersion", "1.2.4"}),
      END_RUN_ABORTED);
  EXPECT_EQ(Stored(Hive::CurrentUser, ProductSettingsKey(other), u"UpdateResultString"),
            u"Connection to server failed. Please check your internet connection.");
  EXPECT_EQ(Stored(Hive::LocalMachine, VersionSettingsKey(other), u"LastUpdateCheck"), u"<absent>");
}

TEST_F(ClientRunTest, WorkerModeFetchesChecksAndStartsTheWorker) {
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("", 0, WorkerUrl()));
  ServeWorker();
  EXPECT_EQ(RunClient({"-UpdateSilent", "-ForceVersion", "2.0.1"}), 0) << mLast.err;
  const std::string arguments = WorkerArguments();
  EXPECT_NE(arguments.find("UpdateSilent\n"), std::string::npos) << arguments;
  // The worker writes one argument per line, so this also shows that "Demo Tool" arrived as a
  // single argument despite its space.
  EXPECT_NE(arguments.find("-ProgramName\nDemo Tool\n"), std::string::npos) << arguments;
  // RunClient passes the folder without a final slash; the client adds it before handing it on.
  EXPECT_NE(arguments.find("-InstalledLocation\n" + mStore.Root() + "/product/\n"), std::string::npos)
      << arguments;
  EXPECT_NE(arguments.find("-ForceVersion\n2.0.1\n"), std::string::npos) << arguments;
  EXPECT_NE(Log().find("CreateProcess successful"), std::string::npos);
  EXPECT_EQ(Log().find("ExitCode"), std::string::npos);  // the worker step ended the process

  // Next run: no address in the answer, the worker on disk is started again; waiting passes its code.
  fs::remove(ProductFolder() + "/arguments.txt");
  // The worker is not served a second time, so this run depends on the copy the first run left in
  // the product folder. Since arguments.txt was removed, finding it again proves a new start.
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("", 0));
  test::ScopedEnv exitCode("FRESHEN_DEMO_WORKER_EXIT_CODE", std::string("7"));
  EXPECT_EQ(RunClient({"-UpdateSilent", "-WriteCheckResultToReg"}), 7);
  EXPECT_FALSE(WorkerArguments().empty());
}

TEST_F(ClientRunTest, WorkerMinusOneMeansAnotherInstance) {
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("", 0, WorkerUrl()));
  ServeWorker();
  test::ScopedEnv exitCode("FRESHEN_DEMO_WORKER_EXIT_CODE", std::string("-1"));
  // A process exit status keeps just the low eight bits, so the worker's -1 arrives as 255. The
  // added -Language 1041 follows the default 1033 and selects the Japanese text checked below.
  EXPECT_EQ(RunClient({"-UpdateSilent", "-WriteCheckResultToReg", "-Language", "1041"}), 255) << Log();
  ProgramInfo japanese = mProduct;
  EXPECT_EQ(Stored(Hive::CurrentUser, ProductSettingsKey(japanese), u"UpdateResultString"),
            u"別の自動更新プログラムが実行中です。");
}

TEST_F(ClientRunTest, TamperedOrMissingWorkerIsNeverStarted) {
  std::string tampered = test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH);
  // One flipped bit in the middle keeps the file's size, so the refusal cannot come from a wrong
  // length.
  tampered[tampered.size() / 2] ^= 0x01;
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("", 0, WorkerUrl()));
  mService.ExpectFile("/files/TessikFreshenWorker.exe", tampered);
  mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  EXPECT_EQ(RunClient({"-UpdateSilent"}), END_RUN_ABORTED);
  EXPECT_NE(Log().find("may not be started"), std::string::npos);
  EXPECT_FALSE(fs::exists(ProductFolder() + "/arguments.txt"));

  // No address and no worker on disk: nothing can be started.
  fs::remove(ProductFolder() + "/TessikFreshenWorker.exe");
  // Both sources of a worker must be gone: the answer names no address, and the file is removed in
  // case the refused download left one.
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("", 0));
  EXPECT_EQ(RunClient({"-UpdateCheckSilent"}), END_RUN_ABORTED);
  EXPECT_NE(Log().find("No Freshenr available."), std::string::npos);
}

TEST_F(ClientRunTest, SilentInstallOfAnOfferedUpdate) {
  // Both runs below ask the service, hence two answers, while the worker is served once because
  // only the second run should fetch it.
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML",
                             QuickCheckResponse("1.2.9", 0, WorkerUrl()), 2);
  mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  ServeWorker();
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateSilent", "-HideUpdateCheckResult"}),
            END_UPDATE_AVAILABLE);  // hidden: reported, not installed
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateSilent", "-FileList", "a.bin;b.bin"}), 0) << Log();
  const std::string arguments = WorkerArguments();
  // The client ends the list with a semicolon, so "a.bin;b.bin" reaches the worker as
  // "a.bin;b.bin;".
  EXPECT_NE(arguments.find("-FileList\na.bin;b.bin;\n"), std::string::npos) << arguments;
}

TEST_F(ClientRunTest, RestartAfterSelfUpdateConfirmsTheUpdate) {
  // The answer offers nothing, which would normally end with END_NOTHING_TO_INSTALL; the restart
  // option turns that same result into a confirmation.
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("", 0));
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-RestartAfterSelfUpdate"}),
            END_SELF_UPDATE_CONFIRMED);
  EXPECT_NE(Log().find("Update successful!"), std::string::npos);
}

}  // namespace
}  // namespace freshen
