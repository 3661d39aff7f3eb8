/*
 * Runs one update check from start to result code: test whether it is due, build the request, post
 * it, read the answer and, if asked, store the outcome. The answer is read into this same object,
 * whose members RunWorker then passes on to the worker step.
 */
#include "protocol/updater.h"

#include <memory>
#include <string>

#include "info/command_line.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "platform/network_state.h"
#include "protocol/check_interval.h"
#include "protocol/request_document.h"
#include "protocol/service_answer.h"
#include "protocol/stored_outcome.h"
#include "protocol/web_service_call.h"
#include "protocol/worker_step.h"

namespace freshen {

CheckResult QuickCheck::Check() {
  // Takes the place of an absent command line, so the options below need no null test.
  static const CmdLineInfo kNoOptions;
  const CmdLineInfo& options = mCmdLineInfo ? *mCmdLineInfo : kNoOptions;
  const ProgramInfo& info = GetProgramInfo();
  if (!IsUpdateCheckDue(info, options.mUpdateIntervalInHours, CurrentTimeSeconds()))
    return {CHECK_NOT_DUE, 0};

  std::int32_t error = 0;
  std::unique_ptr<TiXmlDocument> request = BuildQuickCheckDocument(info, options.mQuickCheck != 0, error);
  if (!request) {
    LogError(u"Failed building QuickCheck (%d)", error);
    return {REQUEST_NOT_BUILT, 0};
  }

  std::u16string answer;
  const std::int32_t result = CallWebService(*request, u"QuickCheckXML", u"/QuickCheck", answer);
  std::int32_t code = 0;
  if (result != 0) {
    LogError(u"result != S_OK");
    if (platform::IsInternetConnected()) {
      // The time is recorded only while the machine is online. Without a connection the old time
      // stays, so the check remains due and can be repeated at once.
      SetLastUpdateCheckNow(info);
      code = SERVER_NOT_REACHED;
    } else {
      code = NO_INTERNET_CONNECTION;
    }
  } else {
    code = ReadServiceAnswer(answer, *this, options.mQuickCheck != 0);
  }
  request.reset();

  // Reached only after a call was attempted; a check that is not due or a request that was not
  // built stores nothing.
  if (options.mWriteCheckResultToReg != 0) StoreCheckOutcome(info, code);
  return {code, 0};
}

CheckResult QuickCheck::RunWorker(WorkerHost& host) { return RunWorkerStep(*this, host); }

}  // namespace freshen
