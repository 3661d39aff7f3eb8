// What passes between the client and the installed worker launcher (tools/freshen-launch-worker),
// which the elevation helper runs as root: its arguments are the mode, the worker's path and the
// worker's own arguments. Its standard output carries the marker once the worker has started; a
// launcher that refused ends with the system error of its failure (below 126, where the elevation
// helper's own codes begin).
#pragma once

#include <string_view>

namespace freshen::worker_launch {

inline constexpr std::string_view kWait = "wait";      // wait for the worker and end with its code
inline constexpr std::string_view kNoWait = "nowait";  // end with 0 once the worker has started
inline constexpr std::string_view kStartedMarker = "worker started\n";

// The elevation helper's codes, pkexec's: the user dismissed the prompt; not authorised (or the
// helper could not run the launcher).
inline constexpr int kHelperDeclined = 126;
inline constexpr int kHelperRefused = 127;

}  // namespace freshen::worker_launch
