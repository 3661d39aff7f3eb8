// The response document inside the service's answer (UTF-8), read into the updater and decided on.
// The first byte chooses a quick check or a worker request; the rest is the document.
#include "fuzz_target.h"
#include "protocol/service_answer.h"

using namespace freshen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchWorld();
  if (size == 0) return 0;
  const bool quickCheck = (data[0] & 1) != 0;
  QuickCheck updater;
  LoadAndReadResponseXML(fuzz::Bytes(data + 1, size - 1), updater);
  const std::int32_t code = DecideResult(updater, quickCheck);
  fuzz::Require(updater.mServerError == 0 || code == SERVER_ERROR, "a server error decides the result");
  fuzz::Require(!quickCheck || updater.mServerError != 0 ||
                    (code == UPDATE_AVAILABLE || code == UPDATE_AND_UPGRADE_AVAILABLE) ==
                        !updater.mMaxUpdateableVersion.empty(),
                "a quick check offers an update exactly when the answer names a build");
  return 0;
}
