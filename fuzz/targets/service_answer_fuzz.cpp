// The service's answer to a check, as the Internet layer hands it over (one character per byte),
// through the check's own reading and decision. The first byte chooses a quick check or a worker
// request; the rest is the answer.
#include <algorithm>
#include <initializer_list>

#include "fuzz_target.h"
#include "protocol/service_answer.h"
#include "text/convert.h"

using namespace freshen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchWorld();
  if (size == 0) return 0;
  const bool quickCheck = (data[0] & 1) != 0;
  QuickCheck updater;
  const std::int32_t code = ReadServiceAnswer(FromLatin1(fuzz::Bytes(data + 1, size - 1)), updater, quickCheck);

  const auto quickCheckCodes = {SERVER_NOT_REACHED, SERVER_ERROR, NO_UPDATE, UPDATE_AVAILABLE, UPGRADE_AVAILABLE,
                                UPDATE_AND_UPGRADE_AVAILABLE};
  const auto workerCodes = {SERVER_NOT_REACHED, SERVER_ERROR, NEW_WORKER_AVAILABLE, USE_OLD_WORKER,
                            NO_WORKER_AVAILABLE};
  fuzz::Require(std::ranges::count(quickCheck ? quickCheckCodes : workerCodes, code) == 1,
                "an answer leads to a result code of its kind of check");
  return 0;
}
