#include "platform/code_signature.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "build_settings.h"
#include "support/file_bytes.h"
#include "support/loopback_service.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "text/convert.h"

// The allocation hooks of the sanitizer runtime; absent (null) in a build without one.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace freshen {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::TestPkiFile;

// Line ends of both kinds and a zero byte: a signature over canonicalised text would not match.
constexpr char kPayloadBytes[] =
    "\x7f"
    "ELF fake program\r\nline two\n\0\xff tail";
const std::string kPayload(kPayloadBytes, sizeof kPayloadBytes - 1);

class CodeSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the tests name the trust store";
    test::WriteFile(mPayloadFile, kPayload);
  }

  // The payload signed by the freshen-sign tool with one of the test PKI's certificates.
  std::string SignedBy(const std::string& name, const std::vector<std::string>& extra = {}) {
    const std::string output = mDir.Path() + "/signed-" + name;
    Sign(name, extra, mPayloadFile, output);
    return test::ReadFile(output);
  }

  void Sign(const std::string& name, const std::vector<std::string>& extra, const std::string& input,
            const std::string& output) {
    std::vector<std::string> argv = {FRESHEN_SIGN_PATH, "--cert", TestPkiFile(name + ".pem"), "--key",
                                     TestPkiFile(name + ".key")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {input, output});
    const test::RunResult result = test::RunProgram(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }

  bool Verify(const std::string& path, std::u16string& reason) {
    return platform::VerifyCodeSignature(FromUtf8(path), reason);
  }

  TempDir mDir;
  const std::string mPayloadFile = mDir.Path() + "/payload";
  ScopedEnv mTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", TestPkiFile("ca.pem")};
  ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer"};
};

// The bytes with one byte changed, and with another DER length in the trailer.
std::string Flipped(std::string bytes, std::size_t at, char mask) {
  bytes[at] = static_cast<char>(bytes[at] ^ mask);
  return bytes;
}

std::string WithLength(std::string bytes, std::uint64_t length) {
  for (std::size_t i = 0; i < 8; ++i) bytes[bytes.size() - 16 + i] = static_cast<char>(length >> (8 * i));
  return bytes;
}

TEST_F(CodeSignatureTest, AcceptsOnlyTheExpectedSignerOverTheExactFile) {
  const std::string good = SignedBy("signer");
  const std::size_t derSize = good.size() - 16 - kPayload.size();
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file at all
    const char16_t* reason;            // a part of the refusal's reason; nullptr: accepted
  } cases[] = {
      {"correct signature", good, nullptr},
      {"no file", std::nullopt, u"cannot be opened"},
      {"unsigned file", kPayload, u"carries no signature"},
      {"empty file", "", u"carries no signature"},
      {"one changed payload byte", Flipped(good, 5, 1), u"does not verify"},
      {"one changed signature byte", Flipped(good, good.size() - 17, 1), u"does not verify"},
      {"changed DER header", Flipped(good, kPayload.size(), 0x20), u"damaged"},
      {"truncated trailer", good.substr(0, good.size() - 3), u"carries no signature"},
      {"length beyond the file", WithLength(good, good.size() - 15), u"damaged"},
      {"huge length", WithLength(good, ~std::uint64_t{0}), u"damaged"},
      {"zero length", WithLength(good, 0), u"damaged"},
      {"length one short", WithLength(good, derSize - 1), u"damaged"},
      {"length one long", WithLength(good, derSize + 1), u"damaged"},
      {"signature only", good.substr(kPayload.size()), u"does not verify"},
      {"another signer of the trusted CA", SignedBy("othersigner"),
       u"the signer is \"Someone Else\", not \"Tessik Software Test Signer\""},
      {"the signer's name from an untrusted CA", SignedBy("untrustedsigner"), u"does not verify"},
      {"an untrusted CA that comes along",
       SignedBy("untrustedsigner", {"--chain", TestPkiFile("untrusted-ca.pem")}), u"does not verify"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mDir.Path() + "/worker";
    unlink(path.c_str());
    if (c.bytes) test::WriteFile(path, *c.bytes);
    std::u16string reason = u"stale";
    EXPECT_EQ(Verify(path, reason), c.reason == nullptr);
    if (c.reason) {
      EXPECT_NE(reason.find(c.reason), std::u16string::npos) << ToUtf8(reason);
    } else {
      EXPECT_EQ(reason, u"");
    }
  }
}

TEST_F(CodeSignatureTest, TheSignerNeedsACodeSigningCertificate) {
  // The loopback service's certificate: from the trusted CA, but for TLS servers.
  ScopedEnv signer("FRESHEN_TEST_WORKER_SIGNER", "localhost");
  const std::string path = mDir.Path() + "/worker";
  test::WriteFile(path, SignedBy("server"));
  std::u16string reason;
  EXPECT_FALSE(Verify(path, reason));
  EXPECT_EQ(reason, u"the signer's certificate is not meant for code signing");
}

TEST_F(CodeSignatureTest, TheTrustStoreAndSignerComeFromTheSettings) {
  const std::string path = mDir.Path() + "/worker";
  test::WriteFile(path, SignedBy("signer"));
  std::u16string reason;
  {
    ScopedEnv trustStore("FRESHEN_TEST_WORKER_TRUST_STORE", TestPkiFile("untrusted-ca.pem"));
    EXPECT_FALSE(Verify(path, reason));
    EXPECT_NE(reason.find(u"does not verify"), std::u16string::npos) << ToUtf8(reason);
  }
  {
    ScopedEnv trustStore("FRESHEN_TEST_WORKER_TRUST_STORE", mDir.Path() + "/missing.pem");
    EXPECT_FALSE(Verify(path, reason));
    EXPECT_NE(reason.find(u"trust store"), std::u16string::npos) << ToUtf8(reason);
  }
  {
    ScopedEnv name("FRESHEN_TEST_WORKER_SIGNER", std::nullopt);
    EXPECT_FALSE(Verify(path, reason));
    EXPECT_NE(reason.find(build::kWorkerSigner), std::u16string::npos) << ToUtf8(reason);
  }
  EXPECT_TRUE(Verify(path, reason)) << ToUtf8(reason);
}

// The largest single allocation while a check runs (sanitizer builds: their allocation hooks see
// every allocation, OpenSSL's included).
std::atomic<bool> gWatchingAllocations{false};
std::atomic<std::size_t> gLargestAllocation{0};

void NoteAllocation(const volatile void*, std::size_t size) {
  if (!gWatchingAllocations) return;
  std::size_t largest = gLargestAllocation;
  while (size > largest && !gLargestAllocation.compare_exchange_weak(largest, size)) {
  }
}
void NoteFree(const volatile void*) {}

// A worker far larger than any buffer of the check is checked in pieces, never held whole.
TEST_F(CodeSignatureTest, ALargeWorkerIsCheckedWithoutHoldingItInMemory) {
  if (!&__sanitizer_install_malloc_and_free_hooks)
    GTEST_SKIP() << "needs a sanitizer build's allocation hooks";
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
  ASSERT_TRUE(installed);
  constexpr std::size_t kLarge = 8 * 1024 * 1024;  // signing a larger one takes long in this build
  const std::string large = mDir.Path() + "/large";
  test::WriteFile(large, kPayload);
  ASSERT_EQ(truncate(large.c_str(), kLarge), 0);  // the rest a hole of zeros
  const std::string path = mDir.Path() + "/worker";
  Sign("signer", {}, large, path);
  unlink(large.c_str());
  const struct {
    const char* name;
    bool changed;  // one byte deep inside the payload changed after signing
  } cases[] = {{"as signed", false}, {"one byte changed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.changed) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(kLarge - 4096);
      file.put('\x01');
    }
    std::u16string reason;
    gLargestAllocation = 0;
    gWatchingAllocations = true;
    const bool accepted = Verify(path, reason);
    gWatchingAllocations = false;
    EXPECT_EQ(accepted, !c.changed) << ToUtf8(reason);
    EXPECT_LT(gLargestAllocation.load(), std::size_t{1024 * 1024});
  }
}

TEST_F(CodeSignatureTest, ALinkToASignedFileIsNotFollowed) {
  const std::string path = mDir.Path() + "/worker";
  test::WriteFile(path, SignedBy("signer"));
  const std::string link = mDir.Path() + "/link";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  std::u16string reason;
  EXPECT_FALSE(Verify(link, reason));
  EXPECT_NE(reason.find(u"cannot be opened"), std::u16string::npos) << ToUtf8(reason);
}

}  // namespace
}  // namespace freshen
