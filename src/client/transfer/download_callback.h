// Receives the progress of a download, on the downloading thread.
#pragma once

#include <cstdint>

namespace freshen {

class DownloadCallback {
 public:
  virtual ~DownloadCallback() = default;
  // Bytes received so far, and the whole size when the server told it (else 0).
  virtual void OnProgress(std::uint64_t received, std::uint64_t total) = 0;
};

}  // namespace freshen
