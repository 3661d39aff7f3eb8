// The download through the URL service against the fixture services: the file and its progress, and
// every way a download fails leaving nothing behind (an older file under the name stays as it was).
#include "platform/download.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "win32/fixture_service.h"
#include "win32/wide_string.h"

namespace freshen {
namespace {

using test::FixtureService;
using test::ScopedEnv;

class ProgressRecord : public DownloadCallback {
 public:
  void OnProgress(std::uint64_t received, std::uint64_t total) override {
    mSeen.push_back({received, total});
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> mSeen;
};

class DownloadTest : public ::testing::Test {
 protected:
  // Downloads into the target; no copy stays in the Internet cache either way.
  std::int32_t Download(const std::u16string& url, std::uint64_t maxBytes,
                        DownloadCallback* progress = nullptr) {
    const std::int32_t result = platform::DownloadToFile(url, FromUtf8(mTarget), progress, maxBytes);
    DWORD size = 0;
    EXPECT_FALSE(GetUrlCacheEntryInfoW(platform::Wide(url).c_str(), nullptr, &size) ||
                 GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        << "a copy stays in the Internet cache";
    return result;
  }

  FixtureService mService;
  test::TempDir mRoot;
  const std::string mFolder = mRoot.Path() + "\\cache\\";
  const std::string mTarget = mFolder + "Worker.bin";

  void SetUp() override { test::WriteFile(mTarget, "older file"); }
};

TEST_F(DownloadTest, FileArrivesWholeWithItsProgressAndReplacesTheOlderOne) {
  const std::string target = FixtureService::Unique("/file/300000");
  ProgressRecord progress;
  ASSERT_EQ(Download(mService.Url("trusted", target), 300000, &progress), 0);
  EXPECT_EQ(test::ReadFile(mTarget), test::Filler(300000));
  EXPECT_EQ(test::FolderEntries(mFolder), std::vector<std::string>{"Worker.bin"});

  ASSERT_FALSE(progress.mSeen.empty());
  EXPECT_TRUE(std::is_sorted(progress.mSeen.begin(), progress.mSeen.end()));
  EXPECT_EQ(progress.mSeen.back(), std::make_pair(std::uint64_t{300000}, std::uint64_t{300000}));

  // Past every cache on the way.
  const auto seen = mService.WaitForRequest(target);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "GET");
  EXPECT_EQ(seen->Header("Cache-Control"), "no-cache");
  EXPECT_EQ(seen->Header("Pragma"), "no-cache");
}

TEST_F(DownloadTest, FileAtTheLimitAndOneRedirectedOnItsOwnServerArrive) {
  for (const char* path : {"/file/5000", "/file/chunked-5000", "/redirect/same-server"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(Download(mService.Url("trusted", FixtureService::Unique(path)), 5000), 0);
    EXPECT_EQ(test::ReadFile(mTarget), test::Filler(5000));
    EXPECT_EQ(test::FolderEntries(mFolder), std::vector<std::string>{"Worker.bin"});
  }
}

// Each failure has its code, ends within its bound, and leaves the older file alone and no temporary
// file behind. Wine's URL service reports success with an empty file for a 404 (Windows: 0x800C0005):
// the answer's status, which both give the download, decides.
TEST_F(DownloadTest, FailedDownloadHasItsCodeAndLeavesNothingBehind) {
  ScopedEnv rate("FRESHEN_TEST_DOWNLOAD_MIN_RATE", std::string("1000"));
  ScopedEnv window("FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", std::string("2"));
  ScopedEnv silence("FRESHEN_TEST_HTTP_TIMEOUT_SECONDS", std::string("5"));
  const struct {
    const char* service;
    const char* path;
    std::uint64_t maxBytes;
    std::int32_t code;
    std::int32_t orUnderWine = 0;  // a code that Wine may give in its place
  } cases[] = {
      {"trusted", "/file/missing", 100000, platform::kDownloadNotFound},
      {"trusted", "/file/gone", 100000, platform::kDownloadNotFound},
      {"trusted", "/file/private", 100000, platform::kDownloadAuthenticationRequired},
      {"trusted", "/file/broken", 100000, platform::kDownloadFailure},
      // Announcing 100000 bytes, sending 5000, then closing or resetting the connection. Under load Wine
      // can take longer than the rate window to report the reset: the rate watchdog then ends it first.
      {"trusted", "/file/cut", 200000, platform::kDownloadFailure},
      {"trusted", "/file/reset", 200000, platform::kDownloadFailure, platform::kDownloadTimeout},
      // Larger than allowed: announced, or found while arriving.
      {"trusted", "/file/5000", 4999, platform::kDownloadTooLarge},
      {"trusted", "/file/chunked-5000", 4999, platform::kDownloadTooLarge},
      {"trusted", "/file/endless", 65536, platform::kDownloadTooLarge},
      // Below the minimum rate over the window (40 bytes a second), or no answer for the stall time.
      {"trusted", "/file/trickle", 100000, platform::kDownloadTimeout},
      {"trusted", "/file/stall", 100000, platform::kDownloadTimeout},
      {"trusted", "/redirect/plain", 100000, platform::kDownloadRedirectFailed},
      {"trusted", "/redirect/other-host", 100000, platform::kDownloadRedirectFailed},
      {"trusted", "/redirect/loop", 100000, platform::kDownloadRedirectFailed},
      // Windows reports 0x800C000E for the untrusted certificate, Wine 8 0x800C0019.
      {"untrusted", "/file/5000", 100000, platform::kDownloadSecurityProblem},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SCOPED_TRACE(c.service);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = Download(mService.Url(c.service, FixtureService::Unique(c.path)), c.maxBytes);
    if (c.orUnderWine == 0 || !test::RunsUnderWine() || result != c.orUnderWine) {
      EXPECT_EQ(result, c.code);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // a hang guard
    EXPECT_EQ(test::ReadFile(mTarget), "older file");
    EXPECT_EQ(test::FolderEntries(mFolder), std::vector<std::string>{"Worker.bin"});
  }
  // Where the refused redirects point, nothing was asked for; nor of the untrusted server. Wine's URL
  // service does not tell its receiver of a redirect (Windows does, before following it): the
  // download learns of it only from the new address once connected, and the plain server is asked.
  for (const auto& request : mService.Requests()) {
    if (!test::RunsUnderWine()) {
      EXPECT_NE(request.service, "plain") << request.target;
    }
    EXPECT_NE(request.service, "untrusted") << request.target;
    EXPECT_FALSE(request.Header("Host").value_or("").starts_with("127.0.0.1")) << request.target;
  }
}

// A download that never ended (its process was ended) left its temporary file; the next download of
// the same file removes it once it is older than any running download can be. Others stay.
TEST_F(DownloadTest, TemporaryFileOfAnAbandonedDownloadIsRemovedByTheNext) {
  const auto writeAged = [this](const std::string& name, bool old) {
    test::WriteFile(mFolder + name, "partial");
    const HANDLE file = CreateFileW(platform::Wide(FromUtf8(mFolder + name)).c_str(), FILE_WRITE_ATTRIBUTES,
                                    0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SYSTEMTIME when{};
    when.wYear = 2020;
    when.wMonth = 1;
    when.wDay = 1;
    FILETIME stamp{};
    if (old) {
      EXPECT_TRUE(SystemTimeToFileTime(&when, &stamp) && SetFileTime(file, nullptr, nullptr, &stamp));
    }
    CloseHandle(file);
  };
  writeAged(".Worker.bin.abc123", true);
  writeAged(".Worker.bin.def456", false);  // a download running now
  writeAged(".Other.bin.abc123", true);    // another file's
  writeAged(".Worker.bin.abc1234", true);  // not a name of ours
  ASSERT_EQ(Download(mService.Url("trusted", FixtureService::Unique("/file/5000")), 5000), 0);
  std::vector<std::string> entries = test::FolderEntries(mFolder);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{".Other.bin.abc123", ".Worker.bin.abc1234",
                                               ".Worker.bin.def456", "Worker.bin"}));
}

// Only the web's schemes: the URL service would read a local file or a resource just as well.
TEST_F(DownloadTest, AddressOfAnotherSchemeOrNoAddressIsRefusedBeforeAnyTransfer) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::u16string localFile = u"file:///" + platform::FromWide(windows) + u"\\win.ini";
  const struct {
    std::u16string url;
    std::int32_t code;
  } cases[] = {
      {localFile, platform::kDownloadUnknownProtocol},
      {u"ftp://localhost/Worker.bin", platform::kDownloadUnknownProtocol},
      {u"res://shell32.dll/1", platform::kDownloadUnknownProtocol},
      {u"Worker.bin", platform::kDownloadInvalidUrl},
      {u"", platform::kDownloadInvalidUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.url));
    EXPECT_EQ(Download(c.url, 1 << 20), c.code);
    EXPECT_EQ(test::ReadFile(mTarget), "older file");
    EXPECT_EQ(test::FolderEntries(mFolder), std::vector<std::string>{"Worker.bin"});
  }
}

}  // namespace
}  // namespace freshen
