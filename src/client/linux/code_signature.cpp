#include "platform/code_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "linux/signed_file.h"
#include "platform/system_error.h"
#include "test_hooks.h"
#include "text/convert.h"

namespace freshen::platform {
namespace {

struct OpenSslFree {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(BIO* p) const { BIO_free_all(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
template <typename T>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

std::u16string WorkerSigner() {
  if (const std::optional<std::string> signer = test_hooks::WorkerSigner()) return FromUtf8(*signer);
  return build::kWorkerSigner;
}

std::string WorkerTrustStore() { return test_hooks::WorkerTrustStore().value_or(build::kWorkerTrustStore); }

// The texts of OpenSSL's queued errors, which are taken off the queue.
std::u16string OpenSslErrors() {
  std::string text;
  const char* data = nullptr;
  int flags = 0;
  while (unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    if (!text.empty()) text += "; ";
    const char* reason = ERR_reason_error_string(code);
    text += reason ? reason : "unknown error";
    if ((flags & ERR_TXT_STRING) && data && *data) text += std::string(" (") + data + ")";
  }
  return FromUtf8(text.empty() ? "no detail" : text);
}

// The whole open file, from its start, up to the largest worker accepted.
bool ReadFile(const ProgramFile& file, std::vector<std::uint8_t>& bytes, std::u16string& reason) {
  const int fd = static_cast<int>(file.Handle());
  std::uint8_t buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t count = pread(fd, buffer, sizeof buffer, offset);
    if (count == 0) return true;
    if (count < 0) {
      if (errno == EINTR) continue;
      reason = u"the file cannot be read: " + SystemErrorText(static_cast<std::uint32_t>(errno));
      return false;
    }
    if (bytes.size() + static_cast<std::size_t>(count) > build::kMaxWorkerSize) {
      reason = u"the file is larger than " + FromUtf8(std::to_string(build::kMaxWorkerSize)) + u" bytes";
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + count);
    offset += count;
  }
}

// The subject's one common name, as UTF-8; false when there is none or more than one.
bool CommonName(X509* certificate, std::string& name) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, index) >= 0) return false;
  unsigned char* utf8 = nullptr;
  const int length =
      ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
  if (length < 0) return false;
  OpenSslPtr<unsigned char> owner(utf8);
  name.assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  return true;
}

bool IsForCodeSigning(X509* certificate) {
  X509_check_purpose(certificate, -1, 0);  // fills the certificate's cached extension flags
  return (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0 &&
         (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) != 0;
}

bool VerifySignedBytes(const signed_file::Parts& parts, std::u16string& reason) {
  const unsigned char* der = parts.signature.data();
  const unsigned char* const derEnd = der + parts.signature.size();
  OpenSslPtr<CMS_ContentInfo> cms(
      d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(parts.signature.size())));
  if (!cms || der != derEnd || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      CMS_is_detached(cms.get()) != 1) {
    reason = u"the signature is damaged";
    return false;
  }
  if (sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1) {
    reason = u"the signature does not have exactly one signer";
    return false;
  }

  const std::string trustStore = WorkerTrustStore();
  OpenSslPtr<X509_STORE> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), trustStore.c_str()) != 1) {
    reason = u"the trust store \"" + FromUtf8(trustStore) + u"\" cannot be read: " + OpenSslErrors();
    return false;
  }
  // Any purpose for the chain; the signer's own certificate must be meant for code signing (below).
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

  // The payload behind a buffer, not as a bare memory stream: of that, CMS_verify makes a copy of its
  // own that it leaks when the signature names a digest it cannot compute.
  OpenSslPtr<BIO> content(BIO_new(BIO_f_buffer()));
  BIO* const payload = BIO_new_mem_buf(parts.payload.data(), static_cast<int>(parts.payload.size()));
  if (content && payload) {
    BIO_push(content.get(), payload);
  } else {
    BIO_free(payload);
    content.reset();
  }
  if (!content || CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1) {
    reason = u"the signature does not verify: " + OpenSslErrors();
    return false;
  }

  OpenSslPtr<STACK_OF(X509)> signers(CMS_get0_signers(cms.get()));
  X509* signer = signers && sk_X509_num(signers.get()) == 1 ? sk_X509_value(signers.get(), 0) : nullptr;
  std::string name;
  if (!signer || !CommonName(signer, name)) {
    reason = u"the signer's certificate has no single common name";
    return false;
  }
  const std::u16string expected = WorkerSigner();
  if (name != ToUtf8(expected)) {
    reason = u"the signer is \"" + FromUtf8(name) + u"\", not \"" + expected + u"\"";
    return false;
  }
  if (!IsForCodeSigning(signer)) {
    reason = u"the signer's certificate is not meant for code signing";
    return false;
  }
  return true;
}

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
  reason.clear();
  ERR_clear_error();
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(file, bytes, reason)) return false;
  signed_file::Parts parts;
  if (!signed_file::Split(bytes, parts)) {
    reason = signed_file::HasMagic(bytes) ? u"the signature is damaged" : u"the file carries no signature";
    return false;
  }
  const bool ok = VerifySignedBytes(parts, reason);
  ERR_clear_error();
  return ok;
}

}  // namespace freshen::platform
