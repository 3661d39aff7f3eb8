// The update result codes and the pair that a check or a worker run returns.
#pragma once

#include <cstdint>

namespace freshen {

enum UpdateResult : std::int32_t {
  CHECK_NOT_DUE = 0,
  NO_UPDATE = 1,
  UPDATE_AVAILABLE = 3,
  UPDATE_AND_UPGRADE_AVAILABLE = 4,
  NEW_WORKER_AVAILABLE = 5,
  USE_OLD_WORKER = 6,
  NO_WORKER_AVAILABLE = 7,
  SERVER_NOT_REACHED = 9,
  NO_INTERNET_CONNECTION = 10,
  REQUEST_NOT_BUILT = 11,
  SERVER_ERROR = 12,
  WORKER_FAILED = 14,
  UPGRADE_AVAILABLE = 16,
};

struct CheckResult {
  std::int32_t mResultCode = 0;
  std::int32_t mUpdateId = 0;
};

}  // namespace freshen
