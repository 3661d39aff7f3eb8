// Runs the built demo worker and its signed copy as the worker step starts them, on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "info/version_sources.h"
#include "platform/code_signature.h"
#include "platform/process_start.h"
#include "support/file_bytes.h"
#include "support/native_path.h"
#include "support/temp_env.h"
#include "text/command_line_text.h"
#include "text/convert.h"

namespace freshen {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A test path as the client names it (backslashes on Windows).
std::u16string ClientPath(const std::string& path) { return test::NativePath(FromUtf8(path)); }

constexpr const char* kPrograms[] = {FRESHEN_DEMO_WORKER_PATH, FRESHEN_SIGNED_DEMO_WORKER_PATH};

TEST(DemoWorkerTest, RecordsItsArgumentsBesideItselfAndEndsWithTheChosenCode) {
  const std::vector<std::u16string> quickCheck = {u"-ProgramName", u"Größe \"Pro\" Tool", u"", u"-Language",
                                                  u"1031"};
  const std::string quickCheckRecord = "-ProgramName\nGröße \"Pro\" Tool\n\n-Language\n1031\n";
  const struct {
    const char* env;  // nullptr: not set
    std::vector<std::u16string> args;
    std::int32_t exitCode;  // as the client reads it: 8 bits on Linux give 255 as -1
    std::string recorded;
  } cases[] = {
      {nullptr, quickCheck, 0, quickCheckRecord},
      {"3", quickCheck, 3, quickCheckRecord},
      {"-1", quickCheck, -1, quickCheckRecord},
      {"4", {u"-IsStubExe"}, 4, "-IsStubExe\n"},
  };
  // The signature, appended on Linux and Authenticode on Windows, does not keep the program from running.
  for (const char* program : kPrograms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + ", exit code " + (c.env ? c.env : "unset"));
      TempDir dir;
      const std::string worker = dir.Path() + "/TessikFreshenWorker.exe";
      std::filesystem::copy_file(test::FsPath(program), test::FsPath(worker));
      ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", c.env ? std::optional<std::string>(c.env) : std::nullopt);
      std::int32_t exitCode = 12345;
      ASSERT_EQ(platform::StartProgram({ClientPath(worker), JoinCommandLine(c.args), false, true}, exitCode), 0u);
      EXPECT_EQ(exitCode, c.exitCode);
      EXPECT_EQ(test::ReadFile(dir.Path() + "/arguments.txt"), c.recorded);
    }
  }
}

// Linux checks against the test CA that FRESHEN_TEST_WORKER_TRUST_STORE names; Windows against the
// system's store, where the test prefix trusts the test CA.
TEST(DemoWorkerTest, TheSignedCopyCarriesTheWorkersVersionStringsAndVerifies) {
  if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the tests name the signer and the trust store";
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    std::u16string text;
    EXPECT_TRUE(QueryVersionString(ClientPath(program), u"ProductName", text));
    EXPECT_EQ(text, u"Tessik Freshen Worker");
    EXPECT_TRUE(QueryVersionString(ClientPath(program), u"ProductVersion", text));
    EXPECT_EQ(text, u"5.0.81");
  }
  ScopedEnv trustStore("FRESHEN_TEST_WORKER_TRUST_STORE", std::string(FRESHEN_TEST_PKI_DIR) + "/ca.pem");
  ScopedEnv signer("FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer");
  std::u16string reason;
  EXPECT_TRUE(platform::VerifyCodeSignature(ClientPath(FRESHEN_SIGNED_DEMO_WORKER_PATH), reason)) << ToUtf8(reason);
  EXPECT_FALSE(platform::VerifyCodeSignature(ClientPath(FRESHEN_DEMO_WORKER_PATH), reason));
}

}  // namespace
}  // namespace freshen
