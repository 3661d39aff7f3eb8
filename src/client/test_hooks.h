// The environment variables a test build (FRESHEN_TEST_HOOKS) honours, each in place of a build
// setting or of what the system would answer, and their one reader each. A release build reads none:
// every accessor answers "not set" there. Portable: the seam of every system reads its hooks here.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "build_settings.h"

namespace freshen::test_hooks {

// What a hook's value is: a file or folder, a name, a count of seconds, of bytes, of bytes per
// second, or the word "online" or "offline".
enum class HookType { Path, Name, Seconds, Bytes, BytesPerSecond, OnlineOrOffline };

struct Hook {
  const char* name;  // the environment variable
  HookType type;
};

// Folder of the machine-wide settings store (build::kMachineStoreDir).
inline constexpr Hook kMachineStore{"FRESHEN_TEST_MACHINE_STORE", HookType::Path};
// A certificate authority trusted besides the system's store (build::kExtraCaFile).
inline constexpr Hook kCaFile{"FRESHEN_TEST_CA_FILE", HookType::Path};
// Whether the machine is online, in place of what its network interfaces say.
inline constexpr Hook kNetwork{"FRESHEN_TEST_NETWORK", HookType::OnlineOrOffline};
// Longest time of a web-service call as a whole (build::kCallTimeoutSeconds).
inline constexpr Hook kCallTimeout{"FRESHEN_TEST_CALL_TIMEOUT_SECONDS", HookType::Seconds};
// Time without a byte after which a web-service call ends (the transfer's stall time, 60).
inline constexpr Hook kStallTime{"FRESHEN_TEST_HTTP_TIMEOUT_SECONDS", HookType::Seconds};
// Lowest average rate of a download (build::kDownloadMinRate).
inline constexpr Hook kDownloadMinRate{"FRESHEN_TEST_DOWNLOAD_MIN_RATE", HookType::BytesPerSecond};
// Window over which a download's rate is measured (build::kDownloadRateWindowSeconds).
inline constexpr Hook kDownloadRateWindow{"FRESHEN_TEST_DOWNLOAD_RATE_WINDOW_SECONDS", HookType::Seconds};
// Largest web-service answer accepted (build::kMaxAnswerSize).
inline constexpr Hook kMaxAnswerSize{"FRESHEN_TEST_MAX_ANSWER_SIZE", HookType::Bytes};
// Largest worker program accepted (build::kMaxWorkerSize).
inline constexpr Hook kMaxWorkerSize{"FRESHEN_TEST_MAX_WORKER_SIZE", HookType::Bytes};
// Largest banner picture accepted (build::kMaxBannerSize).
inline constexpr Hook kMaxBannerSize{"FRESHEN_TEST_MAX_BANNER_SIZE", HookType::Bytes};
// Program that starts another with administrator rights (build::kElevationHelper).
inline constexpr Hook kElevationHelper{"FRESHEN_TEST_ELEVATION_HELPER", HookType::Path};
// Program that the elevation helper runs to start the worker (build::kWorkerLauncher).
inline constexpr Hook kWorkerLauncher{"FRESHEN_TEST_WORKER_LAUNCHER", HookType::Path};
// Folder where the worker launcher keeps its checked copies (the launcher's FRESHEN_LAUNCH_FOLDER).
inline constexpr Hook kLaunchFolder{"FRESHEN_TEST_LAUNCH_FOLDER", HookType::Path};
// Common name of the certificate that must sign the worker (build::kWorkerSigner), in UTF-8.
inline constexpr Hook kWorkerSigner{"FRESHEN_TEST_WORKER_SIGNER", HookType::Name};
// Certificate authorities the worker's signature must chain to (build::kWorkerTrustStore).
inline constexpr Hook kWorkerTrustStore{"FRESHEN_TEST_WORKER_TRUST_STORE", HookType::Path};
// Browser command that opens a page, in place of the one found on the PATH.
inline constexpr Hook kBrowser{"FRESHEN_TEST_BROWSER", HookType::Path};
// Program that opens a link of a message box, in place of the desktop's URL handler.
inline constexpr Hook kUrlHandler{"FRESHEN_TEST_URL_HANDLER", HookType::Path};

// Every hook above. The stand-in elevation helper of the tests (tests/support_programs) reads
// variables of its own, which no program of the client reads.
inline constexpr Hook kHooks[] = {kMachineStore,
                                  kCaFile,
                                  kNetwork,
                                  kCallTimeout,
                                  kStallTime,
                                  kDownloadMinRate,
                                  kDownloadRateWindow,
                                  kMaxAnswerSize,
                                  kMaxWorkerSize,
                                  kMaxBannerSize,
                                  kElevationHelper,
                                  kWorkerLauncher,
                                  kLaunchFolder,
                                  kWorkerSigner,
                                  kWorkerTrustStore,
                                  kBrowser,
                                  kUrlHandler};

namespace detail {

// The hook's value in a test build, when set and not empty.
inline std::optional<std::string> Text(const Hook& hook) {
  if constexpr (build::kTestHooks) {
    if (const char* value = std::getenv(hook.name); value && *value) return std::string(value);
  }
  return std::nullopt;
}

// The hook's value in a test build when it is a positive decimal number and nothing else.
inline std::optional<std::uint64_t> Number(const Hook& hook) {
  const std::optional<std::string> text = Text(hook);
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

}  // namespace detail

inline std::optional<std::string> MachineStoreFolder() { return detail::Text(kMachineStore); }
inline std::optional<std::string> CaFile() { return detail::Text(kCaFile); }
// True for "online", false for "offline"; any other value is not set.
inline std::optional<bool> NetworkOnline() {
  const std::optional<std::string> text = detail::Text(kNetwork);
  if (text == "online") return true;
  if (text == "offline") return false;
  return std::nullopt;
}
inline std::optional<std::uint64_t> CallTimeoutSeconds() { return detail::Number(kCallTimeout); }
inline std::optional<std::uint64_t> StallSeconds() { return detail::Number(kStallTime); }
inline std::optional<std::uint64_t> DownloadMinRate() { return detail::Number(kDownloadMinRate); }
inline std::optional<std::uint64_t> DownloadRateWindowSeconds() {
  return detail::Number(kDownloadRateWindow);
}
inline std::optional<std::uint64_t> MaxAnswerSize() { return detail::Number(kMaxAnswerSize); }
inline std::optional<std::uint64_t> MaxWorkerSize() { return detail::Number(kMaxWorkerSize); }
inline std::optional<std::uint64_t> MaxBannerSize() { return detail::Number(kMaxBannerSize); }
inline std::optional<std::string> ElevationHelper() { return detail::Text(kElevationHelper); }
inline std::optional<std::string> WorkerLauncher() { return detail::Text(kWorkerLauncher); }
inline std::optional<std::string> LaunchFolder() { return detail::Text(kLaunchFolder); }
inline std::optional<std::string> WorkerSigner() { return detail::Text(kWorkerSigner); }
inline std::optional<std::string> WorkerTrustStore() { return detail::Text(kWorkerTrustStore); }
inline std::optional<std::string> Browser() { return detail::Text(kBrowser); }
inline std::optional<std::string> UrlHandler() { return detail::Text(kUrlHandler); }

}  // namespace freshen::test_hooks
