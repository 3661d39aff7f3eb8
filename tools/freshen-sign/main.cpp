// freshen-sign: appends a code signature to a program file (layout: linux/signed_file.h).
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "linux/signed_file.h"

namespace {

using freshen::signed_file::Parts;

constexpr char kUsage[] =
    "usage: freshen-sign --cert CERT.pem --key KEY.pem [--chain EXTRA.pem] INPUT OUTPUT\n"
    "Signs INPUT with the certificate and its key and writes the signed file to OUTPUT; the signature\n"
    "of an input that is signed already is replaced. --chain adds the certificates of EXTRA.pem.\n";

struct OpenSslFree {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <typename T>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

struct Arguments {
  std::string cert;
  std::string key;
  std::string chain;
  std::string input;
  std::string output;
};

bool Fail(const std::string& message) {
  std::string detail;
  while (unsigned long code = ERR_get_error()) {
    const char* reason = ERR_reason_error_string(code);
    detail += std::string(detail.empty() ? ": " : "; ") + (reason ? reason : "unknown error");
  }
  std::fprintf(stderr, "freshen-sign: %s%s\n", message.c_str(), detail.c_str());
  return false;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    std::string* value = word == "--cert"    ? &args.cert
                         : word == "--key"   ? &args.key
                         : word == "--chain" ? &args.chain
                                             : nullptr;
    if (value) {
      if (i + 1 >= argc) return Fail(word + " needs a file");
      *value = argv[++i];
    } else if (word.size() > 1 && word[0] == '-') {
      return Fail("unknown option " + word);
    } else {
      files.push_back(word);
    }
  }
  if (args.cert.empty() || args.key.empty()) return Fail("--cert and --key are required");
  if (files.size() != 2) return Fail("give exactly one INPUT and one OUTPUT");
  args.input = files[0];
  args.output = files[1];
  return true;
}

OpenSslPtr<BIO> OpenPem(const std::string& path) {
  OpenSslPtr<BIO> bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) Fail("cannot open " + path);
  return bio;
}

bool ReadCertificates(const std::string& path, STACK_OF(X509) * certificates) {
  OpenSslPtr<BIO> bio = OpenPem(path);
  if (!bio) return false;
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    sk_X509_push(certificates, certificate);
  }
  // The loop ends at the end of the file, which OpenSSL reports as "no start line".
  if (ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE) ERR_clear_error();
  if (sk_X509_num(certificates) == 0 || ERR_peek_error() != 0)
    return Fail(path + " holds no readable certificates");
  return true;
}

// The file's bytes without a signature it carries already.
bool ReadPayload(const std::string& path, std::vector<std::uint8_t>& payload) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Fail("cannot read " + path);
  if (freshen::signed_file::HasMagic(bytes)) {
    Parts parts;
    if (!freshen::signed_file::Split(bytes, parts)) return Fail(path + " ends with a damaged signature");
    bytes.resize(parts.payload.size());
  }
  payload = std::move(bytes);
  return true;
}

bool Sign(const Arguments& args, const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& der) {
  OpenSslPtr<STACK_OF(X509)> certificates(sk_X509_new_null());
  if (!certificates || !ReadCertificates(args.cert, certificates.get())) return false;
  OpenSslPtr<X509> certificate(sk_X509_shift(certificates.get()));
  OpenSslPtr<STACK_OF(X509)> chain(sk_X509_new_null());
  if (!chain || (!args.chain.empty() && !ReadCertificates(args.chain, chain.get()))) return false;

  OpenSslPtr<BIO> keyBio = OpenPem(args.key);
  if (!keyBio) return false;
  OpenSslPtr<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!key) return Fail(args.key + " holds no readable private key");
  if (X509_check_private_key(certificate.get(), key.get()) != 1) {
    return Fail(args.key + " is not the key of " + args.cert);
  }

  constexpr unsigned int kFlags = CMS_DETACHED | CMS_BINARY;
  OpenSslPtr<BIO> content(BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
  OpenSslPtr<CMS_ContentInfo> cms(CMS_sign(nullptr, nullptr, chain.get(), nullptr, kFlags | CMS_PARTIAL));
  if (!content || !cms || !CMS_add1_signer(cms.get(), certificate.get(), key.get(), EVP_sha256(), kFlags) ||
      CMS_final(cms.get(), content.get(), nullptr, kFlags) != 1) {
    return Fail("signing failed");
  }
  unsigned char* out = nullptr;
  const int size = i2d_CMS_ContentInfo(cms.get(), &out);
  if (size <= 0) return Fail("signing failed");
  der.assign(out, out + size);
  OPENSSL_free(out);
  return true;
}

// Written beside the output and renamed over it, with the input's permissions.
bool WriteOutput(const Arguments& args, const std::vector<std::vector<std::uint8_t>>& pieces) {
  struct stat info {};
  if (stat(args.input.c_str(), &info) != 0)
    return Fail("cannot read " + args.input + ": " + std::strerror(errno));
  const std::string temporary = args.output + ".signing";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777);
  if (fd < 0) return Fail("cannot write " + temporary + ": " + std::strerror(errno));
  bool ok = fchmod(fd, info.st_mode & 0777) == 0;
  for (const auto& piece : pieces) {
    for (std::size_t done = 0; ok && done < piece.size();) {
      const ssize_t count = write(fd, piece.data() + done, piece.size() - done);
      if (count < 0 && errno == EINTR) continue;
      ok = count > 0;
      if (ok) done += static_cast<std::size_t>(count);
    }
  }
  const int error = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), args.output.c_str()) == 0) return true;
  const std::string text = std::strerror(ok ? errno : error);
  unlink(temporary.c_str());
  return Fail("cannot write " + args.output + ": " + text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Arguments args;
  if (!ParseArguments(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> der;
  if (!ReadPayload(args.input, payload) || !Sign(args, payload, der)) return 1;
  const std::vector<std::uint8_t> trailer = freshen::signed_file::Trailer(der.size());
  return WriteOutput(args, {payload, der, trailer}) ? 0 : 1;
}
