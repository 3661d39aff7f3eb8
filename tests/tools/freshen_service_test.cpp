// Runs the built reference service in the background and drives it with the client's own check,
// status report and download, and with raw requests the client would never send.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "support/wait_for.h"
#include "text/convert.h"
#include "transfer/download_file.h"
#include "transfer/http_wrapper.h"
#include "tools/running_service.h"

namespace freshen {
namespace {

using namespace std::chrono_literals;
using test::CallHeaders;
using test::Connection;
using test::Form;
using test::kQuickCheckPath;
using test::kReportPath;
using test::RawClientOf;
using test::RunningService;
using test::TempDir;

// The service is expected to replace ${BASE} with its own base address, so the file can be written
// before the port is known. Builds 300 and 1000 tell number order from text order, in which "300"
// would come last. The literal is split after \x9F because the "e" that follows is a hex digit and
// would be read as part of the escape.
constexpr char kCatalogue[] =
    "# The products of the tests\n"
    "worker = ${BASE}TessikFreshenWorker.exe\n"
    "\n"
    "[Sample Tool]\n"
    "build = 13.0.50\n"
    "build = 14.1.300\n"
    "build = 14.1.1000\n"
    "changes-url = ${BASE}changes.html\n"
    "upgrade-info-url = https://www.tessik.example/upgrade\n"
    "\n"
    "[Gr\xC3\xB6\xC3\x9F"
    "e Tool]\n"
    "build = 2.0.1\n"
    "\n"
    "[Broken Tool]\n"
    "build = 9.0.1\n"
    "server-error = Wartung l\xC3\xA4uft\n";

// The service with the catalogue above, a files folder holding the worker and a banner, a report
// database; the client's settings and log isolated, its service address pointed at the service.
class FreshenServiceTest : public ::testing::Test {
 protected:
  // The catalogue and the files must exist before the service starts, since it reads the catalogue
  // on starting. A skip or a failed ASSERT here keeps the test body from running, but TearDown
  // still runs.
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the client trust the test CA";
    test::WriteFile(mDir.Path() + "/catalogue.ini", kCatalogue);
    test::WriteFile(Files() + "/TessikFreshenWorker.exe", kWorker);
    test::WriteFile(Files() + "/Banner/Banner_Sample_Tool_14.bmp", kBanner);
    mService = std::make_unique<RunningService>(std::vector<std::string>{
        "--catalogue", mDir.Path() + "/catalogue.ini", "--files", Files(), "--reports", Reports()});
    // Fatal, because the address written to the settings below and each request of the tests
    // depend on a real port.
    ASSERT_GT(mService->Port(), 0);
    EXPECT_EQ(mService->Output(), "Listening on " + mService->BaseUrl() + "\n");
    // The client reads its service address from this setting, so its own code reaches the local
    // service without a change. It must be written before a test makes its first check.
    test::IsolatedStore::PutText(platform::Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                                 FromUtf8(mService->BaseUrl()));
  }
  // The adopted record outlives the fixture object, so it is dropped here to keep one test's
  // product from reaching the next.
  void TearDown() override { DiscardProgramInfo(); }

  std::string Files() const { return mDir.Path() + "/files"; }
  std::string Reports() const { return mDir.Path() + "/reports.db"; }

  // Makes the given product the one that later checks and reports speak for. The earlier record is
  // discarded first, so a test may call this repeatedly. The ASSERT ends only this helper: after a
  // failure the calling test goes on.
  void Adopt(std::u16string name, std::u16string version, int isStub = 0) {
    ProgramInfo record;
    record.ProgramName = std::move(name);
    record.ProgramVersion = std::move(version);
    record.InstalledLocation = FromUtf8(mStore.Root() + "/product/");
    record.Language = 1033;
    record.IsStubExe = isStub;
    DiscardProgramInfo();
    ASSERT_EQ(AdoptProgramInfo(record), 1);
  }

  std::unique_ptr<httplib::SSLClient> RawClient() const { return RawClientOf(mService->Port()); }

  static constexpr char kWorker[] = "worker program bytes";
  static constexpr char kBanner[] = "BM banner bytes";

  // Members are destroyed in reverse order, so mService, declared last, goes first, while its
  // folder, the log capture, the store and the environment still exist. A member that the service
  // needs belongs above it.
  TempDir mDir;
  test::LogCapture mLog;
  test::IsolatedStore mStore;
  test::TrustTestCa mTrust;
  test::ScopedEnv mNetwork{"FRESHEN_TEST_NETWORK", "online"};
  std::unique_ptr<RunningService> mService;
};

// Runs the client's real check against the service for one product after another, and compares
// both the result code and the fields that the check fills in from the answer.
TEST_F(FreshenServiceTest, QuickCheckAnswersFromTheCatalogue) {
  const std::u16string worker = FromUtf8(mService->BaseUrl() + "TessikFreshenWorker.exe");
  const std::u16string changes = FromUtf8(mService->BaseUrl() + "changes.html");
  const std::u16string upgradeInfo = u"https://www.tessik.example/upgrade";
  // An update stays within the installed major version, an upgrade leaves it: 13.0.9 gets update
  // 13.0.50 and major upgrade 14, while 13.0.50 is the last 13 build and gets the upgrade alone.
  // 14.1.234 must get 14.1.1000, not 14.1.300. Version 14.2 is above 14.1.1000 because its second
  // number decides.
  const struct {
    const char* what;
    std::u16string name;
    std::u16string version;
    std::int32_t code;
    std::u16string maxVersion;  // also the version the update brings
    std::int32_t major;
    std::u16string changesUrl;
    std::u16string upgradeInfoUrl;
  } cases[] = {
      {"update: 1000 is newer than 300", u"Sample Tool", u"14.1.234", UPDATE_AVAILABLE, u"14.1.1000", 0,
       changes, u""},
      {"update and upgrade", u"Sample Tool", u"13.0.9", UPDATE_AND_UPGRADE_AVAILABLE, u"13.0.50", 14, changes,
       upgradeInfo},
      {"upgrade only", u"Sample Tool", u"13.0.50", UPGRADE_AVAILABLE, u"", 14, u"", upgradeInfo},
      {"newest build installed", u"Sample Tool", u"14.1.1000", NO_UPDATE, u"", 0, u"", u""},
      {"newer than the server's", u"Sample Tool", u"14.2", NO_UPDATE, u"", 0, u"", u""},
      {"name sent as ISO 8859-1", u"Gr\u00F6\u00DFe Tool", u"2.0.0", UPDATE_AVAILABLE, u"2.0.1", 0, u"", u""},
      {"names compare exactly", u"sample tool", u"14.1.234", NO_UPDATE, u"", 0, u"", u""},
      {"unknown product", u"Other Tool", u"1.0.0", NO_UPDATE, u"", 0, u"", u""},
      {"server error", u"Broken Tool", u"9.0.0", SERVER_ERROR, u"", 0, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The product must be adopted before the check, which takes name and version from the current
    // record. A new QuickCheck for each case keeps the fields of one answer out of the next.
    Adopt(c.name, c.version);
    CmdLineInfo options;
    // This flag selects the check for updates. Without it the same call answers
    // NEW_WORKER_AVAILABLE, as the worker mode test shows.
    options.mQuickCheck = 1;
    QuickCheck updater;
    updater.mCmdLineInfo = &options;
    EXPECT_EQ(updater.Check().mResultCode, c.code);
    EXPECT_EQ(updater.mMaxUpdateableVersion, c.maxVersion);
    EXPECT_EQ(updater.mNewVersion, c.maxVersion);
    EXPECT_EQ(updater.mMajorUpgradeVersion, c.major);
    EXPECT_EQ(updater.mChangesUrl, c.changesUrl);
    EXPECT_EQ(updater.mUpgradeInfoUrl, c.upgradeInfoUrl);
    // The worker address comes with each answer, even for an unknown product or a server error.
    EXPECT_EQ(updater.mWorkerUrl, worker);
  }
  // The log gathers the lines of all the cases, so it is read once after the loop. The server
  // error reaches it as one byte \xE4 for the letter that the catalogue holds as two UTF-8 bytes.
  const std::string log = mLog.Text();
  EXPECT_NE(log.find("] Wartung l\xE4uft\r\n"), std::string::npos);
  EXPECT_NE(log.find("] ChangesUrl = " + mService->BaseUrl() + "changes.html\r\n"), std::string::npos);
}

// With mQuickCheck left unset the check asks for the worker instead of an update. The address it
// returns is then used as it stands for the download, so the check has to come first.
TEST_F(FreshenServiceTest, WorkerModeNamesTheWorkerAndTheWorkerAndBannerDownload) {
  Adopt(u"Sample Tool", u"14.1.234");
  CmdLineInfo options;
  QuickCheck updater;
  updater.mCmdLineInfo = &options;
  EXPECT_EQ(updater.Check().mResultCode, NEW_WORKER_AVAILABLE);
  EXPECT_EQ(updater.mWorkerUrl, FromUtf8(mService->BaseUrl() + "TessikFreshenWorker.exe"));

  // The banner address as the client builds it: the base ends in "/", so "//Banner" follows.
  const TempDir target;
  // Folder and file name are passed separately, and the folder carries its closing slash.
  const std::u16string folder = FromUtf8(target.Path() + "/");
  ASSERT_TRUE(DownloadFile(folder, updater.mWorkerUrl, u"TessikFreshenWorker.exe", true));
  ASSERT_TRUE(DownloadFile(folder, FromUtf8(mService->BaseUrl() + "/Banner/Banner_Sample_Tool_14.bmp"),
                           u"banner.bmp", true));
  EXPECT_EQ(test::ReadFile(target.Path() + "/TessikFreshenWorker.exe"), kWorker);
  EXPECT_EQ(test::ReadFile(target.Path() + "/banner.bmp"), kBanner);
}

// Sends two reports through the client's own code, then reads the service's database directly to
// see what was stored.
TEST_F(FreshenServiceTest, StatusReportsAreRecorded) {
  Adopt(u"Sample Tool", u"14.1.234");
  // Called as a plain function, not started on a thread, so the reports go out one after the other
  // and the row order is fixed.
  StatusReportThread(
      std::make_unique<StatusReportParameter>(StatusReportParameter{REPORT_UPDATE_STARTED, 0}));
  // The stub flag of a report comes from the adopted record, not from the parameter, so the
  // product is adopted again with isStub 1.
  Adopt(u"Sample Tool", u"14.1.234", 1);
  StatusReportThread(
      std::make_unique<StatusReportParameter>(StatusReportParameter{REPORT_UPGRADE_STUB_STARTED, 7}));

  sqlite3* database = nullptr;
  // Opening read-only creates no file, so a database that the service never made fails here
  // instead of looking like an empty one.
  ASSERT_EQ(sqlite3_open_v2(Reports().c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  // quote() turns a missing UpdateId into the text NULL. Without it the column would come back as
  // a null pointer, which cannot be appended to a string.
  ASSERT_EQ(
      sqlite3_prepare_v2(database,
                         "SELECT Time, RemoteAddress, IsStub, Status, quote(UpdateId) FROM StatusReports "
                         "ORDER BY rowid",
                         -1, &query, nullptr),
      SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(query) == SQLITE_ROW) {
    const std::string time = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    // The time differs on each run, so only its form is checked and the column stays out of the
    // compared row.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << time;
    std::string row;
    for (int column = 1; column < 5; ++column) {
      row += reinterpret_cast<const char*>(sqlite3_column_text(query, column));
      row += column < 4 ? "|" : "";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(query);
  sqlite3_close(database);
  EXPECT_EQ(rows, (std::vector<std::string>{"127.0.0.1|0|-1|NULL", "127.0.0.1|1|8|7"}));
}

// Asks for paths that stay inside the files folder and paths that leave it, by dots, by escapes
// and by links. Leaving gives 403, while a name that is simply not served gives 404.
TEST_F(FreshenServiceTest, ServesOnlyFilesInsideItsFolder) {
  test::WriteFile(mDir.Path() + "/secret.txt", "secret");
  // Two links that look alike from outside: one leads out of the folder and must be refused, the
  // other stays inside and must be served. So the target of a link decides, not the fact that it
  // is a link.
  std::filesystem::create_symlink(mDir.Path() + "/secret.txt", Files() + "/Banner/link.bmp");
  std::filesystem::create_symlink(Files() + "/TessikFreshenWorker.exe", Files() + "/inside.exe");
  // The escaped forms check that %2e, %2f and %5c are decoded before the path is judged, and that
  // a backslash counts as a separator. A folder is not listed but answers 404, as does a file
  // asked for without the /Freshen prefix.
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/Freshen/TessikFreshenWorker.exe", 200},
      {"/Freshen/inside.exe", 200},
      {"/Freshen//Banner/Banner_Sample_Tool_14.bmp", 200},
      {"/Freshen/../secret.txt", 403},
      {"/Freshen/Banner/../../secret.txt", 403},
      {"/Freshen/%2e%2e/secret.txt", 403},
      {"/Freshen/..%2fsecret.txt", 403},
      {"/Freshen/..%5csecret.txt", 403},
      {"/Freshen/Banner/link.bmp", 403},
      {"/Freshen/missing.exe", 404},
      {"/Freshen/Banner", 404},
      {"/TessikFreshenWorker.exe", 404},
  };
  const auto client = RawClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result result = client->Get(c.path);
    // A result without a response must not be dereferenced, so a lost connection ends the test
    // here.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    // Covers more than the file's content: several of the paths contain the word too, so an error
    // body that repeated the path would fail.
    EXPECT_EQ(result->body.find("secret"), std::string::npos);
  }
  EXPECT_EQ(client->Get("/Freshen/inside.exe")->body, kWorker);
  EXPECT_TRUE(
      mService->LogsLine("127.0.0.1 GET /Freshen/Banner/link.bmp 403: the path leaves the files folder\n"));
}

// Each case breaks one rule of a request and expects its own status and message. The message is
// compared twice, in the response body and in the log.
TEST_F(FreshenServiceTest, BadRequestsAreRefusedWith400AndLogged) {
  // Only the status text varies, so the same body serves for the refused report and for the
  // accepted one at the end.
  const auto report = [](const std::string& status) {
    return Form("UpdateStatusXML",
                "<UpdateStatus><Version>5.0.78</Version><MAC /><IsStub>0</IsStub><Status>" + status +
                    "</Status><UpdateId /></UpdateStatus>");
  };
  // The opening text is 51 bytes and each of the 2700 tags adds 3, which makes 8151. That stays
  // under the limit of 8192, so the refusal must come from reading the XML and not from the size.
  std::string nested = "QuickCheckXML=<QuickCheck><Version>5.0.78</Version>";
  for (int i = 0; i < 2700; ++i) nested += "<a>";
  // The "/>" inside the quotes closes nothing, so these are 650 open elements. A depth count that
  // ignored quotes would take each tag for an empty element and see no nesting. At 51 + 6500 bytes
  // the body is within the size limit.
  std::string quoted = "QuickCheckXML=<QuickCheck><Version>5.0.78</Version>";
  for (int i = 0; i < 650; ++i) quoted += "<a x=\"/>\">";
  const std::string form = "application/x-www-form-urlencoded";
  // The null byte case gives its length, 38, because a string built from the bare literal would
  // end at the null: 36 bytes of valid XML, the null and one "<". The bodies of 8193 bytes are one
  // over the limit, and the last case shows that size is judged before content type, with 413 and
  // not 400.
  const struct {
    const char* what;
    const char* path;
    std::string body;
    std::string contentType;
    int status;
    std::string logged;
  } cases[] = {
      {"wrong content type", kQuickCheckPath, Form("QuickCheckXML", "<QuickCheck><Version /></QuickCheck>"),
       "text/plain", 400, "Content-Type must be application/x-www-form-urlencoded"},
      {"missing argument", kQuickCheckPath, Form("UpdateStatusXML", "<QuickCheck><Version /></QuickCheck>"),
       form, 400, "the form has no argument QuickCheckXML"},
      {"not XML", kQuickCheckPath, Form("QuickCheckXML", "<QuickCheck><Version>"), form, 400,
       "QuickCheckXML: not an XML document"},
      {"null byte", kQuickCheckPath,
       Form("QuickCheckXML", std::string("<QuickCheck><Version /></QuickCheck>\0<", 38)), form, 400,
       "QuickCheckXML: not an XML document"},
      {"nested as deep as the size allows", kQuickCheckPath, nested, form, 400,
       "QuickCheckXML: not an XML document"},
      {"nested behind quoted attributes", kQuickCheckPath, quoted, form, 400,
       "QuickCheckXML: not an XML document"},
      {"wrong root", kQuickCheckPath, Form("QuickCheckXML", "<UpdateStatus><Version /></UpdateStatus>"), form,
       400, "QuickCheckXML: the root element is not QuickCheck"},
      {"product without version", kQuickCheckPath,
       Form("QuickCheckXML", "<QuickCheck><Version /><ProgramName>Sample Tool</ProgramName></QuickCheck>"),
       form, 400, "QuickCheckXML: the element ProgramVersionNumber is missing"},
      {"report without status", kReportPath,
       Form("UpdateStatusXML", "<UpdateStatus><Version /><IsStub>0</IsStub><UpdateId /></UpdateStatus>"),
       form, 400, "UpdateStatusXML: the element Status is missing"},
      {"status not a number", kReportPath, report("-1; DROP TABLE StatusReports"), form, 400,
       "UpdateStatusXML: Status is not a number"},
      {"too large", kReportPath, std::string(8193, 'a'), form, 413, "the body is larger than 8192 bytes"},
      {"too large, not a form", kReportPath, std::string(8193, 'a'), "text/plain", 413,
       "the body is larger than 8192 bytes"},
  };
  // One client serves all the cases, so the requests also show that a refusal does not stop the
  // service from answering the next one.
  const auto client = RawClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result result = client->Post(c.path, c.body, c.contentType.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.logged);
    if (!c.logged.empty()) {
      EXPECT_TRUE(
          mService->LogsLine(std::string(c.path) + " " + std::to_string(c.status) + ": " + c.logged + "\n"));
    }
  }
  // The service still answers, and a sound report with a parameter after the media type is taken.
  const httplib::Result good =
      client->Post(kReportPath, report("5"), (form + "; charset=ISO-8859-1").c_str());
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(good->body, test::ServiceStringResult(""));
}

// Runs the program to its end for each case, so none of these settings may leave a service
// running. Exit code 2 stands for a faulty command line, 1 for a file, folder or key that cannot
// be used.
TEST(FreshenServiceStartTest, RefusesUnusableOptionsAndCatalogues) {
  const TempDir dir;
  test::WriteFile(dir.Path() + "/bad.ini",
                  "worker = https://dl.example/w.exe\n[Sample Tool]\nbuild = 14.1\nprice = 3\n");
  test::WriteFile(dir.Path() + "/twice.ini", "[A]\nbuild = 1.0\n[A]\n");
  test::WriteFile(dir.Path() + "/early.ini", "build = 1.0\n");
  test::WriteFile(dir.Path() + "/build.ini", "[A]\nbuild = 1.x\n");
  // Answers cannot carry these: a control character, and a lone UTF-8 lead byte that the client's
  // parser would join with the "&" of the escape after it.
  test::WriteFile(dir.Path() + "/control.ini", "[A]\nbuild = 1.0\nserver-error = a\x05" "b\n");
  test::WriteFile(dir.Path() + "/latin1.ini", "[A]\nserver-error = Gr\xFC\xC2&\n");
  // A matching pair, added where withPki is set, so that the fault under test is the one reported
  // and not a missing certificate.
  const std::vector<std::string> pki = {"--cert", test::TestPkiFile("server.pem"), "--key",
                                        test::TestPkiFile("server.key")};
  // withPki is false in two cases only: the one about the missing certificate, and the last, which
  // brings its own pair of a server certificate and a key that does not belong to it.
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool withPki;
    int exitCode;
    const char* message;
  } cases[] = {
      {"no certificate", {"--port", "0"}, false, 2, "--cert and --key are required"},
      {"unknown option", {"--verbose"}, true, 2, "unknown option --verbose"},
      {"port out of range", {"--port", "70000"}, true, 2, "--port needs a number from 0 to 65535, not 70000"},
      {"value missing", {"--catalogue"}, true, 2, "--catalogue needs a value"},
      {"no workers", {"--workers", "0"}, true, 2, "--workers needs a number from 1 to 4096, not 0"},
      {"timeout not a number",
       {"--request-timeout", "1.5"},
       true,
       2,
       "--request-timeout needs a number from 1 to 3600, not 1.5"},
      {"unknown key", {"--catalogue", dir.Path() + "/bad.ini"}, true, 1, "line 4: unknown key \"price\""},
      {"product twice",
       {"--catalogue", dir.Path() + "/twice.ini"},
       true,
       1,
       "line 3: product \"A\" is listed twice"},
      {"key before a product",
       {"--catalogue", dir.Path() + "/early.ini"},
       true,
       1,
       "line 1: \"build\" belongs"},
      {"build not numbers",
       {"--catalogue", dir.Path() + "/build.ini"},
       true,
       1,
       "line 2: build must be numbers separated by dots, not \"1.x\""},
      {"control character",
       {"--catalogue", dir.Path() + "/control.ini"},
       true,
       1,
       "line 3: the line holds a control character"},
      {"not UTF-8", {"--catalogue", dir.Path() + "/latin1.ini"}, true, 1, "line 2: the line is not UTF-8 text"},
      {"no catalogue file", {"--catalogue", dir.Path() + "/none.ini"}, true, 1, "cannot read the catalogue"},
      {"no files folder", {"--files", dir.Path() + "/none"}, true, 1, "is not a folder"},
      {"unusable key",
       {"--cert", test::TestPkiFile("server.pem"), "--key", test::TestPkiFile("signer.key")},
       false,
       1,
       "cannot use the certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {FRESHEN_SERVICE_PATH};
    if (c.withPki) argv.insert(argv.end(), pki.begin(), pki.end());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::RunResult result = test::RunProgram(argv);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Only a part of the message is looked for, since some messages also hold the path of the
    // temporary folder.
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Offers 64 MiB in pieces of 64 KiB to a service that takes 8192 bytes, and measures how much can
// be sent before the connection breaks.
TEST(FreshenServiceLimitsTest, OversizeBodiesAreCutOffAsTheyArrive) {
  constexpr std::size_t kOffered = 64 << 20;
  constexpr std::size_t kPiece = 64 << 10;
  // The size line of a chunk is hexadecimal: 10000 is 65536, the same as kPiece. Both must change
  // together, or the chunks become malformed and the test no longer checks the size.
  const std::string chunk = "10000\r\n" + std::string(kPiece, 'a') + "\r\n";
  const std::string plain(kPiece, 'a');
  // The pieces are held by reference, so chunk and plain must outlive the table. The last case
  // goes to a path that takes no calls: its answer is 404, yet the body must be cut off just the
  // same.
  const struct {
    const char* what;
    std::string headers;
    const std::string& piece;
    std::string logged;
  } cases[] = {
      {"chunked call", CallHeaders("POST", kQuickCheckPath, "Transfer-Encoding: chunked"), chunk,
       std::string(kQuickCheckPath) + " 413: the body is larger than 8192 bytes\n"},
      {"declared length", CallHeaders("POST", kReportPath, "Content-Length: " + std::to_string(kOffered)),
       plain, std::string(kReportPath) + " 413: the body is larger than 8192 bytes\n"},
      {"chunked, elsewhere", CallHeaders("PUT", "/Freshen/upload", "Transfer-Encoding: chunked"), chunk,
       "PUT /Freshen/upload 404\n"},
  };
  const RunningService service(std::vector<std::string>{});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a connection of its own, because the service is expected to close it.
    Connection peer(service.Port());
    ASSERT_TRUE(peer.StartTls());
    ASSERT_TRUE(peer.Send(c.headers));
    // Counts whole pieces that were sent, without the chunk framing. The loop ends at the first
    // failed send, and the bound of a quarter, 16 MiB, leaves ample room for what the system
    // buffers.
    std::size_t sent = 0;
    while (sent < kOffered && peer.Send(c.piece)) sent += kPiece;
    // What socket buffers hold is all that gets through before the service closes.
    EXPECT_LT(sent, kOffered / 4);
    EXPECT_TRUE(service.LogsLine(c.logged));
  }
}

// On a connection of its own, sends `prefix` at once and then `bytes` one at a time, `pause` apart,
// until they are all sent, the service drops it, or it is told to stop.
class Trickler {
 public:
  // The thread starts in the initializer and uses this object, so the object must stay at its
  // address until the thread is joined. Prefix and bytes are moved into the thread, which needs
  // nothing of the caller's.
  Trickler(int port, std::string prefix, std::string bytes, std::chrono::milliseconds pause)
      : mThread([this, port, prefix = std::move(prefix), bytes = std::move(bytes), pause] {
          Connection peer(port);
          // A connection that cannot be set up counts as dropped too, so a test that expects room
          // for the client sees this as a failure.
          if (!peer.StartTls() || !peer.Send(prefix)) {
            mDropped = true;
            return;
          }
          for (std::size_t i = 0; i < bytes.size() && !mStop; ++i) {
            // A closed connection shows only when a send fails, so Dropped() can turn true some
            // time after the service has closed it. Running out of bytes or being stopped leaves
            // it false.
            if (!peer.Send(bytes.substr(i, 1))) {
              mDropped = true;
              return;
            }
            // Waits in steps of 10 ms, so that Join() need not sit out a whole pause, which is 2 s
            // in one of the tests.
            for (const auto until = std::chrono::steady_clock::now() + pause;
                 !mStop && std::chrono::steady_clock::now() < until;)
              std::this_thread::sleep_for(10ms);
          }
        }) {}
  ~Trickler() { Join(); }
  Trickler(const Trickler&) = delete;
  Trickler& operator=(const Trickler&) = delete;

  bool Dropped() const { return mDropped; }
  // Asks the thread to stop and waits for it. The joinable() test lets it be called by hand and
  // again by the destructor.
  void Join() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }

 private:
  std::atomic<bool> mStop = false;
  std::atomic<bool> mDropped = false;
  // Declared last, so that both flags are initialized before the thread that uses them starts.
  std::thread mThread;
};

// A check that the service answers at once.
httplib::Result CheckOn(int port) {
  // Uses a new connection, so the service must accept and serve it beside the slow ones. The body
  // names no product, only a version, which is enough for an answer of 200.
  return RawClientOf(port)->Post(kQuickCheckPath,
                                 Form("QuickCheckXML", "<QuickCheck><Version>5.0.78</Version></QuickCheck>"),
                                 "application/x-www-form-urlencoded");
}

// A call whose body would take minutes at a byte per 100 ms.
const std::string kSlowCallHeaders = CallHeaders("POST", kQuickCheckPath, "Content-Length: 4000");
// As long as the Content-Length above says and under the limit of 8192, so the call is never
// refused for its size. At 100 ms a byte it lasts 400 s, far beyond the deadlines and waits of the
// tests.
const std::string kSlowCallBody(4000, 'a');

TEST(FreshenServiceLimitsTest, SlowClientsLeaveRoomForAValidCheck) {
  // Deadlines far away: what lets the check through is room, not slow clients given up.
  const RunningService service({"--handshake-timeout", "300", "--request-timeout", "300"});
  // These connections are opened but never start TLS, so they stay in the stage before any
  // request.
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<Connection>(service.Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  std::vector<std::unique_ptr<Trickler>> tricklers;
  for (int i = 0; i < 16; ++i)
    tricklers.push_back(std::make_unique<Trickler>(service.Port(), kSlowCallHeaders, kSlowCallBody, 2s));

  // Made while 64 idle and 16 trickling connections are open. The tricklers are looked at
  // afterwards, to show that none was given up to make room.
  const httplib::Result result = CheckOn(service.Port());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  for (const auto& trickler : tricklers) EXPECT_FALSE(trickler->Dropped());
}

// Here the deadlines are short, 1 s for the handshake and 2 s for a request, and there are fewer
// workers than slow clients, so the check depends on the deadlines being kept.
TEST(FreshenServiceLimitsTest, DeadlinesEndIdleAndTricklingClients) {
  const RunningService service({"--workers", "4", "--handshake-timeout", "1", "--request-timeout", "2"});
  std::vector<std::unique_ptr<Connection>> idle;
  std::vector<std::unique_ptr<Trickler>> tricklers;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<Connection>(service.Port()));
    ASSERT_TRUE(idle.back()->Connected());
    // The headers a byte at a time; and the headers at once, then the body a byte at a time.
    tricklers.push_back(
        std::make_unique<Trickler>(service.Port(), "", kSlowCallHeaders + kSlowCallBody, 100ms));
    // A byte arrives every 100 ms, so a limit on silence alone would never end these clients. Only
    // a limit on the request as a whole does.
    tricklers.push_back(std::make_unique<Trickler>(service.Port(), kSlowCallHeaders, kSlowCallBody, 100ms));
  }
  // Twelve slow clients on four workers, and still the check gets through.
  const httplib::Result result = CheckOn(service.Port());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // The idle connections never began the handshake, so it is the handshake deadline that ends
  // them.
  for (const auto& connection : idle) EXPECT_TRUE(connection->EndedByService());
  for (const auto& trickler : tricklers)
    EXPECT_TRUE(test::WaitFor([&trickler] { return trickler->Dropped(); }, 60s));
}

}  // namespace
}  // namespace freshen
