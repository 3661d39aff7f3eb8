#include "platform/download.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "linux/curl_easy.h"
#include "test_hooks.h"
#include "text/ascii_case.h"
#include "text/convert.h"

namespace freshen::platform {

const std::uint32_t kInvalidParameterError = EINVAL;

namespace {

constexpr long kMaxRedirects = 10;
// The body arrives in pieces of a TLS record; it goes to the file in pieces of up to this size, each
// handed to the disk at once, so that the sync at the end has little left to wait for.
constexpr std::size_t kWritePiece = 256 * 1024;
// Bytes that arrive slowly still reach the file this soon: a running download's temporary stays fresh
// (DownloadSilenceLimitSeconds).
constexpr std::chrono::seconds kLongestHold{1};
// Progress goes to the receiver at most this often, and once more with the whole file: a display needs
// no more, and every report costs the receiver (a dialog redraws its size display).
constexpr std::chrono::milliseconds kProgressInterval{100};

struct Transfer {
  CURL* handle = nullptr;
  int file = -1;
  std::uint64_t received = 0;
  std::uint64_t written = 0;  // of the received bytes, those in the file; the rest are in `pending`
  std::vector<char> pending;
  std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
  std::uint64_t maxBytes = 0;
  bool tooLarge = false;  // more bytes came than the file may have
  int writeError = 0;
  DownloadCallback* progress = nullptr;
  std::uint64_t reported = 0;  // the bytes of the last progress report
  std::chrono::steady_clock::time_point lastReport{};
};

void ReportProgress(Transfer& transfer, std::chrono::steady_clock::time_point now) {
  curl_off_t total = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  transfer.progress->OnProgress(transfer.received, total > 0 ? static_cast<std::uint64_t>(total) : 0);
  transfer.reported = transfer.received;
  transfer.lastReport = now;
}

// Writes the pending bytes to the file and starts their way to the disk; false (with writeError) when
// the file refused them.
bool WritePending(Transfer& transfer) {
  std::size_t done = 0;
  while (done < transfer.pending.size()) {
    const ssize_t count =
        write(transfer.file, transfer.pending.data() + done, transfer.pending.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      transfer.writeError = count < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  // Only a start: the sync at the end waits for the disk and reports its failures.
  sync_file_range(transfer.file, static_cast<off_t>(transfer.written), static_cast<off_t>(done),
                  SYNC_FILE_RANGE_WRITE);
  transfer.written += done;
  transfer.pending.clear();
  transfer.lastWrite = std::chrono::steady_clock::now();
  return true;
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // A body without a length, or longer than announced, is counted here: not a byte past the limit.
  if (bytes > transfer->maxBytes - transfer->received) {
    transfer->tooLarge = true;
    return 0;
  }
  // libcurl hands at most CURL_MAX_WRITE_SIZE bytes at a time: they fit the room reserved for them.
  transfer->pending.insert(transfer->pending.end(), data, data + bytes);
  transfer->received += bytes;
  const auto now = std::chrono::steady_clock::now();
  if ((transfer->pending.size() >= kWritePiece || now - transfer->lastWrite >= kLongestHold) &&
      !WritePending(*transfer)) {
    return 0;
  }
  if (transfer->progress && (transfer->reported == 0 || now - transfer->lastReport >= kProgressInterval))
    ReportProgress(*transfer, now);
  return bytes;
}

std::int32_t FileFailure(int error) {
  return kDownloadFileErrorBase | static_cast<std::int32_t>(static_cast<std::uint32_t>(error) & 0xffffu);
}

std::int32_t StatusFailure(long status) {
  switch (status) {
    case 404:
    case 410:
      return kDownloadNotFound;
    case 401:
    case 407:
      return kDownloadAuthenticationRequired;
    default:
      return kDownloadFailure;
  }
}

std::int32_t TransferFailure(CURL* handle, CURLcode result) {
  long status = 0;
  switch (result) {
    case CURLE_HTTP_RETURNED_ERROR:
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      return StatusFailure(status);
    case CURLE_GOT_NOTHING:
      return kDownloadNoData;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kDownloadUnknownProtocol;
    case CURLE_OUT_OF_MEMORY:
      return kDownloadOutOfMemory;
    case CURLE_FILESIZE_EXCEEDED:
      return kDownloadTooLarge;
    default:
      break;
  }
  switch (InternetErrorOf(handle, result).code) {
    case internet_error::kTimeout:
      return kDownloadTimeout;
    case internet_error::kInvalidUrl:
      return kDownloadInvalidUrl;
    case internet_error::kNameNotResolved:
      return kDownloadNotFound;
    case internet_error::kCannotConnect:
      return kDownloadCannotConnect;
    case internet_error::kCertificateDateInvalid:
    case internet_error::kCertificateNameInvalid:
    case internet_error::kCertificateAuthorityInvalid:
    case internet_error::kCertificateInvalid:
    case internet_error::kSecureChannelError:
      return kDownloadSecurityProblem;
    default:
      return kDownloadFailure;
  }
}

// Scheme, host and port of an absolute URL (the port filled in from the scheme when it has none).
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

bool ReadOrigin(const std::string& url, Origin& origin) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool read = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  const auto part = [&](CURLUPart which, std::string& value, unsigned flags) {
    char* text = nullptr;
    if (read && curl_url_get(parsed, which, &text, flags) == CURLUE_OK) {
      value = text;
      // Scheme and host compare without regard to case.
      if (which != CURLUPART_PORT)
        for (char& c : value) c = AsciiLower(c);
    } else {
      read = false;
    }
    curl_free(text);
  };
  part(CURLUPART_SCHEME, origin.scheme, 0);
  part(CURLUPART_HOST, origin.host, 0);
  part(CURLUPART_PORT, origin.port, CURLU_DEFAULT_PORT);
  curl_url_cleanup(parsed);
  return read;
}

// A redirect is followed only where the file stays as safe as it was: to HTTPS, and from an HTTPS
// address only to the same server (host and port). A plain-HTTP address may only move up to HTTPS.
bool MayFollow(const std::string& from, const std::string& to) {
  Origin source;
  Origin target;
  if (!ReadOrigin(from, source) || !ReadOrigin(to, target) || target.scheme != "https") return false;
  return source.scheme != "https" || (source.host == target.host && source.port == target.port);
}

// Runs the transfer into the open file; 0 when the server delivered the whole file with success.
std::int32_t Fetch(const std::string& url, Transfer& transfer) {
  CurlEasy easy(TransferKind::Download);
  CURL* handle = easy.Handle();
  if (!handle) return kDownloadOutOfMemory;
  transfer.handle = handle;
  // Every cache between here and the server is asked to pass the request on.
  if (!easy.AddHeader("Cache-Control: no-cache") || !easy.AddHeader("Pragma: no-cache")) {
    return kDownloadOutOfMemory;
  }
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  // An announced length above the limit ends the transfer before its first byte.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(transfer.maxBytes, INT64_MAX)));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Redirects are followed here, one by one, each judged before it is followed.
  std::string current = url;
  for (long redirects = 0;; ++redirects) {
    easy.SetUrl(current);
    const CURLcode result = curl_easy_perform(handle);
    if (transfer.tooLarge) return kDownloadTooLarge;
    if (transfer.writeError != 0) return FileFailure(transfer.writeError);
    if (result != CURLE_OK) return TransferFailure(handle, result);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    if (status >= 300 && status < 400) curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    if (!location) {
      if (status < 200 || status >= 300) return StatusFailure(status);
      if (!WritePending(transfer)) return FileFailure(transfer.writeError);
      if (transfer.progress && transfer.reported != transfer.received)
        ReportProgress(transfer, std::chrono::steady_clock::now());
      return 0;
    }
    if (redirects == kMaxRedirects || !MayFollow(current, location)) return kDownloadRedirectFailed;
    current = location;
    // The redirect's own body is no part of the file.
    if (lseek(transfer.file, 0, SEEK_SET) != 0 || ftruncate(transfer.file, 0) != 0) return FileFailure(errno);
    transfer.received = 0;
    transfer.written = 0;
    transfer.pending.clear();
    transfer.reported = 0;
  }
}

// Removes the temporary files of earlier downloads of the same target that never ended (the process
// was ended during the download): regular files of this user, untouched for longer than any running
// download can be.
void RemoveAbandonedTemporaries(const std::string& folder, std::string_view prefix) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::time_t oldest = std::time(nullptr) - DownloadSilenceLimitSeconds();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_mtime < oldest)
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

std::uint64_t MaxWorkerSize() { return test_hooks::MaxWorkerSize().value_or(build::kMaxWorkerSize); }

std::uint64_t MaxBannerSize() { return test_hooks::MaxBannerSize().value_or(build::kMaxBannerSize); }

std::int32_t DownloadToFile(std::u16string_view url, const std::u16string& target, DownloadCallback* progress,
                            std::uint64_t maxBytes) {
  // A temporary file beside the target (so the final rename stays on one file system), private to
  // the user, renamed over the target only when it is complete and on disk.
  const std::string targetPath = ToUtf8(target);
  const std::size_t nameStart = targetPath.rfind('/') + 1;  // 0 without a folder
  const std::string folder = targetPath.substr(0, nameStart);
  std::string prefix = ".";  // appended piece by piece: GCC 12 at -O3 sees a false overlap in "." + ...
  prefix.append(targetPath, nameStart).push_back('.');
  RemoveAbandonedTemporaries(folder, prefix);
  std::string temporary = folder + prefix + "XXXXXX";
  Transfer transfer;
  transfer.pending.reserve(kWritePiece + CURL_MAX_WRITE_SIZE);
  transfer.progress = progress;
  transfer.maxBytes = maxBytes;
  transfer.file = mkostemp(temporary.data(), O_CLOEXEC);
  if (transfer.file < 0) return FileFailure(errno);

  std::int32_t result = Fetch(ToUtf8(url), transfer);
  if (result == 0 && fsync(transfer.file) != 0) result = FileFailure(errno);
  if (close(transfer.file) != 0 && result == 0) result = FileFailure(errno);
  if (result == 0 && rename(temporary.c_str(), targetPath.c_str()) != 0) result = FileFailure(errno);
  if (result != 0) unlink(temporary.c_str());
  return result;
}

}  // namespace freshen::platform
