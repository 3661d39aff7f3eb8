#include "transfer/download_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/download.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/loopback_listener.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::HttpAnswer;
using test::LoopbackService;
using test::ScopedEnv;

std::u16string U(const std::string& text) { return FromUtf8(text); }

std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
  return bytes;
}

class RecordingProgress : public DownloadCallback {
 public:
  void OnProgress(std::uint64_t received, std::uint64_t total) override {
    calls.emplace_back(received, total);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

// A plain-HTTP server on loopback that answers one connection with fixed bytes and closes it: for
// answers the loopback service does not give (a body shorter than announced, a redirect).
class CannedServer {
 public:
  explicit CannedServer(std::string answer) : mAnswer(std::move(answer)) {
    mListener = test::ListenOnLoopback(1, mPort);
    mThread = std::thread([this] { Serve(); });
  }
  ~CannedServer() {
    shutdown(mListener, SHUT_RDWR);  // ends a pending accept
    mThread.join();
    close(mListener);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mPort) + path;
  }

 private:
  void Serve() {
    const int connection = accept(mListener, nullptr, nullptr);
    if (connection < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      request.append(buffer, static_cast<std::size_t>(count));
    }
    send(connection, mAnswer.data(), mAnswer.size(), MSG_NOSIGNAL);
    close(connection);
  }

  std::string mAnswer;
  int mListener = -1;
  int mPort = 0;
  std::thread mThread;
};

// Downloads against the loopback service with the test CA trusted, no proxy and a short rate window
// (a stalled download ends with it).
class DownloadFileTest : public ::testing::Test {
 protected:
  test::LogCapture mLog;
  test::TempDir mRoot;
  const std::string mFolder = mRoot.Path() + "/cache/Sample Tool 14/";
  test::TrustTestCa mTrust;
  ScopedEnv mRateWindow{"FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", "3"};
};

TEST_F(DownloadFileTest, FetchesTheWholeFileFromTheServerWithProgress) {
  LoopbackService service;
  const std::string bytes = Bytes(300000, 1);
  service.ExpectFile("/files/worker.bin", bytes);
  const std::string url = service.BaseUrl() + "files/worker.bin";
  RecordingProgress progress;

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DownloadFile(U(mFolder), U(url), u"Worker.bin", true, &progress));
  const auto took = std::chrono::steady_clock::now() - start;

  const std::string target = mFolder + "Worker.bin";
  EXPECT_EQ(test::ReadFile(target), bytes);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderEntries(mFolder), std::vector<std::string>{"Worker.bin"});

  // Past every cache on the way.
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
  EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");

  // Bytes so far, never going back, ending with the whole file; the total as the server announced it.
  ASSERT_FALSE(progress.calls.empty());
  for (std::size_t i = 1; i < progress.calls.size(); ++i) {
    EXPECT_GE(progress.calls[i].first, progress.calls[i - 1].first);
  }
  for (const auto& call : progress.calls) EXPECT_EQ(call.second, bytes.size());
  EXPECT_EQ(progress.calls.back().first, bytes.size());
  // Not a report per piece of the body (some twenty here): one every tenth of a second at most, and
  // the last.
  EXPECT_LE(progress.calls.size(), 2 + static_cast<std::size_t>(took / std::chrono::milliseconds(100)));

  EXPECT_TRUE(mLog.Contains("Downloading from: '" + url + "' - to: " + target)) << mLog.Text();
  EXPECT_EQ(mLog.Text().find("ERR"), std::string::npos) << mLog.Text();
}

// Bytes that arrive slowly reach the temporary file soon, so that a running download never looks
// abandoned to another run: at every progress report the file lacks at most about a second's bytes.
TEST_F(DownloadFileTest, ASlowDownloadsTemporaryFileKeepsUp) {
  LoopbackService service;
  const std::string bytes = Bytes(25000, 4);
  // 10000 bytes a second for two and a half seconds.
  service.Expect("GET", "/slow.bin",
                 HttpAnswer{.body = bytes,
                            .misbehaviour = HttpAnswer::Misbehaviour::Trickle,
                            .trickleBytes = 1000,
                            .tricklePause = std::chrono::milliseconds(100)});
  class TemporaryWatch : public DownloadCallback {
   public:
    explicit TemporaryWatch(std::string folder) : mFolder(std::move(folder)) {}
    void OnProgress(std::uint64_t received, std::uint64_t) override {
      std::uintmax_t inFile = 0;
      for (const std::string& name : FolderEntries(mFolder))
        if (name.starts_with(".Worker.bin.")) inFile = fs::file_size(mFolder + name);
      largestLag = std::max<std::uint64_t>(largestLag, received - inFile);
      ++reports;
    }
    std::uint64_t largestLag = 0;
    int reports = 0;

   private:
    std::string mFolder;
  } watch(mFolder);

  ASSERT_TRUE(DownloadFile(U(mFolder), U(service.BaseUrl() + "slow.bin"), u"Worker.bin", true, &watch));
  EXPECT_EQ(test::ReadFile(mFolder + "Worker.bin"), bytes);
  EXPECT_LE(watch.largestLag, 15000u);
  EXPECT_GE(watch.reports, 5);  // the progress of a slow download is shown while it runs
}

TEST_F(DownloadFileTest, ReplacesAnOlderFileAndFollowsRedirects) {
  LoopbackService service;
  const std::string bytes = Bytes(1000, 2);
  service.ExpectFile("/new.bin", bytes);
  // The redirect's own body is no part of the file.
  CannedServer redirect("HTTP/1.1 302 Found\r\nLocation: " + service.BaseUrl() +
                        "new.bin\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved");
  fs::create_directories(mFolder);
  std::ofstream(mFolder + "Worker.bin") << "an older worker";

  ASSERT_TRUE(DownloadFile(U(mFolder), U(redirect.Url("/old.bin")), u"Worker.bin", true));
  EXPECT_EQ(test::ReadFile(mFolder + "Worker.bin"), bytes);
  EXPECT_EQ(FolderEntries(mFolder), std::vector<std::string>{"Worker.bin"});
}

// A file that cannot be written whole fails with the file error, whether the write fails while the body
// arrives or with its last bytes, and leaves nothing behind (a size limit on the process's files as the
// failing disk).
TEST_F(DownloadFileTest, AFileThatCannotBeWrittenFails) {
  const struct {
    const char* name;
    std::size_t size;
    rlim_t limit;
  } cases[] = {{"fails while arriving", 600000, 300000}, {"fails with the last bytes", 3000, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackService service;
    service.ExpectFile("/w.bin", Bytes(c.size, 5));
    const std::string url = service.BaseUrl() + "w.bin";
    fs::create_directories(mFolder);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const rlimit bounded{c.limit, old.rlim_max};
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bounded), 0);
    const bool downloaded = DownloadFile(U(mFolder), U(url), u"Worker.bin", true);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(downloaded);
    const std::int32_t code = platform::kDownloadFileErrorBase | EFBIG;
    EXPECT_TRUE(mLog.Contains("Download from '" + url + "' failed with Code: " + std::to_string(code)))
        << mLog.Text();
    EXPECT_TRUE(FolderEntries(mFolder).empty());
  }
}

// Every failed download: false, one attempt, the failure line with its code, and nothing under the
// target name nor anything else left in the folder.
TEST_F(DownloadFileTest, FailedDownloadsLeaveNoFileBehind) {
  struct Case {
    const char* name;
    std::function<std::string(LoopbackService&)> prepare;  // announces the request, returns the URL
    std::int32_t code;
  };
  const auto answering = [](HttpAnswer answer) {
    return [answer](LoopbackService& service) {
      service.Expect("GET", "/w.bin", answer);
      return service.BaseUrl() + "w.bin";
    };
  };
  std::optional<CannedServer> cutOff;
  const Case cases[] = {
      {"not found", answering(HttpAnswer{.status = 404, .body = "no such file"}),
       platform::kDownloadNotFound},
      {"server error", answering(HttpAnswer{.status = 500, .body = "broken"}), platform::kDownloadFailure},
      {"stalled", answering(HttpAnswer{.misbehaviour = HttpAnswer::Misbehaviour::Stall}),
       platform::kDownloadTimeout},
      {"dropped", answering(HttpAnswer{.misbehaviour = HttpAnswer::Misbehaviour::DropConnection}),
       platform::kDownloadNoData},
      {"cut off",
       [&cutOff](LoopbackService&) {
         cutOff.emplace("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + Bytes(5000, 3));
         return cutOff->Url("/w.bin");
       },
       platform::kDownloadFailure},
      {"name not resolved",
       [](LoopbackService&) { return std::string("https://freshen-test.invalid/w.bin"); },
       platform::kDownloadNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackService service;
    const std::string url = c.prepare(service);
    RecordingProgress progress;
    EXPECT_FALSE(DownloadFile(U(mFolder), U(url), u"Worker.bin", true, &progress));
    EXPECT_TRUE(mLog.Contains("Download from '" + url + "' failed with Code: " + std::to_string(c.code)))
        << mLog.Text();
    EXPECT_TRUE(FolderEntries(mFolder).empty());
  }
}

// A download ended with its process leaves its temporary file; the next download of the same file
// removes it once no running download can own it, and touches nothing else.
TEST_F(DownloadFileTest, AbandonedTemporaryFilesOfTheSameTargetAreRemoved) {
  fs::create_directories(mFolder);
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto place = [&](const std::string& name, bool old) {
    std::ofstream(mFolder + name) << "left over";
    if (old) fs::last_write_time(mFolder + name, hourAgo);
  };
  place(".Worker.bin.a1B2c3", true);   // abandoned
  place(".Worker.bin.Zz9Zz9", false);  // another download may still write it
  place(".Worker.bin.longer1", true);  // not a temporary name
  place(".Banner.bmp.a1B2c3", true);   // another target's
  place("notes.txt", true);
  std::ofstream(mRoot.Path() + "/outside") << "kept";
  fs::last_write_time(mRoot.Path() + "/outside", hourAgo);
  fs::create_symlink(mRoot.Path() + "/outside", mFolder + ".Worker.bin.LINKED");

  LoopbackService service;
  service.ExpectFile("/w.bin", "new");
  ASSERT_TRUE(DownloadFile(U(mFolder), U(service.BaseUrl() + "w.bin"), u"Worker.bin", true));

  std::vector<std::string> entries = FolderEntries(mFolder);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{".Banner.bmp.a1B2c3", ".Worker.bin.LINKED", ".Worker.bin.Zz9Zz9",
                                      ".Worker.bin.longer1", "Worker.bin", "notes.txt"}));
  EXPECT_EQ(test::ReadFile(mRoot.Path() + "/outside"), "kept");
}

TEST_F(DownloadFileTest, UnreportedFailureOnlyAnnouncesTheDownload) {
  LoopbackService service;
  service.Expect("GET", "/banner.bmp", HttpAnswer{.status = 404});
  const std::string url = service.BaseUrl() + "banner.bmp";
  EXPECT_FALSE(DownloadFile(U(mFolder), U(url), u"banner.bmp", false));
  EXPECT_TRUE(mLog.Contains("Downloading from: '" + url + "'")) << mLog.Text();
  EXPECT_EQ(mLog.Text().find("ERR"), std::string::npos) << mLog.Text();
  EXPECT_TRUE(FolderEntries(mFolder).empty());
}

TEST_F(DownloadFileTest, FolderThatCannotBeCreatedFailsBeforeAnyRequest) {
  LoopbackService service;  // expects nothing: any request fails the test
  std::ofstream(mRoot.Path() + "/blocker") << "a file where a folder should be";
  const std::string folder = mRoot.Path() + "/blocker/sub/";
  EXPECT_FALSE(DownloadFile(U(folder), U(service.BaseUrl() + "w.bin"), u"Worker.bin", true));
  EXPECT_TRUE(mLog.Contains("can not create directory " + folder + " because: \"Not a directory\""))
      << mLog.Text();
  EXPECT_FALSE(mLog.Contains("Downloading from")) << mLog.Text();
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace freshen
