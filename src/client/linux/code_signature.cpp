#include "platform/code_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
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

// A signature with its certificates takes a few kilobytes; a larger one is not read.
constexpr std::uint64_t kMaxSignatureSize = 1024 * 1024;
// The payload is read in pieces of this size: few reads, and little memory for any worker.
constexpr long kPayloadReadSize = 256 * 1024;

std::u16string ReadFailure(int error) {
  return u"the file cannot be read: " + SystemErrorText(static_cast<std::uint32_t>(error));
}

// Exactly `into.size()` bytes of the file from `offset`; a file that ends before counts as unreadable.
bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into, std::u16string& reason) {
  while (!into.empty()) {
    const ssize_t count = pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      reason = ReadFailure(count < 0 ? errno : EIO);
      return false;
    }
    into = into.subspan(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

// The payload as the signature check reads it: the file's first `size` bytes, handed out in the
// pieces the reader asks for, so that the file is never held in memory whole.
struct PayloadSource {
  int fd = -1;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  int error = 0;  // the read's system error, when one failed
};

int ReadPayload(BIO* bio, char* out, int wanted) {
  auto* source = static_cast<PayloadSource*>(BIO_get_data(bio));
  const std::uint64_t left = source->size - source->offset;
  if (left == 0 || wanted <= 0) return 0;
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(wanted)));
  for (;;) {
    const ssize_t got = pread(source->fd, out, count, static_cast<off_t>(source->offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      source->error = got < 0 ? errno : EIO;  // an error, or a file shorter than it was
      return -1;
    }
    source->offset += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
  }
}

long ControlPayload(BIO* bio, int command, long, void*) {
  const auto* source = static_cast<const PayloadSource*>(BIO_get_data(bio));
  if (command == BIO_CTRL_EOF) return source->offset == source->size ? 1 : 0;
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// A source of the payload's bytes for OpenSSL, read through a buffer of kPayloadReadSize (OpenSSL
// itself asks for a few kilobytes at a time); null when none can be made. The source outlives it.
OpenSslPtr<BIO> PayloadBio(PayloadSource& source) {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "worker payload");
    if (made && (BIO_meth_set_read(made, ReadPayload) != 1 || BIO_meth_set_ctrl(made, ControlPayload) != 1)) {
      BIO_meth_free(made);
      made = nullptr;
    }
    return made;
  }();
  if (!method) return nullptr;
  OpenSslPtr<BIO> buffer(BIO_new(BIO_f_buffer()));
  BIO* const file = BIO_new(method);
  if (!buffer || !file || BIO_set_read_buffer_size(buffer.get(), kPayloadReadSize) != 1) {
    BIO_free(file);
    return nullptr;
  }
  BIO_set_data(file, &source);
  BIO_set_init(file, 1);
  BIO_push(buffer.get(), file);
  return buffer;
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

// The signature's DER over the payload that `source` reads.
bool VerifySignature(std::span<const std::uint8_t> signature, PayloadSource& source, std::u16string& reason) {
  const unsigned char* der = signature.data();
  const unsigned char* const derEnd = der + signature.size();
  OpenSslPtr<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &der, static_cast<long>(signature.size())));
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

  // The digest is computed as CMS_verify reads the payload through the source, piece by piece.
  OpenSslPtr<BIO> content = PayloadBio(source);
  if (!content || CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1) {
    reason =
        source.error != 0 ? ReadFailure(source.error) : u"the signature does not verify: " + OpenSslErrors();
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
  const int fd = static_cast<int>(file.Handle());
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    reason = ReadFailure(errno);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > build::kMaxWorkerSize) {
    reason = u"the file is larger than " + FromUtf8(std::to_string(build::kMaxWorkerSize)) + u" bytes";
    return false;
  }
  // The trailer, or the whole file when it is shorter than one.
  std::array<std::uint8_t, signed_file::kTrailerSize> trailer{};
  const std::span<std::uint8_t> tail = std::span(trailer).last(std::min<std::size_t>(trailer.size(), size));
  if (!ReadAt(fd, size - tail.size(), tail, reason)) return false;
  signed_file::Layout layout;
  if (!signed_file::Locate(tail, size, layout) || layout.signatureSize > kMaxSignatureSize) {
    reason = signed_file::HasMagic(tail) ? u"the signature is damaged" : u"the file carries no signature";
    return false;
  }
  std::vector<std::uint8_t> signature(static_cast<std::size_t>(layout.signatureSize));
  if (!ReadAt(fd, layout.payloadSize, signature, reason)) return false;
  PayloadSource source{fd, 0, layout.payloadSize, 0};
  const bool ok = VerifySignature(signature, source, reason);
  ERR_clear_error();
  return ok;
}

}  // namespace freshen::platform
