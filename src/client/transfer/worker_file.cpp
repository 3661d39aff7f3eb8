#include "transfer/worker_file.h"

#include "log/log.h"
#include "platform/code_signature.h"
#include "transfer/paths.h"

namespace freshen {

bool GetWorkerPath(const ProgramInfo& info, std::u16string& folder, std::u16string& path) {
  if (!GetCacheFolder(info, folder, true)) return false;
  path = folder + std::u16string(kWorkerFileName);
  return true;
}

bool VerifyWorker(const std::u16string& path) {
  std::u16string reason;
  if (platform::VerifyCodeSignature(path, reason)) return true;
  LogError(u"The worker %s may not be started: %s", path, reason);
  return false;
}

}  // namespace freshen
