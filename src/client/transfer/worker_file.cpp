#include "transfer/worker_file.h"

#include "log/log.h"
#include "platform/code_signature.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "transfer/paths.h"

namespace freshen {

bool GetWorkerPath(const ProgramInfo& info, std::u16string& folder, std::u16string& path) {
  // A folder that may not hold the client's files (a link, another's, open to others) holds no worker.
  if (!GetCacheFolder(info, folder, true) || !platform::IsFolderOwnedByUser(folder)) return false;
  path = folder + std::u16string(kWorkerFileName);
  return true;
}

bool VerifyWorker(const std::u16string& path, platform::ProgramFile& worker) {
  std::u16string reason;
  if (const std::uint32_t error = worker.Open(path); error != 0) {
    reason = u"the file cannot be opened: " + platform::SystemErrorText(error);
  } else if (platform::VerifyCodeSignature(worker, reason)) {
    return true;
  }
  LogError(u"The worker %s may not be started: %s", path, reason);
  worker = platform::ProgramFile();
  // Whatever lies at the worker's path and was refused is not kept for a later run, a pipe or a link
  // (which FileExists does not see) included.
  if (!platform::DeleteFileAt(path) && !platform::IsNotFoundError(platform::LastSystemError()))
    LogError(u"Can\u00b4t delete %s", path);
  return false;
}

}  // namespace freshen
