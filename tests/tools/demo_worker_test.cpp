// Runs the built demo worker and its signed copy as the worker step starts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "build_settings.h"
#include "info/version_sources.h"
#include "platform/code_signature.h"
#include "support/file_bytes.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A copy in a folder of its own, where it leaves "arguments.txt".
std::string CopyInto(const TempDir& dir, const std::string& program) {
  // The folder must not hold this file yet, because copy_file throws when the target exists.
  // Callers therefore make a new TempDir for each copy.
  const std::string copy = dir.Path() + "/TessikFreshenWorker.exe";
  std::filesystem::copy_file(program, copy);
  return copy;
}

TEST(DemoWorkerTest, RecordsItsArgumentsBesideItselfAndEndsWithTheChosenCode) {
  const struct {
    const char* env;  // nullptr: not set
    // Only the low 8 bits of an exit code survive on Linux, so -1 arrives as 255.
    int exitCode;     // as the system reports it: 8 bits
  } cases[] = {{nullptr, 0}, {"3", 3}, {"-1", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    TempDir dir;
    const std::string worker = CopyInto(dir, FRESHEN_DEMO_WORKER_PATH);
    // Must be set before the worker starts, since the child takes the variable from its
    // environment.
    ScopedEnv env("FRESHEN_DEMO_WORKER_EXIT_CODE", c.env ? std::optional<std::string>(c.env) : std::nullopt);
    const test::RunResult result =
        test::RunProgram({worker, "-ProgramName", "Größe Tool", "", "-Language", "1031"});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // One line for each argument, without the program path. The empty argument leaves an empty
    // line, so it is neither dropped nor joined to its neighbour.
    EXPECT_EQ(test::ReadFile(dir.Path() + "/arguments.txt"), "-ProgramName\nGröße Tool\n\n-Language\n1031\n");
  }
}

TEST(DemoWorkerTest, TheSignedCopyCarriesTheWorkersVersionStringsAndVerifies) {
  if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the tests name the trust store";
  // Both files must give the same strings, which shows that the appended signature does not
  // disturb reading them.
  for (const char* program : {FRESHEN_DEMO_WORKER_PATH, FRESHEN_SIGNED_DEMO_WORKER_PATH}) {
    SCOPED_TRACE(program);
    std::u16string text;
    EXPECT_TRUE(QueryVersionString(FromUtf8(program), u"ProductName", text));
    EXPECT_EQ(text, u"Tessik Freshen Worker");
    EXPECT_TRUE(QueryVersionString(FromUtf8(program), u"ProductVersion", text));
    EXPECT_EQ(text, u"5.0.81");
  }
  ScopedEnv trustStore("FRESHEN_TEST_WORKER_TRUST_STORE", test::TestPkiFile("ca.pem"));
  ScopedEnv signer("FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer");
  std::u16string reason;
  EXPECT_TRUE(platform::VerifyCodeSignature(FromUtf8(FRESHEN_SIGNED_DEMO_WORKER_PATH), reason))
      << ToUtf8(reason);
  // The trust store and signer are still those under which the signed copy passed, so what differs
  // is the file itself.
  EXPECT_FALSE(platform::VerifyCodeSignature(FromUtf8(FRESHEN_DEMO_WORKER_PATH), reason));

  // The appended signature does not keep the program from running.
  TempDir dir;
  // Runs a copy because the worker writes arguments.txt beside its own file, here into a folder
  // that goes away with the test.
  const std::string worker = CopyInto(dir, FRESHEN_SIGNED_DEMO_WORKER_PATH);
  ScopedEnv exitCode("FRESHEN_DEMO_WORKER_EXIT_CODE", "4");
  const test::RunResult result = test::RunProgram({worker, "-IsStubExe"});
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_EQ(test::ReadFile(dir.Path() + "/arguments.txt"), "-IsStubExe\n");
}

}  // namespace
}  // namespace freshen
