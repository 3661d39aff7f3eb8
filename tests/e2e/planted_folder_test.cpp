// The built client run in worker mode while one of its folders is a planted link or open to other
// users: it places no file there, starts nothing from there, and logs the refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/client_fixture.h"
#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "text/convert.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;

class PlantedFolderTest : public test::ClientFixture {
 protected:
  PlantedFolderTest() {
    mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  }

  // One worker-mode run whose answer names the worker's address; returns the client's exit code.
  int RunWorkerMode() {
    mService.ExpectServiceCall(
        test::kQuickCheckPath, "QuickCheckXML",
        "<QuickCheckResponse><FreshenWorkerUrl>" + mService.BaseUrl() +
            "files/TessikFreshenWorker.exe</FreshenWorkerUrl>"
            "<MaxUpdateableProductVersionExistingOnServer></MaxUpdateableProductVersionExistingOnServer>"
            "<MajorUpgradeProductVersion>0</MajorUpgradeProductVersion></QuickCheckResponse>");
    // The old client fetched the worker and started it from the planted folder; this one must not.
    mService.ExpectFile("/files/TessikFreshenWorker.exe", test::ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH),
                        test::kAnyNumber);
    return RunClient({"-UpdateSilent"});
  }

  const std::string mElsewhere = mStore.Root() + "/elsewhere";
};

TEST_F(PlantedFolderTest, LinkedWorkOrProductFolderReceivesNothing) {
  ASSERT_EQ(mkdir(mElsewhere.c_str(), 0700), 0);
  for (const std::string& planted : {WorkFolder(), ProductFolder()}) {
    SCOPED_TRACE(planted);
    fs::remove_all(mStore.Root() + "/cache");
    fs::create_directories(fs::path(planted).parent_path());
    ASSERT_EQ(symlink(mElsewhere.c_str(), planted.c_str()), 0);

    EXPECT_EQ(RunWorkerMode(), END_RUN_ABORTED) << mLast.err;
    EXPECT_EQ(test::FolderEntries(mElsewhere), std::vector<std::string>())
        << "no log, no worker, nothing the worker wrote";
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

  EXPECT_EQ(RunWorkerMode(), END_RUN_ABORTED) << mLast.err;
  EXPECT_EQ(test::FolderEntries(ProductFolder()), std::vector<std::string>());
  EXPECT_NE(Log().find("] can not create directory " + ProductFolder() + " because: \"" + ProductFolder() +
                       " may be written by other users\"\r\n"),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace freshen
