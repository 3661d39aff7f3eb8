/*
 * Finds the worker in the product's cache folder and asks for its version only when the file can
 * be opened.
 */
#include "info/version_sources.h"
#include "transfer/paths.h"
#include "transfer/worker_file.h"

namespace freshen {

bool GetWorkerVersion(const ProgramInfo& info, std::u16string& version) {
  std::u16string path;
  if (!GetCacheFolder(info, path, true)) return false;
  path += kWorkerFileName;
  if (!FileExists(path)) return false;
  return QueryVersionString(path, u"ProductVersion", version);
}

}  // namespace freshen
