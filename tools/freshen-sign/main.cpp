// freshen-sign: appends a code signature to a program file (layout: linux/signed_file.h).
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "linux/signed_file.h"

namespace {

// The payload is read, digested and copied in pieces of this size: the memory needed stays small
// whatever the size of the input.
constexpr std::size_t kPieceSize = 1024 * 1024;
// Detached keeps the payload out of the CMS structure, since the output file holds it already;
// binary stops OpenSSL from translating line endings, which would change the digest.
constexpr unsigned int kSignFlags = CMS_DETACHED | CMS_BINARY;

constexpr char kUsage[] =
    "usage: freshen-sign --cert CERT.pem --key KEY.pem [--chain EXTRA.pem] INPUT OUTPUT\n"
    "Signs INPUT with the certificate and its key and writes the signed file to OUTPUT; the signature\n"
    "of an input that is signed already is replaced. --chain adds the certificates of EXTRA.pem.\n";

// One deleter for all the OpenSSL types used here; the overload is picked by pointer type. The
// certificate stack is freed together with the certificates in it.
struct OpenSslFree {
  void operator()(BIO* p) const { BIO_free_all(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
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

// Prints the message followed by the queued OpenSSL errors, as in "message: first; second", and
// empties the queue so that they do not turn up in a later message. The result is always false, so
// callers can return it directly.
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
    // Null means the word is not an option that takes a file. An option given twice keeps its last
    // value.
    std::string* value = word == "--cert"    ? &args.cert
                         : word == "--key"   ? &args.key
                         : word == "--chain" ? &args.chain
                                             : nullptr;
    if (value) {
      if (i + 1 >= argc) return Fail(word + " needs a file");
      *value = argv[++i];
    } else if (word.size() > 1 && word[0] == '-') {
      // A lone "-" does not get here: it counts as a file name.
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

// Adds the certificates of a PEM file to the stack, which then owns them. A damaged certificate
// after good ones refuses the whole file, because its error is still queued after the loop.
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

// The input, open for reading, and how many of its first bytes are the program: all of them, or
// those before a signature it carries already.
struct Input {
  int fd = -1;
  std::uint64_t payloadSize = 0;
  mode_t mode = 0;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  // Closes the descriptor on every way out of main's scope; copying is deleted so that two objects
  // cannot close the same one.
  ~Input() {
    if (fd >= 0) close(fd);
  }
};

// Exactly `into.size()` bytes of the file from `offset`.
bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  while (!into.empty()) {
    // pread takes the offset explicitly and leaves the file position alone, so the trailer can be
    // read first and the payload from 0 afterwards.
    const ssize_t count = pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 is the end of the file: the range asked for is not all there, for example
    // because the file shrank after its size was taken.
    if (count <= 0) return false;
    into = into.subspan(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

bool OpenInput(const std::string& path, Input& input) {
  input.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (input.fd < 0) return Fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(input.fd, &info) != 0) return Fail("cannot read " + path + ": " + std::strerror(errno));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // Keeps the read, write and execute bits; set-user-ID, set-group-ID and sticky bits are not
  // carried over to the output.
  input.mode = info.st_mode & 0777;
  input.payloadSize = size;
  // The trailer, or the whole file when it is shorter than one.
  std::array<std::uint8_t, freshen::signed_file::kTrailerSize> trailer{};
  // For a 10-byte file shorter than the trailer, this is the last 10 bytes of the array, read from
  // offset 0. For an empty file it is empty, and ReadAt succeeds without reading.
  const std::span<std::uint8_t> tail = std::span(trailer).last(std::min<std::uint64_t>(trailer.size(), size));
  if (!ReadAt(input.fd, size - tail.size(), tail)) return Fail("cannot read " + path);
  if (freshen::signed_file::HasMagic(tail)) {
    freshen::signed_file::Layout layout;
    if (!freshen::signed_file::Locate(tail, size, layout))
      return Fail(path + " ends with a damaged signature");
    // Ending the payload before the old signature is what replaces it: neither the old signature
    // nor its trailer is digested or copied.
    input.payloadSize = layout.payloadSize;
  }
  return true;
}

// A signature of the certificate's key, ready for the payload's bytes.
OpenSslPtr<CMS_ContentInfo> StartSignature(const Arguments& args) {
  OpenSslPtr<STACK_OF(X509)> certificates(sk_X509_new_null());
  if (!certificates || !ReadCertificates(args.cert, certificates.get())) return nullptr;
  // The first certificate of the --cert file is the signer's. Others in that file are freed with
  // the stack and not embedded; extra ones come from --chain.
  OpenSslPtr<X509> certificate(sk_X509_shift(certificates.get()));
  OpenSslPtr<STACK_OF(X509)> chain(sk_X509_new_null());
  if (!chain || (!args.chain.empty() && !ReadCertificates(args.chain, chain.get()))) return nullptr;

  OpenSslPtr<BIO> keyBio = OpenPem(args.key);
  if (!keyBio) return nullptr;
  // Without a callback, OpenSSL asks for the passphrase itself when the key is encrypted.
  OpenSslPtr<EVP_PKEY> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    Fail(args.key + " holds no readable private key");
    return nullptr;
  }
  // Catches a mismatched pair here; a signature made with another key could not be verified with
  // this certificate.
  if (X509_check_private_key(certificate.get(), key.get()) != 1) {
    Fail(args.key + " is not the key of " + args.cert);
    return nullptr;
  }
  // Partial leaves the structure open: the signer is added next, and the content is digested later
  // in WriteSigned. No signer is passed here so that the digest can be chosen as SHA-256 below.
  OpenSslPtr<CMS_ContentInfo> cms(CMS_sign(nullptr, nullptr, chain.get(), nullptr, kSignFlags | CMS_PARTIAL));
  if (!cms || !CMS_add1_signer(cms.get(), certificate.get(), key.get(), EVP_sha256(), kSignFlags)) {
    Fail("signing failed");
    return nullptr;
  }
  return cms;
}

// Repeats after short writes and interruptions until all bytes are written; on false, errno tells
// the callers why.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return true;
}

// Copies the payload to `out` piece by piece, each piece also going to the signature's digest, then
// appends the signature and the trailer.
bool WriteSigned(const Arguments& args, const Input& input, CMS_ContentInfo* cms, int out) {
  // Reads errno when it is called, so it must directly follow the failed write.
  const auto writeFailed = [&] { return Fail("cannot write " + args.output + ": " + std::strerror(errno)); };
  // Needs the signer to be added already, since the signer's digest algorithm decides what this
  // chain computes. With detached content, the bytes written to it are digested and then dropped.
  OpenSslPtr<BIO> digest(CMS_dataInit(cms, nullptr));
  if (!digest) return Fail("signing failed");
  std::vector<std::uint8_t> piece(kPieceSize);
  for (std::uint64_t done = 0; done < input.payloadSize;) {
    // A payload of 2,500,000 bytes goes in pieces of 1,048,576, 1,048,576 and 402,848. The piece
    // size also keeps the casts to int below in range.
    const std::span<std::uint8_t> bytes = std::span(piece).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), input.payloadSize - done)));
    if (!ReadAt(input.fd, done, bytes)) return Fail("cannot read " + args.input);
    if (BIO_write(digest.get(), bytes.data(), static_cast<int>(bytes.size())) !=
        static_cast<int>(bytes.size()))
      return Fail("signing failed");
    if (!WriteAll(out, bytes)) return writeFailed();
    done += bytes.size();
  }
  (void)BIO_flush(digest.get());
  // Completes the signature from the finished digest, so it has to come after the last piece and
  // before the encoding.
  if (CMS_dataFinal(cms, digest.get()) != 1) return Fail("signing failed");
  unsigned char* der = nullptr;
  const int size = i2d_CMS_ContentInfo(cms, &der);
  // i2d_CMS_ContentInfo allocates the buffer because der is null; owning it before the size check
  // frees it on each return.
  const OpenSslPtr<unsigned char> owner(der);
  if (size <= 0) return Fail("signing failed");
  // The trailer goes last, where OpenInput looks for it, and is built from the signature's size.
  return (WriteAll(out, {der, static_cast<std::size_t>(size)}) &&
          WriteAll(out, freshen::signed_file::Trailer(static_cast<std::size_t>(size)))) ||
         writeFailed();
}

// Written beside the output and renamed over it, with the input's permissions.
bool WriteOutput(const Arguments& args, const Input& input, CMS_ContentInfo* cms) {
  // In the same folder as the output, so the rename stays within one file system and replaces the
  // output in one step. INPUT and OUTPUT may be the same file: the open descriptor keeps reading
  // the old one.
  const std::string temporary = args.output + ".signing";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, input.mode);
  if (fd < 0) return Fail("cannot write " + temporary + ": " + std::strerror(errno));
  // The mode given to open is reduced by the umask, and is ignored for a leftover temporary file;
  // fchmod sets it exactly. With umask 022, 0775 would otherwise become 0755.
  bool ok = fchmod(fd, input.mode) == 0 || Fail("cannot write " + temporary + ": " + std::strerror(errno));
  ok = ok && WriteSigned(args, input, cms, fd);
  // The descriptor is closed in any case, but a close error is reported only when nothing failed
  // before. It can be the first sign that written data was not stored.
  if (close(fd) != 0 && ok) ok = Fail("cannot write " + temporary + ": " + std::strerror(errno));
  if (ok && rename(temporary.c_str(), args.output.c_str()) != 0)
    ok = Fail("cannot write " + args.output + ": " + std::strerror(errno));
  // Covers a failed rename too; an existing output is left as it was.
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

// Exits with 0 on success or help, 2 for wrong arguments and 1 when reading, signing or writing
// fails. Nothing is written until the input and the key have been accepted.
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
  Input input;
  if (!OpenInput(args.input, input)) return 1;
  const OpenSslPtr<CMS_ContentInfo> cms = StartSignature(args);
  return cms && WriteOutput(args, input, cms.get()) ? 0 : 1;
}
