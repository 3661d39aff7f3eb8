// Runs the built freshen-sign as the build and the release process run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "linux/signed_file.h"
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
using test::TestPkiFile;

// The payload that a signed file's trailer marks off; empty when it has no well-formed trailer.
std::string PayloadOf(const std::string& bytes) {
  // The payload refers to the bytes passed in, so it is copied into a string of its own. An empty
  // result can also mean an empty payload; the tests therefore compare with a program that is not
  // empty.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  signed_file::Parts parts;
  if (!signed_file::Split({data, bytes.size()}, parts)) return std::string();
  return std::string(reinterpret_cast<const char*>(parts.payload.data()), parts.payload.size());
}

// The allocation hooks of the sanitizer runtime; absent (null) in a build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

constexpr char kProgramBytes[] = "#!program\r\n\0\x01\x02 bytes\n";
// The length is given because the bytes contain a null, where a plain conversion would stop. The 1
// taken off is the null that ends the literal. With the line ends and control bytes, this shows
// any change made to the data as text.
const std::string kProgram(kProgramBytes, sizeof kProgramBytes - 1);

class FreshenSignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the tests name the trust store";
    test::WriteFile(mInput, kProgram);
    // A mode that a newly made file would hardly have by default, so the first test can tell that
    // the output takes it over from the input.
    ASSERT_EQ(chmod(mInput.c_str(), 0750), 0);
  }

  // The name picks a certificate and key of the same pair. Input and output may be the same path,
  // which signs in place.
  test::RunResult Sign(const std::string& name, const std::string& input, const std::string& output) {
    return test::RunProgram({FRESHEN_SIGN_PATH, "--cert", TestPkiFile(name + ".pem"), "--key",
                             TestPkiFile(name + ".key"), input, output});
  }

  // Asks the client's own verification, in this process, and adds its reason to the test's output
  // on failure.
  bool Verified(const std::string& path) {
    std::u16string reason;
    const bool ok = platform::VerifyCodeSignature(FromUtf8(path), reason);
    EXPECT_TRUE(ok) << ToUtf8(reason);
    return ok;
  }

  // The paths below are built from mDir, so it must stay declared before them.
  TempDir mDir;
  const std::string mInput = mDir.Path() + "/program";
  const std::string mOutput = mDir.Path() + "/TessikFreshenWorker.exe";
  // The client's verification takes its trusted root and the signer's expected name from these two
  // variables, so they must be set before Verified() is called.
  ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", TestPkiFile("ca.pem")};
  ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer"};
};

TEST_F(FreshenSignTest, AppendsASignatureThatTheClientAccepts) {
  const test::RunResult result = Sign("signer", mInput, mOutput);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string signedBytes = test::ReadFile(mOutput);
  EXPECT_EQ(signedBytes.substr(0, kProgram.size()), kProgram);
  // The mark is eight bytes with its closing null, so the length is given to keep that null in the
  // comparison.
  EXPECT_EQ(signedBytes.substr(signedBytes.size() - 8), std::string("TFSIGv1\0", 8));
  EXPECT_EQ(PayloadOf(signedBytes), kProgram);
  EXPECT_EQ(test::ReadFile(mInput), kProgram);
  struct stat info {};
  ASSERT_EQ(stat(mOutput.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  EXPECT_TRUE(Verified(mOutput));
  // The working file beside the output must be gone once the tool has succeeded.
  EXPECT_FALSE(std::filesystem::exists(mOutput + ".signing"));
}

// If the old signature were kept and a new one added behind it, the payload would be the program
// plus the first signature, and the comparison with kProgram would fail.
TEST_F(FreshenSignTest, ReSigningReplacesTheSignature) {
  ASSERT_EQ(Sign("othersigner", mInput, mOutput).exitCode, 0);
  // Signed again in place, by the expected signer: only the new signature remains.
  const test::RunResult result = Sign("signer", mOutput, mOutput);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string twiceSigned = test::ReadFile(mOutput);
  EXPECT_EQ(PayloadOf(twiceSigned), kProgram);
  EXPECT_TRUE(Verified(mOutput));
}

// A program of several pieces of the tool's reading, the last one partial, with bytes of every value;
// signed, then signed again in place: the client accepts both, over exactly the program's bytes.
TEST_F(FreshenSignTest, SignsALargeProgramOverAllItsBytes) {
  std::string program(3 * 1024 * 1024 + 17, '\0');
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(17);
  for (char& c : program) c = static_cast<char>(random());
  test::WriteFile(mInput, program);
  // The order matters: the first pass creates mOutput, and the second takes it as its input and
  // signs it in place.
  for (const std::string& input : {mInput, mOutput}) {
    SCOPED_TRACE(input);
    const test::RunResult result = Sign("signer", input, mOutput);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string signedBytes = test::ReadFile(mOutput);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of random bytes.
    EXPECT_TRUE(PayloadOf(signedBytes) == program);
    EXPECT_TRUE(Verified(mOutput));
  }
}

// The input is never held whole: in a sanitizer build, where the tool may allocate no block above a
// few MiB, it still signs an input far larger.
TEST_F(FreshenSignTest, ALargeInputIsSignedWithoutHoldingItInMemory) {
  // The hook is declared weak, so its address is null when no sanitizer runtime is linked in, and
  // the memory limit below would have no effect.
  if (!&__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "needs a sanitizer build's allocator";
  const char* const options = std::getenv("ASAN_OPTIONS");
  // Added behind the options already set, so these stay in force. The sanitizer reads the variable
  // when a program starts, so the limit applies to the tool run below and not to this test
  // process.
  ScopedEnv bounded("ASAN_OPTIONS", std::string(options ? options : "") + ":max_allocation_size_mb=4");
  // At 48 MiB the input is twelve times the largest block allowed, so a tool that read it into one
  // buffer would fail.
  ASSERT_EQ(truncate(mInput.c_str(), 48 * 1024 * 1024), 0);  // the rest a hole of zeros
  const test::RunResult result = Sign("signer", mInput, mOutput);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Verified(mOutput));
}

TEST_F(FreshenSignTest, RefusesBadInputWithoutWritingAnOutput) {
  // Ends in the signature mark, but the eight bytes before it fit no real signature. Such a file
  // must be refused, not signed as if it were an unsigned program. The length 16 keeps the closing
  // null of the mark.
  const std::string damaged = mDir.Path() + "/damaged";
  test::WriteFile(damaged, kProgram + std::string("\xff\xff\xff\xff\xff\xff\xff\x7f"
                                            "TFSIGv1\0",
                                            16));
  // An empty name gives the folder itself, to which the cases add their file names.
  const std::string pki = TestPkiFile("");
  // Exit code 2 again stands for a faulty command line and 1 for files that cannot be used. The
  // mixed pairs have readable parts that do not belong together or stand in the wrong place, so
  // each must get a message of its own.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"no arguments", {}, 2, "--cert and --key are required"},
      {"one file",
       {"--cert", pki + "signer.pem", "--key", pki + "signer.key", mInput},
       2,
       "exactly one INPUT"},
      {"unknown option", {"--digest", "sha1", mInput, mOutput}, 2, "unknown option --digest"},
      {"missing input",
       {"--cert", pki + "signer.pem", "--key", pki + "signer.key", mDir.Path() + "/none", mOutput},
       1,
       "cannot open"},
      {"damaged signature",
       {"--cert", pki + "signer.pem", "--key", pki + "signer.key", damaged, mOutput},
       1,
       "damaged signature"},
      {"someone else's key",
       {"--cert", pki + "signer.pem", "--key", pki + "othersigner.key", mInput, mOutput},
       1,
       "is not the key of"},
      {"a key as certificate",
       {"--cert", pki + "signer.key", "--key", pki + "signer.key", mInput, mOutput},
       1,
       "no readable certificates"},
      {"a certificate as key",
       {"--cert", pki + "signer.pem", "--key", pki + "signer.pem", mInput, mOutput},
       1,
       "no readable private key"},
      {"missing chain",
       {"--cert", pki + "signer.pem", "--key", pki + "signer.key", "--chain", pki + "none.pem", mInput,
        mOutput},
       1,
       "cannot open"},
      {"output folder missing",
       {"--cert", pki + "signer.pem", "--key", pki + "signer.key", mInput, mDir.Path() + "/none/out"},
       1,
       "cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {FRESHEN_SIGN_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::RunResult result = test::RunProgram(argv);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // All the cases share one folder, so an output written by one would also fail the cases after
    // it; the first failure is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(mOutput));
  }
}

}  // namespace
}  // namespace freshen
