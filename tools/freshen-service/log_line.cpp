/*
 * Masks control characters, then writes text, newline and flush under one lock, so that threads'
 * lines do not mix.
 */
#include "log_line.h"

#include <cstdio>
#include <mutex>

namespace freshen::service {

void WriteLogLine(std::string line) {
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace freshen::service
