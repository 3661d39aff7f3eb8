// Files in the client's cache folders are reached only as regular files, never through a link, and
// a pipe in a file's place never makes the client wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "info/program_info.h"
#include "info/version_sources.h"
#include "platform/file_system.h"
#include "platform/log_file.h"
#include "platform/version_strings.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/paths.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;

// Runs call on a thread of its own. A call still waiting on the pipe after a generous limit fails
// the test and is released by opening the pipe's other end.
template <typename Call>
bool WithinLimit(const std::string& pipe, Call call) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return result.get();
  ADD_FAILURE() << "waited on the pipe " << pipe;
  const int release = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  const bool value = result.get();
  close(release);
  return value;
}

int FileMode(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class CacheFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mProduct.ProgramName = u"Sample Tool";
    mProduct.ProgramVersion = u"14.1.234";
    std::u16string folder;
    ASSERT_TRUE(GetCacheFolder(mProduct, folder, true));
    mFolder = ToUtf8(folder);
    ASSERT_EQ(mkdir(mElsewhere.c_str(), 0700), 0);
    std::ofstream(mTarget) << "target";
    ASSERT_EQ(chmod(mTarget.c_str(), 0600), 0);
  }

  // The target elsewhere still holds what the test wrote, with its mode, and nothing came beside it.
  void ExpectTargetUntouched() {
    std::ifstream in(mTarget);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "target");
    EXPECT_EQ(FileMode(mTarget), 0600);
    EXPECT_EQ(std::distance(fs::directory_iterator(mElsewhere), fs::directory_iterator()), 1);
  }

  test::LogCapture mLog;
  test::TempDir mRoot;
  test::ScopedEnv mCache{"XDG_CACHE_HOME", mRoot.Path() + "/cache"};
  ProgramInfo mProduct;
  std::string mFolder;  // the product's cache folder, with a final separator
  const std::string mElsewhere = mRoot.Path() + "/elsewhere";
  const std::string mTarget = mElsewhere + "/TessikFreshenWorker.exe";
};

TEST_F(CacheFilesTest, PipeInPlaceOfAFileIsNoFileAndIsNeverWaitedFor) {
  const std::string worker = mFolder + "TessikFreshenWorker.exe";
  const std::string log = mFolder + "run.log";
  ASSERT_EQ(mkfifo(worker.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);

  EXPECT_FALSE(WithinLimit(worker, [&] { return FileExists(FromUtf8(worker)); }));
  EXPECT_FALSE(WithinLimit(worker, [&] { return platform::MakeExecutable(FromUtf8(worker)); }));
  EXPECT_FALSE(WithinLimit(worker, [&] {
    platform::VersionResource resource;
    return platform::ReadVersionStrings(FromUtf8(worker), resource);
  }));
  EXPECT_FALSE(WithinLimit(worker, [&] {
    std::u16string version;
    return GetWorkerVersion(mProduct, version);
  }));
  EXPECT_EQ(FileMode(worker), 0600);

  // The log file: with nobody reading the pipe, and with a reader that would receive the lines.
  EXPECT_FALSE(WithinLimit(log, [&] { return platform::LogFile().Open(FromUtf8(log), true); }));
  const int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(WithinLimit(log, [&] {
    platform::LogFile file;
    return file.Open(FromUtf8(log), true) && file.Write("line\r\n");
  }));
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0) << "nothing reached the pipe";
  close(reader);

  // A stale pipe can be removed, so that a download may take its place.
  EXPECT_TRUE(platform::DeleteFileAt(FromUtf8(worker)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(worker)));
}

TEST_F(CacheFilesTest, LinkInPlaceOfAFileIsNotFollowed) {
  const std::string worker = mFolder + "TessikFreshenWorker.exe";
  const std::string log = mFolder + "run.log";
  ASSERT_EQ(symlink(mTarget.c_str(), worker.c_str()), 0);
  ASSERT_EQ(symlink(mTarget.c_str(), log.c_str()), 0);

  EXPECT_FALSE(FileExists(FromUtf8(worker)));
  EXPECT_FALSE(platform::MakeExecutable(FromUtf8(worker)));
  platform::LogFile file;
  EXPECT_FALSE(file.Open(FromUtf8(log), true) && file.Write("line\r\n"));
  ExpectTargetUntouched();

  // Deleting removes the link, never what it points at.
  EXPECT_TRUE(platform::DeleteFileAt(FromUtf8(worker)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(worker)));
  ExpectTargetUntouched();
}

TEST_F(CacheFilesTest, NothingIsReachedThroughALinkedFolder) {
  // Each of the client's folders in turn replaced by a link to the folder elsewhere.
  const std::string levels[] = {mRoot.Path() + "/cache/Tessik Software/Tessik Freshen", mFolder};
  for (std::string level : levels) {
    if (level.back() == '/') level.pop_back();
    SCOPED_TRACE(level);
    const std::string kept = level + ".kept";
    ASSERT_EQ(rename(level.c_str(), kept.c_str()), 0);
    ASSERT_EQ(symlink(mElsewhere.c_str(), level.c_str()), 0);

    const std::string worker = level + "/TessikFreshenWorker.exe";
    EXPECT_FALSE(FileExists(FromUtf8(worker)));
    EXPECT_FALSE(platform::MakeExecutable(FromUtf8(worker)));
    EXPECT_FALSE(platform::DeleteFileAt(FromUtf8(worker)));
    platform::LogFile file;
    EXPECT_FALSE(file.Open(FromUtf8(level + "/run.log"), true));
    ExpectTargetUntouched();

    ASSERT_EQ(unlink(level.c_str()), 0);
    ASSERT_EQ(rename(kept.c_str(), level.c_str()), 0);
  }

  // The same files in the real folders are the client's to use.
  const std::string worker = mFolder + "TessikFreshenWorker.exe";
  std::ofstream(worker) << "worker";
  EXPECT_TRUE(FileExists(FromUtf8(worker)));
  EXPECT_TRUE(platform::MakeExecutable(FromUtf8(worker)));
  EXPECT_EQ(FileMode(worker), 0700);
  platform::LogFile file;
  EXPECT_TRUE(file.Open(FromUtf8(mFolder + "run.log"), true));
  EXPECT_TRUE(file.Write("line\r\n"));
  EXPECT_TRUE(platform::DeleteFileAt(FromUtf8(worker)));
}

}  // namespace
}  // namespace freshen
