// Bounds of every transfer against a misbehaving service: a web-service call ends after its total
// time, a download below the minimum rate for the rate window, a file above its size limit is
// refused, and a download follows redirects only on its own HTTPS server; nothing of a refused or
// cut-off file stays on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialog/banner.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "platform/download.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/download_file.h"
#include "transfer/http_wrapper.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::HttpAnswer;
using test::LoopbackService;
using test::ScopedEnv;
using Misbehaviour = HttpAnswer::Misbehaviour;

std::u16string U(const std::string& text) { return FromUtf8(text); }

// The body a service sends for `size` bytes of filler alone.
std::string Filler(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = test::FillerByte(i);
  return bytes;
}

class TransferBoundsTest : public ::testing::Test {
 protected:
  test::LogCapture mLog;
  test::TempDir mRoot;
  const std::string mFolder = mRoot.Path() + "/cache/Sample Tool 14/";
  test::TrustTestCa mTrust;
};

// 40 bytes a second keeps the stall time from ever running out; only the whole call's time ends it.
TEST_F(TransferBoundsTest, TricklingAnswerEndsTheCallAfterItsTotalTime) {
  ScopedEnv callTime("FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("2"));
  ScopedEnv stall("FRESHEN_TEST_HTTP_TIMEOUT_SECONDS", std::string("1"));
  LoopbackService service;
  service.Expect("POST", "/m",
                 HttpAnswer{.body = std::string(2000, 'x'), .misbehaviour = Misbehaviour::Trickle});
  CHttpWrapper wrapper;
  wrapper.AddPostArgument(u"x", u"1");
  std::u16string answer = u"before";
  EXPECT_EQ(wrapper.PostUrl(U(service.BaseUrl() + "m"), answer), 12002);
  EXPECT_EQ(answer, u"The operation timed out.");
  EXPECT_TRUE(mLog.Contains("send the request failed because: The operation timed out.\r\n")) << mLog.Text();
}

TEST_F(TransferBoundsTest, DownloadBelowTheMinimumRateEndsAsATimeoutAndLeavesNothing) {
  ScopedEnv rate("FRESHEN_TEST_DOWNLOAD_MIN_RATE", std::string("1000"));
  ScopedEnv window("FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", std::string("2"));
  LoopbackService service;
  // 40 bytes a second: 10 seconds for the whole file.
  service.Expect("GET", "/slow.bin", HttpAnswer{.body = Filler(400), .misbehaviour = Misbehaviour::Trickle});
  const std::string url = service.BaseUrl() + "slow.bin";
  EXPECT_FALSE(DownloadFile(U(mFolder), U(url), u"Worker.bin", true));
  EXPECT_TRUE(mLog.Contains("Download from '" + url +
                            "' failed with Code: " + std::to_string(platform::kDownloadTimeout)))
      << mLog.Text();
  EXPECT_TRUE(FolderEntries(mFolder).empty());
}

TEST_F(TransferBoundsTest, SlowDownloadAboveTheMinimumRateCompletes) {
  ScopedEnv rate("FRESHEN_TEST_DOWNLOAD_MIN_RATE", std::string("1000"));
  ScopedEnv window("FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", std::string("1"));
  LoopbackService service;
  // Ten times the minimum, in pieces, for longer than the window.
  service.Expect("GET", "/steady.bin",
                 HttpAnswer{.body = Filler(20000),
                            .misbehaviour = Misbehaviour::Trickle,
                            .trickleBytes = 1000,
                            .tricklePause = std::chrono::milliseconds(100)});
  EXPECT_TRUE(DownloadFile(U(mFolder), U(service.BaseUrl() + "steady.bin"), u"Worker.bin", true));
  EXPECT_EQ(test::ReadFile(mFolder + "Worker.bin"), Filler(20000));
}

// Every way a server can send more than the limit: refused with its own code and line, and neither
// the target nor a temporary file stays behind. The limit itself is accepted.
TEST_F(TransferBoundsTest, FileAboveTheWorkerLimitIsRefusedWhateverItsFraming) {
  constexpr std::uint64_t kLimit = 65536;
  ScopedEnv limit("FRESHEN_TEST_MAX_WORKER_SIZE", std::to_string(kLimit));
  ScopedEnv otherLimit("FRESHEN_TEST_MAX_BANNER_SIZE", std::string("10"));  // not the worker's
  const struct {
    const char* name;
    HttpAnswer answer;
  } cases[] = {
      {"announced above the limit", HttpAnswer{.body = Filler(kLimit + 1)}},
      {"chunked without end",
       HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = test::kEndless}},
      {"chunked, one byte too many",
       HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = kLimit + 1}},
      {"announcing more than it sends",
       HttpAnswer{
           .misbehaviour = Misbehaviour::LyingLength, .fillerBytes = 100, .announcedLength = 1ull << 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackService service;
    service.Expect("GET", "/w.bin", c.answer);
    const std::string url = service.BaseUrl() + "w.bin";
    EXPECT_FALSE(DownloadFile(U(mFolder), U(url), u"Worker.bin", true));
    EXPECT_TRUE(mLog.Contains("Download from '" + url + "' refused: the file is larger than 65536 bytes\r\n"))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("Download from '" + url +
                              "' failed with Code: " + std::to_string(platform::kDownloadTooLarge)))
        << mLog.Text();
    EXPECT_TRUE(FolderEntries(mFolder).empty());
  }

  LoopbackService service;
  service.Expect("GET", "/w.bin", HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = kLimit});
  EXPECT_TRUE(DownloadFile(U(mFolder), U(service.BaseUrl() + "w.bin"), u"Worker.bin", true));
  EXPECT_EQ(fs::file_size(mFolder + "Worker.bin"), kLimit);
}

// A redirect on the file's own HTTPS server is followed, and its body is no part of the file. One to
// plain HTTP, to another host, or one more than ten in a row is refused with its own code and line,
// and nothing stays behind.
TEST_F(TransferBoundsTest, RedirectIsFollowedOnlyOnTheFilesOwnHttpsServer) {
  const std::string bytes = Filler(3000);
  {
    LoopbackService service;
    service.Expect("GET", "/old.bin",
                   HttpAnswer{.status = 301, .body = "moved", .headers = {{"Location", "/new.bin"}}});
    service.ExpectFile("/new.bin", bytes);
    EXPECT_TRUE(DownloadFile(U(mFolder), U(service.BaseUrl() + "old.bin"), u"Worker.bin", true))
        << mLog.Text();
    EXPECT_EQ(test::ReadFile(mFolder + "Worker.bin"), bytes);
  }
  fs::remove(mFolder + "Worker.bin");

  // Where refused redirects point: each would serve the file.
  LoopbackService plain(LoopbackService::Certificate::None);
  LoopbackService other;
  plain.ExpectFile("/w.bin", bytes, test::kAnyNumber);
  other.ExpectFile("/w.bin", bytes, test::kAnyNumber);
  const struct {
    const char* name;
    std::string location;
    std::size_t requests;  // that the redirecting service sees
  } cases[] = {
      {"to plain http", plain.BaseUrl() + "w.bin", 1},
      {"to another host", "https://127.0.0.1:" + std::to_string(other.Port()) + "/w.bin", 1},
      {"without end", "/w.bin", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackService service;
    service.Expect("GET", "/w.bin", HttpAnswer{.status = 302, .headers = {{"Location", c.location}}},
                   test::kAnyNumber);
    const std::string url = service.BaseUrl() + "w.bin";
    EXPECT_FALSE(DownloadFile(U(mFolder), U(url), u"Worker.bin", true));
    EXPECT_TRUE(mLog.Contains("Download from '" + url +
                              "' refused: redirected to plain http, to another server or too often\r\n"))
        << mLog.Text();
    EXPECT_TRUE(mLog.Contains("Download from '" + url +
                              "' failed with Code: " + std::to_string(platform::kDownloadRedirectFailed)))
        << mLog.Text();
    EXPECT_EQ(service.Requests().size(), c.requests);
    EXPECT_TRUE(FolderEntries(mFolder).empty());
  }
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_TRUE(other.Requests().empty());
}

// A length below the limit that the body then overruns: only the announced bytes are taken.
TEST_F(TransferBoundsTest, BodyLongerThanItsAnnouncedLengthKeepsOnlyTheAnnouncedBytes) {
  ScopedEnv limit("FRESHEN_TEST_MAX_WORKER_SIZE", std::string("65536"));
  LoopbackService service;
  service.Expect(
      "GET", "/w.bin",
      HttpAnswer{
          .misbehaviour = Misbehaviour::LyingLength, .fillerBytes = test::kEndless, .announcedLength = 1000});
  EXPECT_TRUE(DownloadFile(U(mFolder), U(service.BaseUrl() + "w.bin"), u"Worker.bin", true));
  EXPECT_EQ(test::ReadFile(mFolder + "Worker.bin"), Filler(1000));
}

// The banner has a small limit of its own; an oversized banner is logged although banner failures
// are not, and no banner file appears.
TEST_F(TransferBoundsTest, BannerAboveItsOwnLimitIsRefused) {
  test::IsolatedStore store;
  ScopedEnv limit("FRESHEN_TEST_MAX_BANNER_SIZE", std::string("1000"));
  LoopbackService service;
  ProgramInfo record;
  record.ProgramName = u"Sample Tool";
  record.ProgramVersion = u"14.1.234";
  record.InstalledLocation = U(store.Root() + "/product/");
  record.InstallDate = u"20240115";
  record.Language = 1033;
  ASSERT_EQ(AdoptProgramInfo(record), 1);
  test::IsolatedStore::PutText(platform::Hive::CurrentUser, SettingsBaseKey, u"DebugBannerDownloadUrl_v2",
                               U(service.BaseUrl() + "Freshen"));
  service.Expect("GET", "/Freshen/Banner/Banner_Sample_Tool_14.bmp",
                 HttpAnswer{.misbehaviour = Misbehaviour::Chunked, .fillerBytes = test::kEndless});

  EXPECT_EQ(BannerThreadMain(), -1);
  DiscardProgramInfo();

  EXPECT_TRUE(
      mLog.Contains("/Freshen/Banner/Banner_Sample_Tool_14.bmp' refused: the file is larger than 1000 bytes"))
      << mLog.Text();
  EXPECT_FALSE(mLog.Contains("failed with Code")) << mLog.Text();
  EXPECT_FALSE(IsBannerDownloading());
  EXPECT_TRUE(FolderEntries(store.Root() + "/cache/Tessik Software/Tessik Freshen/Sample Tool 14").empty());
}

}  // namespace
}  // namespace freshen
