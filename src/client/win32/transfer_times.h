// The bounds of every transfer, as the build sets them or a test build's hooks replace them: the
// connect time of all, the stall and total time of a web-service call, and the minimum rate of a
// download over its rate window.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "build_settings.h"
#include "test_hooks.h"

namespace freshen::platform {

inline constexpr std::chrono::milliseconds kConnectTime = std::chrono::seconds(30);

namespace detail {
// Whole seconds, a day at most (longer settings mean "no bound" in practice and stay in range).
inline std::chrono::milliseconds Seconds(std::optional<std::uint64_t> hook, long setting) {
  const std::uint64_t seconds = hook.value_or(static_cast<std::uint64_t>(std::max(setting, 1L)));
  return std::chrono::seconds(std::min<std::uint64_t>(seconds, 24 * 60 * 60));
}
}  // namespace detail

// A call that moves no byte for this long ends with the timeout error.
inline std::chrono::milliseconds CallStallTime() { return detail::Seconds(test_hooks::StallSeconds(), 60); }

// A call ends with the timeout error once it has taken this long in all.
inline std::chrono::milliseconds CallTotalTime() {
  return detail::Seconds(test_hooks::CallTimeoutSeconds(), build::kCallTimeoutSeconds);
}

// A download whose bytes over the window average less than this (bytes per second) ends.
inline std::uint64_t DownloadMinRate() {
  return test_hooks::DownloadMinRate().value_or(
      static_cast<std::uint64_t>(std::max(build::kDownloadMinRate, 0L)));
}
inline std::chrono::milliseconds DownloadRateWindow() {
  return detail::Seconds(test_hooks::DownloadRateWindowSeconds(), build::kDownloadRateWindowSeconds);
}

}  // namespace freshen::platform
