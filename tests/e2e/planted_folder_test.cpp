// The built client run in worker mode while one of its folders is a planted link or open to other
// users: it places no file there, starts nothing from there, and logs the refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "text/convert.h"

namespace freshen {
namespace {

using platform::Hive;
namespace fs = std::filesystem;

constexpr char kQuickCheckPath[] = "/Freshen/TesfrWebservice.asmx/QuickCheck";
constexpr char kReportPath[] = "/Freshen/TesfrWebservice.asmx/ReportUpdateStatus";

// The names of the files in a folder, a link's own name included.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

class PlantedFolderTest : public ::testing::Test {
 protected:
  PlantedFolderTest() {
    test::IsolatedStore::PutText(Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                                 FromUtf8(mService.BaseUrl() + "Freshen/"));
    mService.Expect("GET", "/Freshen//Banner/Banner_Demo_Tool_1.bmp", test::HttpAnswer{.status = 404},
                    test::kAnyNumber);
    mService.ExpectServiceCall(kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  }

  // One worker-mode run whose answer names the worker's address; returns the client's exit code.
  int RunWorkerMode() {
    mService.ExpectServiceCall(
        kQuickCheckPath, "QuickCheckXML",
        "<QuickCheckResponse><FreshenWorkerUrl>" + mService.BaseUrl() +
            "files/TessikFreshenWorker.exe</FreshenWorkerUrl>"
            "<MaxUpdateableProductVersionExistingOnServer></MaxUpdateableProductVersionExistingOnServer>"
            "<MajorUpgradeProductVersion>0</MajorUpgradeProductVersion></QuickCheckResponse>");
    // The old client fetched the worker and started it from the planted folder; this one must not.
    mService.ExpectFile("/files/TessikFreshenWorker.exe", test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH),
                        test::kAnyNumber);
    test::RunOptions run;
    run.deadline = std::chrono::seconds(90);
    mLast = test::RunProgram(
        {FRESHEN_CLIENT_PATH, "-ProgramName", "Demo Tool", "-ProgramVersion", "1.2.3", "-InstalledLocation",
         mStore.Root() + "/product", "-Language", "1033", "-UpdateSilent"},
        run);
    return mLast.exitCode;
  }

  // Everything logged in the work folder's log files, when the work folder is a real one.
  std::string Log() const {
    std::string text;
    if (fs::is_symlink(WorkFolder()) || !fs::is_directory(WorkFolder())) return text;
    for (const auto& entry : fs::directory_iterator(WorkFolder()))
      if (entry.path().extension() == ".log") text += test::ReadFile(entry.path().string());
    return text;
  }

  std::string WorkFolder() const { return mStore.Root() + "/cache/Tessik Software/Tessik Freshen"; }
  std::string ProductFolder() const { return WorkFolder() + "/Demo Tool 1"; }

  test::IsolatedStore mStore;
  test::TrustTestCa mTrust;
  test::ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", test::TestPkiFile("ca.pem")};
  test::ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", std::string("Tessik Software Test Signer")};
  test::LoopbackService mService;
  test::RunResult mLast;
  const std::string mElsewhere = mStore.Root() + "/elsewhere";
};

TEST_F(PlantedFolderTest, LinkedWorkOrProductFolderReceivesNothing) {
  ASSERT_EQ(mkdir(mElsewhere.c_str(), 0700), 0);
  for (const std::string& planted : {WorkFolder(), ProductFolder()}) {
    SCOPED_TRACE(planted);
    fs::remove_all(mStore.Root() + "/cache");
    fs::create_directories(fs::path(planted).parent_path());
    ASSERT_EQ(symlink(mElsewhere.c_str(), planted.c_str()), 0);

    EXPECT_EQ(RunWorkerMode(), 1) << mLast.err;
    EXPECT_EQ(Names(mElsewhere), std::vector<std::string>()) << "no log, no worker, nothing the worker wrote";
    if (planted == ProductFolder()) {
      EXPECT_NE(Log().find("] can not create directory " + planted + " because: \"" + planted +
                           " is a symbolic link\"\r\n"),
                std::string::npos)
          << Log();
    }
  }
}

TEST_F(PlantedFolderTest, ProductFolderOpenToOthersReceivesNothing) {
  fs::create_directories(ProductFolder());
  ASSERT_EQ(chmod(ProductFolder().c_str(), 0777), 0);

  EXPECT_EQ(RunWorkerMode(), 1) << mLast.err;
  EXPECT_EQ(Names(ProductFolder()), std::vector<std::string>());
  EXPECT_NE(Log().find("] can not create directory " + ProductFolder() + " because: \"" + ProductFolder() +
                       " may be written by other users\"\r\n"),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace freshen
