// The built client run as a product runs it, for the demo product "Demo Tool" 1.2.3: an isolated store
// and cache, the loopback service as its update service, the test CA trusting the demo worker's signer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/dialog.h"
#include "info/program_info.h"
#include "info/registry_settings.h"
#include "protocol/status_report.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "support/wait_for.h"
#include "text/convert.h"

namespace freshen::test {

inline constexpr char kQuickCheckPath[] = "/Freshen/TesfrWebservice.asmx/QuickCheck";
inline constexpr char kReportPath[] = "/Freshen/TesfrWebservice.asmx/ReportUpdateStatus";

// The service's answer to a check: the newest build of the installed version (empty: none), the
// offered major upgrade (0: none), the worker's address and an error message (empty: none).
inline std::string QuickCheckResponse(const std::string& maxVersion, int major,
                                      const std::string& workerUrl = "", const std::string& error = "") {
  std::string body = "<QuickCheckResponse>";
  if (!error.empty()) body += "<ErrorMessage>" + error + "</ErrorMessage>";
  if (!workerUrl.empty()) body += "<FreshenWorkerUrl>" + workerUrl + "</FreshenWorkerUrl>";
  body += "<MaxUpdateableProductVersionExistingOnServer>" + maxVersion +
          "</MaxUpdateableProductVersionExistingOnServer>";
  body += "<MajorUpgradeProductVersion>" + std::to_string(major) + "</MajorUpgradeProductVersion>";
  return body + "</QuickCheckResponse>";
}

class ClientFixture : public ::testing::Test {
 protected:
  ClientFixture() {
    mProduct.ProgramName = u"Demo Tool";
    mProduct.ProgramVersion = u"1.2.3";
    IsolatedStore::PutText(platform::Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                           FromUtf8(mService.BaseUrl() + "Freshen/"));
    // Visible-capable runs fetch the banner in the background; the service has none.
    mService.Expect("GET", "/Freshen//Banner/Banner_Demo_Tool_1.bmp", HttpAnswer{.status = 404}, kAnyNumber);
  }

  // Runs the client for the demo product with these options; returns its exit code (-1 when it did not
  // end by itself before the deadline and was killed). mTook holds how long the run took.
  int RunClient(const std::vector<std::string>& options,
                std::chrono::seconds deadline = std::chrono::seconds(90)) {
    std::vector<std::string> argv = {FRESHEN_CLIENT_PATH,        "-ProgramName", "Demo Tool",
                                     "-ProgramVersion",          "1.2.3",        "-InstalledLocation",
                                     mStore.Root() + "/product", "-Language",    "1033"};
    argv.insert(argv.end(), options.begin(), options.end());
    RunOptions run;
    run.deadline = deadline;
    const auto start = std::chrono::steady_clock::now();
    mLast = RunProgram(argv, run);
    mTook = std::chrono::steady_clock::now() - start;
    return mLast.exitCode;
  }

  std::string WorkFolder() const { return mStore.Root() + "/cache/Tessik Software/Tessik Freshen"; }
  std::string ProductFolder() const { return WorkFolder() + "/Demo Tool 1"; }

  // The signed demo worker, served `times` at WorkerUrl(); it writes the arguments it received to
  // arguments.txt beside itself.
  void ServeWorker(int times = 1) {
    mService.ExpectFile("/files/TessikFreshenWorker.exe", ReadFile(FRESHEN_SIGNED_DEMO_WORKER_PATH), times);
  }
  std::string WorkerUrl() const { return mService.BaseUrl() + "files/TessikFreshenWorker.exe"; }

  // Waits for the started worker to write the arguments it received; empty when it never did.
  std::string WorkerArguments() const {
    const std::string file = ProductFolder() + "/arguments.txt";
    WaitFor([&file] { return std::filesystem::exists(file); }, std::chrono::seconds(20));
    return ReadFile(file);
  }

  // The Status of every status report the service received, in arrival order (reports announced
  // with ExpectServiceCall).
  std::vector<std::int32_t> ReportedStatuses() const {
    std::vector<std::int32_t> statuses;
    for (const std::string& document : mService.ServiceDocuments()) {
      const std::size_t at = document.find("<Status>");
      if (document.find("<UpdateStatus>") == std::string::npos || at == std::string::npos) continue;
      const std::size_t begin = at + std::string_view("<Status>").size();
      statuses.push_back(std::stoi(document.substr(begin, document.find('<', begin) - begin)));
    }
    return statuses;
  }

  // Everything the client logged, over all its log files; nothing when the work folder is no real folder.
  std::string Log() const {
    namespace fs = std::filesystem;
    std::string text;
    if (fs::is_symlink(WorkFolder()) || !fs::is_directory(WorkFolder())) return text;
    for (const auto& entry : fs::directory_iterator(WorkFolder()))
      if (entry.path().extension() == ".log") text += ReadFile(entry.path().string());
    return text;
  }

  IsolatedStore mStore;
  TrustTestCa mTrust;
  ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", TestPkiFile("ca.pem")};
  ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", std::string("Tessik Software Test Signer")};
  LoopbackService mService;
  ProgramInfo mProduct;  // the demo product as the client names it
  RunResult mLast;
  std::chrono::steady_clock::duration mTook{};
};

}  // namespace freshen::test
