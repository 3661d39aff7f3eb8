// A log file that only ever grows: opened for appending (created when missing, never truncated),
// others may read it meanwhile. Not synchronised: the owner serialises Open, Write, Flush and Close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace freshen::platform {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes any open file first. With writeThrough every write reaches the disk before it returns.
  [[nodiscard]] bool Open(const std::u16string& path, bool writeThrough);
  bool IsOpen() const { return mHandle != kNoHandle; }
  // Appends all bytes at the end of the file; false when they could not all be written.
  [[nodiscard]] bool Write(std::string_view bytes);
  // Pushes what the system still buffers for the file to the disk.
  [[nodiscard]] bool Flush();
  // True when a file was open.
  [[nodiscard]] bool Close();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t mHandle = kNoHandle;
};

}  // namespace freshen::platform
