#include "transfer/download_file.h"

#include "log/log.h"
#include "platform/system_error.h"
#include "text/format.h"
#include "transfer/paths.h"

namespace freshen {

bool DownloadFile(const std::u16string& folder, const std::u16string& url, const std::u16string& fileName,
                  bool reportFailures, DownloadCallback* progress, std::uint64_t maxBytes) {
  const std::u16string target = Format(u"%s%s", folder, fileName);

  // A folder that fails without a system error of its own reports this one.
  platform::SetLastSystemError(platform::kInvalidParameterError);
  if (!CreateDirectories(folder, true)) {
    if (reportFailures) LogError(u"can not create directory %s because: \"%s\"", folder, FormatSystemError());
    return false;
  }

  // No cache entry to delete first: the download asks every cache on the way to pass it to the server.
  LogInfo(u"Downloading from: '%s' - to: %s", url, target);
  const std::int32_t result = platform::DownloadToFile(url, target, progress, maxBytes);
  if (result == 0) return true;
  // A server that sends more than any such file has is misbehaving: always worth a line.
  if (result == platform::kDownloadTooLarge)
    LogError(u"Download from '%s' refused: the file is larger than %s bytes", url, Format(u"%llu", maxBytes));
  if (result == platform::kDownloadRedirectFailed)
    LogError(u"Download from '%s' refused: redirected to plain http, to another server or too often", url);
  if (reportFailures) LogError(u"Download from '%s' failed with Code: %d", url, result);
  return false;
}

}  // namespace freshen
