// The signature appended to a downloaded worker: the framing read from the end of the file (a length
// that must never be trusted) and the whole check of the signed file against the test trust store.
#include <cstdlib>
#include <fstream>

#include "fuzz_target.h"
#include "linux/signed_file.h"
#include "platform/code_signature.h"
#include "text/convert.h"

using namespace freshen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    setenv("FRESHEN_TEST_WORKER_TRUST_STORE", FRESHEN_TEST_PKI_DIR "/ca.pem", 1);
    setenv("FRESHEN_TEST_WORKER_SIGNER", "Tessik Software Test Signer", 1);
    return fuzz::ScratchWorld() + "/TessikFreshenWorker.exe";
  }();
  const std::span<const std::uint8_t> bytes(data, size);
  signed_file::Parts parts;
  if (signed_file::Split(bytes, parts)) {
    fuzz::Require(parts.payload.data() == data && parts.signature.data() == data + parts.payload.size() &&
                      parts.payload.size() + parts.signature.size() + signed_file::kTrailerSize == size,
                  "the parts of a signed file lie end to end inside it");
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::u16string reason;
  if (!platform::VerifyCodeSignature(FromUtf8(path), reason))
    fuzz::Require(!reason.empty(), "a refusal says why");
  return 0;
}
