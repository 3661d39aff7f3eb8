// Fetching one file over the Internet layer, past every cache, following redirects only to https on
// the same server (a plain-http address may move up to https), ten at most. Blocking, on the caller's
// thread; progress goes to the receiver on that thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace freshen {

// Receives the progress of a download, on the downloading thread.
class DownloadCallback {
 public:
  virtual ~DownloadCallback() = default;
  // Bytes received so far, and the whole size when the server told it (else 0).
  virtual void OnProgress(std::uint64_t received, std::uint64_t total) = 0;
};

}  // namespace freshen

namespace freshen::platform {

// Failure codes of a download: negative numbers in the form of the system's result codes.
inline constexpr std::int32_t kDownloadInvalidUrl = static_cast<std::int32_t>(0x800C0002u);
inline constexpr std::int32_t kDownloadCannotConnect = static_cast<std::int32_t>(0x800C0004u);
// The server name was not resolved, or the server answered 404 or 410.
inline constexpr std::int32_t kDownloadNotFound = static_cast<std::int32_t>(0x800C0005u);
// The server closed the connection without any answer.
inline constexpr std::int32_t kDownloadNoData = static_cast<std::int32_t>(0x800C0007u);
// Any other error status, a transfer cut off or broken, an answer that is not HTTP.
inline constexpr std::int32_t kDownloadFailure = static_cast<std::int32_t>(0x800C0008u);
// The server answered 401 or 407.
inline constexpr std::int32_t kDownloadAuthenticationRequired = static_cast<std::int32_t>(0x800C0009u);
// No connection within the connect time, or a rate below the minimum for the whole rate window.
inline constexpr std::int32_t kDownloadTimeout = static_cast<std::int32_t>(0x800C000Bu);
// An address with a scheme other than http or https.
inline constexpr std::int32_t kDownloadUnknownProtocol = static_cast<std::int32_t>(0x800C000Du);
// No secure channel, or a certificate that does not verify.
inline constexpr std::int32_t kDownloadSecurityProblem = static_cast<std::int32_t>(0x800C000Eu);
inline constexpr std::int32_t kDownloadRedirectFailed = static_cast<std::int32_t>(0x800C0014u);
inline constexpr std::int32_t kDownloadOutOfMemory = static_cast<std::int32_t>(0x8007000Eu);
// The file is larger than the download may be (announced so, or found so while it arrived).
inline constexpr std::int32_t kDownloadTooLarge = static_cast<std::int32_t>(0x800700DFu);
// The file could not be written: this base plus the system error (low 16 bits).
inline constexpr std::int32_t kDownloadFileErrorBase = static_cast<std::int32_t>(0x80070000u);

// The system error that stands for an invalid parameter.
extern const std::uint32_t kInvalidParameterError;

// The largest worker and banner a download accepts: the build's settings, which a test build lets
// FRESHEN_TEST_MAX_WORKER_SIZE and FRESHEN_TEST_MAX_BANNER_SIZE replace.
std::uint64_t MaxWorkerSize();
std::uint64_t MaxBannerSize();

// Fetches the URL into the file `target`, refusing a file of more than `maxBytes`. The file appears
// under its name only once complete (it replaces an older one then); nothing is left behind
// otherwise, neither a refused nor a cut-off file. 0 on success, else a code above.
[[nodiscard]] std::int32_t DownloadToFile(std::u16string_view url, const std::u16string& target,
                                          DownloadCallback* progress, std::uint64_t maxBytes);

}  // namespace freshen::platform
