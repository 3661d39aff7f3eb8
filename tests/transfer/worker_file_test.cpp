// The check of the worker file before its start: the bytes checked stay open for the start, and
// whatever is refused at the worker's path is removed, a FIFO included, without waiting on it.
#include "transfer/worker_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

class WorkerFileTest : public ::testing::Test {
 protected:
  bool Verify(platform::ProgramFile& worker) { return VerifyWorker(FromUtf8(mPath), worker); }

  test::LogCapture mLog;
  test::TempDir mDir;
  const std::string mPath = mDir.Path() + "/TessikFreshenWorker.exe";
  test::ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", test::TestPkiFile("ca.pem")};
  test::ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer"};
};

TEST_F(WorkerFileTest, ASignedWorkerStaysOpenForItsStart) {
  std::filesystem::copy_file(FRESHEN_SIGNED_DEMO_WORKER_PATH, mPath);
  platform::ProgramFile worker;
  ASSERT_TRUE(Verify(worker)) << mLog.Text();
  EXPECT_TRUE(worker.IsOpen());
  EXPECT_EQ(worker.Path(), FromUtf8(mPath));
  EXPECT_TRUE(std::filesystem::exists(mPath));
}

TEST_F(WorkerFileTest, WhatIsRefusedIsRemoved) {
  const std::string target = mDir.Path() + "/signed";
  std::filesystem::copy_file(FRESHEN_SIGNED_DEMO_WORKER_PATH, target);
  const struct {
    const char* name;
    std::function<void()> place;
  } cases[] = {
      {"unsigned file", [this] { test::WriteFile(mPath, "#!/bin/sh\necho unsigned\n"); }},
      {"FIFO", [this] { ASSERT_EQ(mkfifo(mPath.c_str(), 0600), 0); }},
      {"link to a signed file", [this, &target] { ASSERT_EQ(symlink(target.c_str(), mPath.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.place();
    platform::ProgramFile worker;
    EXPECT_FALSE(Verify(worker));
    EXPECT_FALSE(worker.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mPath)));
    EXPECT_TRUE(mLog.Contains("The worker " + mPath + " may not be started: ")) << mLog.Text();
  }
  EXPECT_TRUE(std::filesystem::exists(target));  // a link's target is not touched
}

}  // namespace
}  // namespace freshen
