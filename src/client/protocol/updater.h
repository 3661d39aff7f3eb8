// The updater: one update check per run and, on the user's consent, the worker step. Start-up owns
// it; Check runs on the check thread, RunWorker on the worker thread after the check has ended.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/check_result.h"

namespace freshen {

class CmdLineInfo;
class WorkerHost;

class UpdaterBase {
 public:
  virtual ~UpdaterBase() = default;
  virtual CheckResult Check() = 0;
  virtual CheckResult RunWorker(WorkerHost& host) = 0;

  CmdLineInfo* mCmdLineInfo = nullptr;  // not owned; set by start-up
  int mServerError = 0;
  std::u16string mMaxUpdateableVersion;
  std::int32_t mMajorUpgradeVersion = 0;
  // Optional elements of the answer: the version an update brings and the two information pages.
  std::u16string mNewVersion;
  std::u16string mUpgradeInfoUrl;
  std::u16string mChangesUrl;
};

class QuickCheck : public UpdaterBase {
 public:
  ~QuickCheck() override = default;

  // The whole check, from the interval test to the result code; the update id is always 0.
  CheckResult Check() override;
  // Returns only when the worker could not be run, with WORKER_FAILED; after a started worker the
  // process ends.
  CheckResult RunWorker(WorkerHost& host) override;

  std::u16string mWorkerUrl;
};

}  // namespace freshen
