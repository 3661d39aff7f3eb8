// A program file opened once for both its signature check and its start, so that the bytes checked
// are the bytes that run. Opened only as a regular file and never through a final link (a FIFO does
// not block the open). Move-only; closes the file when destroyed. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace freshen::platform {

class ProgramFile {
 public:
  ProgramFile() = default;
  ~ProgramFile();
  ProgramFile(ProgramFile&& other) noexcept;
  ProgramFile& operator=(ProgramFile&& other) noexcept;

  // Opens the file for reading; 0, or the system error (a file that is not regular gives access
  // denied), which is then also the thread's last system error.
  [[nodiscard]] std::uint32_t Open(const std::u16string& path);
  bool IsOpen() const { return mHandle != kNoHandle; }
  const std::u16string& Path() const { return mPath; }
  // The platform's handle of the open file (a descriptor on Linux).
  std::intptr_t Handle() const { return mHandle; }

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  void Close();

  std::u16string mPath;
  std::intptr_t mHandle = kNoHandle;
};

}  // namespace freshen::platform
