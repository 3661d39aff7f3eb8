// The worker step: fetch the update worker, check it, start it and end the client with its exit
// code. Runs on the worker thread.
#pragma once

#include "protocol/check_result.h"
#include "protocol/worker_host.h"

namespace freshen {

class QuickCheck;

// Returns only when the step failed, with WORKER_FAILED; after a started worker the process ends.
CheckResult RunWorkerStep(QuickCheck& updater, WorkerHost& host);

}  // namespace freshen
