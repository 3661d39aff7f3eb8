/*
 * Decides by its Authenticode signature whether a program file is accepted as the worker. The
 * overload for a path opens the file and hands it to the one for an open file, which checks the
 * handle, the size, the trust provider's verdict, the chain's status and the signer's common name
 * in that order. The first check that fails writes its reason and ends the run. Signer and
 * certificate are read from the state that TrustCheck holds after Verify, so they are valid only
 * while that object lives.
 */
#include "platform/code_signature.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <memory>
#include <string>

#include "build_settings.h"
#include "platform/system_error.h"
#include "test_hooks.h"
#include "text/convert.h"
#include "win32/chain_trust.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

// The name from the test hook, when there is one, takes the place of the name from the build
// settings.
std::u16string WorkerSigner() {
  if (const std::optional<std::string> signer = test_hooks::WorkerSigner()) return FromUtf8(*signer);
  return build::kWorkerSigner;
}

std::u16string Hex(std::uint32_t value) {
  // "0x", eight digits and the terminating NUL take 11 of the 16 places.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return FromUtf8(text);
}

// The system's text of a trust result, with its number.
std::u16string ResultText(LONG result) {
  const std::uint32_t code = static_cast<std::uint32_t>(result);
  std::u16string text = SystemErrorText(code);
  // When the system has no text for the number, the result is the bracketed number alone, without
  // a leading blank.
  return (text.empty() ? u"" : text + u" ") + u"(" + Hex(code) + u")";
}

// The subject's one common name; false when there is none or more than one.
bool CommonName(PCCERT_CONTEXT certificate, std::u16string& name) {
  CERT_NAME_INFO* subject = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_UNICODE_NAME, certificate->pCertInfo->Subject.pbData,
                           certificate->pCertInfo->Subject.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &subject,
                           &size)) {
    return false;
  }
  // CRYPT_DECODE_ALLOC_FLAG made the decoder allocate the structure with LocalAlloc, so it has to
  // be released with LocalFree.
  const std::unique_ptr<CERT_NAME_INFO, decltype(&LocalFree)> owner(subject, &LocalFree);
  int found = 0;
  for (DWORD r = 0; r < subject->cRDN; ++r) {
    const CERT_RDN& rdn = subject->rgRDN[r];
    for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
      const CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
      if (std::string_view(attribute.pszObjId) != szOID_COMMON_NAME) continue;
      // Some systems count the terminating NUL in the value; a NUL inside it stays and never matches.
      std::wstring_view text(reinterpret_cast<const wchar_t*>(attribute.Value.pbData),
                             attribute.Value.cbData / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
      name = FromWide(text);
      ++found;
    }
  }
  // All common names are counted instead of stopping at the first, so a subject with two is
  // refused and none is picked. The caller's name may have been written even when this is false.
  return found == 1;
}

// Closes the trust provider's state of a check when the check is done.
class TrustCheck {
 public:
  TrustCheck(const ProgramFile& file, const std::wstring& path) : mPath(path) {
    mFileInfo.cbStruct = sizeof mFileInfo;
    mFileInfo.pcwszFilePath = mPath.c_str();
    // The provider reads through this handle, so it checks the file that is already open and does
    // not open the path again.
    mFileInfo.hFile = reinterpret_cast<HANDLE>(file.Handle());
    mData.cbStruct = sizeof mData;
    mData.dwUIChoice = WTD_UI_NONE;
    mData.fdwRevocationChecks = WTD_REVOKE_NONE;  // revocation as the system's policy decides
    mData.dwUnionChoice = WTD_CHOICE_FILE;
    mData.pFile = &mFileInfo;
    mData.dwStateAction = WTD_STATEACTION_VERIFY;
  }
  ~TrustCheck() {
    // The close call needs the same mData, because Verify stored the state handle in it; without
    // this call the provider's state would leak.
    mData.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &mAction, &mData);
  }
  // mData points to mFileInfo, which points to the text in mPath, so a copy would still refer to
  // the original's members.
  TrustCheck(const TrustCheck&) = delete;
  TrustCheck& operator=(const TrustCheck&) = delete;

  // INVALID_HANDLE_VALUE in place of a window tells the provider that no user is there to be
  // asked.
  LONG Verify() { return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &mAction, &mData); }
  // The signer the check found, with its certificate chain; null when there is none.
  CRYPT_PROVIDER_SGNR* Signer() {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(mData.hWVTStateData);
    return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  }

 private:
  std::wstring mPath;
  GUID mAction = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO mFileInfo{};
  WINTRUST_DATA mData{};
};

}  // namespace

bool VerifyCodeSignature(const std::u16string& path, std::u16string& reason) {
  ProgramFile file;
  if (const std::uint32_t error = file.Open(path); error != 0) {
    reason = u"the file cannot be opened: " + SystemErrorText(error);
    return false;
  }
  return VerifyCodeSignature(file, reason);
}

bool VerifyCodeSignature(const ProgramFile& file, std::u16string& reason) {
  // Cleared first, so that an accepted file leaves no text from an earlier check.
  reason.clear();
  if (!file.IsOpen()) {
    reason = u"the file cannot be opened: " + SystemErrorText(ERROR_INVALID_HANDLE);
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file.Handle()), &size)) {
    reason = u"the file cannot be read: " + SystemErrorText(GetLastError());
    return false;
  }
  // Tested before Verify, which has to hash the file; a file of exactly the limit still passes.
  if (static_cast<unsigned long long>(size.QuadPart) > build::kMaxWorkerSize) {
    reason = u"the file is larger than " + FromUtf8(std::to_string(build::kMaxWorkerSize)) + u" bytes";
    return false;
  }

  TrustCheck check(file, Wide(file.Path()));
  const LONG result = check.Verify();
  // These two results mean that no signature was found to judge, so they get a text of their own,
  // apart from a signature that fails.
  if (result == TRUST_E_NOSIGNATURE || result == TRUST_E_SUBJECT_FORM_UNKNOWN) {
    reason = u"the file carries no signature: " + ResultText(result);
    return false;
  }
  if (result != ERROR_SUCCESS) {
    reason = u"the signature does not verify: " + ResultText(result);
    return false;
  }
  CRYPT_PROVIDER_SGNR* signer = check.Signer();
  // The chain context is dereferenced and certificate 0 fetched below, so both must be there even
  // after a successful result.
  if (!signer || !signer->pChainContext || signer->csCertChain == 0) {
    reason = u"the signature does not verify: no signer was found";
    return false;
  }
  if (const DWORD status = signer->pChainContext->TrustStatus.dwErrorStatus; ChainRefusesSignature(status)) {
    reason = u"the signature does not verify: the certificate chain is not trusted (status " + Hex(status) + u")";
    return false;
  }
  // Index 0 is the signer's own certificate; its issuers follow at higher indexes.
  CRYPT_PROVIDER_CERT* certificate = WTHelperGetProvCertFromChain(signer, 0);
  std::u16string name;
  if (!certificate || !certificate->pCert || !CommonName(certificate->pCert, name)) {
    reason = u"the signer's certificate has no single common name";
    return false;
  }
  const std::u16string expected = WorkerSigner();
  // The whole name must match, case included. The name proves something only after the chain check
  // above, since a self-made certificate can carry any name.
  if (name != expected) {
    reason = u"the signer is \"" + name + u"\", not \"" + expected + u"\"";
    return false;
  }
  return true;
}

}  // namespace freshen::platform
