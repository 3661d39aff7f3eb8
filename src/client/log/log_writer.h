// CLog, the writer behind every log line: it turns a message into one line with a time stamp, a
// level name, a source tag and the thread id, and appends it to the log file, on disk before Log
// returns. Any thread may log; one lock serialises configuration, opening, closing and each line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/log_file.h"
#include "text/format.h"

namespace freshen {

// Result values of Configure and OpenFile, as the system's result codes number them.
inline constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);

// Level 15 passes every threshold.
inline constexpr std::int32_t kLogLevelAlways = 15;

// One message that passed the threshold, ready to become a line.
struct LogEntry {
  std::int32_t level = 0;
  std::int64_t utcMs = 0;  // milliseconds since 1970 UTC
  std::u16string sourceTag;
  std::u16string body;  // thread prefix and message
};

class CLog {
 public:
  // The clock and ids the writer reads; tests fix them to check a line byte for byte.
  struct Services {
    std::function<std::int64_t()> utcNowMs;
    std::function<platform::CalendarTime(std::int64_t)> toLocalTime;
    std::function<platform::CalendarTime(std::int64_t)> toFileStamp;
    std::function<std::uint32_t()> currentThreadId;
    std::function<std::uint32_t()> currentProcessId;
  };
  static Services SystemServices();

  static constexpr std::size_t kMaxSourceName = 40;
  static constexpr std::size_t kMaxSourceTag = 19;
  static constexpr std::size_t kMaxMessage = 12287;
  static constexpr std::size_t kMaxLine = 8191;

  CLog();
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // To be called before any thread logs through this writer.
  void SetServices(Services services);

  // 0, kEInvalidArg without a source name. A negative threshold counts as 0.
  std::int32_t Configure(const char16_t* sourceName, bool eventLog, std::int32_t threshold,
                         bool showThreadId);

  // A non-empty pattern: "%D" (the file stamp) and then "%P" (the process id) replaced everywhere,
  // the file opened for appending; 1 or 0. An empty pattern closes the file: 1 when one was open.
  std::int32_t OpenFile(std::u16string_view pattern);

  // Formats and appends one line unless the level is above the threshold (level 15 always passes).
  // Failures are swallowed.
  void Log(std::int32_t level, std::u16string_view sourceTag, std::u16string_view format,
           std::span<const FormatArg> args);

  void Close();

  // The entry of a message that passed the threshold, and its bytes in the file (CR LF included).
  LogEntry MakeEntry(std::int32_t level, std::u16string_view sourceTag, std::u16string_view format,
                     std::span<const FormatArg> args) const;
  std::string LineBytes(const LogEntry& entry) const;

  std::u16string FilePath() const;

 private:
  void WriteLine(std::string_view bytes);

  std::atomic<std::int32_t> mThreshold{0};
  std::atomic<bool> mShowThreadId{true};
  std::u16string mSourceName;
  bool mEventLog = false;
  std::u16string mFilePath;
  platform::LogFile mFile;
  bool mWriteThrough = true;
  mutable std::recursive_mutex mLock;
  std::atomic<bool> mInitialised{false};
  Services mServices;
};

}  // namespace freshen
