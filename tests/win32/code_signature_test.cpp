#include "platform/code_signature.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "build_settings.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "win32/chain_trust.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

using test::ClientPath;
using test::ScopedEnv;

class CodeSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!build::kTestHooks) GTEST_SKIP() << "only a test build lets the tests name the signer";
  }

  // The file at path checked; true when accepted, the reason in reason.
  bool Verify(const std::u16string& path, std::u16string& reason) {
    reason = u"stale";
    return platform::VerifyCodeSignature(path, reason);
  }

  test::TempDir mDir;
  const std::u16string mFolder = ClientPath(mDir.Path()) + u"\\";
  ScopedEnv mSigner{"FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer"};
};

TEST_F(CodeSignatureTest, RefusesFilesWithoutASignature) {
  const std::u16string program = mFolder + u"unsigned.exe";
  ASSERT_TRUE(test::CopyRecorder(program)) << "the recorder: " FRESHEN_TEST_ARGUMENTS_PATH;
  ASSERT_TRUE(test::PutFile(mFolder + u"text.exe", "MZ but nothing else"));
  ASSERT_TRUE(test::MakeFolder(mFolder + u"folder.exe"));
  const struct {
    const char* name;
    std::u16string path;
    const char16_t* reason;  // a part of the refusal's reason
  } cases[] = {
      {"an unsigned program", program, u"carries no signature"},
      {"no program at all", mFolder + u"text.exe", u"signature"},
      {"no file", mFolder + u"missing.exe", u"cannot be opened"},
      {"a folder", mFolder + u"folder.exe", u"cannot be opened"},
      {"a device", mFolder + u"NUL", u"cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string reason;
    EXPECT_FALSE(Verify(c.path, reason));
    EXPECT_NE(reason.find(c.reason), std::u16string::npos) << ToUtf8(reason);
  }
}

// Wine 8's trust provider accepts a chain to an untrusted root (0x20) or a partial one (0x10000), which
// the chain's status refuses; a revocation server out of reach is the system's policy to judge, as on
// Windows, where the provider has accepted it only when the policy allows.
TEST(ChainTrustTest, TheChainRefusesWhatTheTrustProviderMayHaveLetThrough) {
  const struct {
    DWORD status;
    bool refused;
  } cases[] = {
      {CERT_TRUST_NO_ERROR, false},
      {CERT_TRUST_REVOCATION_STATUS_UNKNOWN, false},
      {CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION, false},
      {CERT_TRUST_IS_UNTRUSTED_ROOT, true},
      {CERT_TRUST_IS_PARTIAL_CHAIN, true},
      {CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN, true},
      {CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_OFFLINE_REVOCATION, true},
      {CERT_TRUST_IS_NOT_TIME_VALID, true},
      {CERT_TRUST_IS_NOT_SIGNATURE_VALID, true},
      {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, true},
      {CERT_TRUST_IS_CYCLIC, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(platform::ChainRefusesSignature(c.status), c.refused);
  }
}

#ifdef FRESHEN_TEST_SIGNED_PROGRAMS_DIR
// The test program signed by the build (osslsigncode) with the test PKI's certificates, and a copy of
// the signed one with one byte changed. Wine 8 accepts a chain to an untrusted root where Windows does
// not; the check refuses it on both.
TEST_F(CodeSignatureTest, AcceptsOnlyTheExpectedSignerOverTheExactFile) {
  const std::u16string signedFolder = ClientPath(FRESHEN_TEST_SIGNED_PROGRAMS_DIR) + u"\\";
  std::string tampered = test::GetFile(signedFolder + u"signer.exe");
  ASSERT_GT(tampered.size(), 4096u);
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
  ASSERT_TRUE(test::PutFile(mFolder + u"tampered.exe", tampered));
  const struct {
    const char* name;
    std::u16string path;
    const char16_t* reason;  // a part of the refusal's reason; nullptr: accepted
  } cases[] = {
      {"the expected signer", signedFolder + u"signer.exe", nullptr},
      {"one changed byte", mFolder + u"tampered.exe", u"does not verify"},
      {"another signer of the trusted CA", signedFolder + u"othersigner.exe",
       u"the signer is \"Someone Else\", not \"Tessik Software Test Signer\""},
      {"the signer's name from an untrusted CA", signedFolder + u"untrustedsigner.exe", u"does not verify"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string reason;
    EXPECT_EQ(Verify(c.path, reason), c.reason == nullptr);
    if (c.reason) {
      EXPECT_NE(reason.find(c.reason), std::u16string::npos) << ToUtf8(reason);
    } else {
      EXPECT_EQ(reason, u"") << ToUtf8(reason);
    }
  }
  ScopedEnv signer("FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test");
  std::u16string reason;
  EXPECT_FALSE(Verify(signedFolder + u"signer.exe", reason)) << "a prefix of the name is another name";
}
#endif

}  // namespace
}  // namespace freshen
