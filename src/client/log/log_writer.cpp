/*
 * Writes the log's lines. Log drops a message above the threshold, MakeEntry formats and cuts the
 * rest, LineBytes puts the stamp, level name and tag in front, and WriteLine appends the bytes if
 * a file is open. Formatting runs outside the lock, which is why the threshold and the thread-id
 * switch are atomic. Until Configure raises the threshold from 0, just level 15 and levels of 0 or
 * less pass.
 */
#include "log/log_writer.h"

#include <utility>

#include "platform/process_info.h"
#include "text/convert.h"

namespace freshen {

namespace {

// The index is the level, so the order is fixed: "ALW" must stay at 15, the value of
// kLogLevelAlways.
constexpr std::u16string_view kLevelNames[] = {u"off", u"CRI", u"ERR", u"WAR", u"INF", u"AUD", u"DB1", u"DB2",
                                               u"DB3", u"DB4", u"RS1", u"RS2", u"RS3", u"RS4", u"RS5", u"ALW",
                                               u"RS6", u"RS7", u"RS8", u"RS9", u"RSA", u"TRM"};
constexpr std::int32_t kLevelRows = static_cast<std::int32_t>(std::size(kLevelNames));

// Levels past the table take its last row; negative ones, which pass every threshold, its first.
std::u16string_view LevelName(std::int32_t level) {
  if (level < 0) return kLevelNames[0];
  if (level >= kLevelRows) return kLevelNames[kLevelRows - 1];
  return kLevelNames[level];
}

// Every occurrence of the placeholder, left to right; replacements are not scanned again.
std::u16string ReplaceAll(std::u16string text, std::u16string_view placeholder, std::u16string_view value) {
  // The placeholder must not be empty: an empty one is found at every position, and the loop would
  // never end.
  for (std::size_t pos = text.find(placeholder); pos != std::u16string::npos;
       pos = text.find(placeholder, pos + value.size())) {
    text.replace(pos, placeholder.size(), value);
  }
  return text;
}

}  // namespace

CLog::Services CLog::SystemServices() {
  return Services{platform::UtcNowMs, platform::ToLocalTime, platform::ToStandardStamp,
                  platform::CurrentThreadId, platform::CurrentProcessId};
}

CLog::CLog() : mServices(SystemServices()) { mInitialised = true; }

CLog::~CLog() {
  Close();
  mInitialised = false;
}

// The lock does not cover MakeEntry and LineBytes, which call the services without it; hence the
// rule to set them before any thread logs.
void CLog::SetServices(Services services) {
  std::lock_guard lock(mLock);
  mServices = std::move(services);
}

std::int32_t CLog::Configure(const char16_t* sourceName, bool eventLog, std::int32_t threshold,
                             bool showThreadId) {
  if (!mInitialised) return kEFail;
  if (!sourceName) return kEInvalidArg;
  std::lock_guard lock(mLock);
  mSourceName = std::u16string_view(sourceName).substr(0, kMaxSourceName);
  mThreshold = threshold < 0 ? 0 : threshold;
  mShowThreadId = showThreadId;
  mEventLog = eventLog;
  return 0;
}

std::int32_t CLog::OpenFile(std::u16string_view pattern) {
  if (!mInitialised) return kEFail;
  std::lock_guard lock(mLock);
  if (pattern.empty()) return mFile.Close() ? 1 : 0;
  const platform::CalendarTime stamp = mServices.toFileStamp(mServices.utcNowMs());
  // Fixed widths with leading zeros make names sort by time: 5 March 2024, 07:08:09 gives
  // "20240305070809".
  const std::u16string digits = Format(u"%04lu%02lu%02lu%02lu%02lu%02lu", stamp.year, stamp.month, stamp.day,
                                       stamp.hour, stamp.minute, stamp.second);
  std::u16string path = ReplaceAll(std::u16string(pattern), u"%D", digits);
  path = ReplaceAll(std::move(path), u"%P", Format(u"%lu", mServices.currentProcessId()));
  // Stored before the open, so FilePath names the attempted file even when opening fails, and
  // keeps the last path after an empty pattern closed the file.
  mFilePath = std::move(path);
  return mFile.Open(mFilePath, mWriteThrough) ? 1 : 0;
}

void CLog::Log(std::int32_t level, std::u16string_view sourceTag, std::u16string_view format,
               std::span<const FormatArg> args) {
  if (!mInitialised) return;
  if (level != kLogLevelAlways && level > mThreshold) return;
  WriteLine(LineBytes(MakeEntry(level, sourceTag, format, args)));
}

void CLog::Close() {
  std::lock_guard lock(mLock);
  // Nothing is left to tell a failed close to: the log is what would say it.
  static_cast<void>(mFile.Close());
}

LogEntry CLog::MakeEntry(std::int32_t level, std::u16string_view sourceTag, std::u16string_view format,
                         std::span<const FormatArg> args) const {
  std::u16string message = FormatText(format, args);
  // The cut comes before the thread prefix is added, so the prefix does not count towards the
  // limit.
  if (message.size() > kMaxMessage) message.resize(kMaxMessage);

  LogEntry entry;
  if (mShowThreadId) entry.body = Format(u"[08%x] ", mServices.currentThreadId());
  entry.body += message;
  // LineBytes ends the line itself, so one final line feed is dropped; a second one before it
  // stays.
  if (!entry.body.empty() && entry.body.back() == u'\n') entry.body.pop_back();
  entry.utcMs = mServices.utcNowMs();
  entry.level = level;
  entry.sourceTag = sourceTag.substr(0, kMaxSourceTag);
  return entry;
}

std::string CLog::LineBytes(const LogEntry& entry) const {
  const platform::CalendarTime local = mServices.toLocalTime(entry.utcMs);
  const std::u16string stamp = Format(u"%02lu.%02lu.%04lu %02lu:%02lu:%02lu:%03lu", local.day, local.month,
                                      local.year, local.hour, local.minute, local.second, local.millisecond);
  // Level 4 with the tag "Net" gives "INF: Net:", without a tag "INF: "; the body follows
  // directly.
  std::u16string text =
      Format(u"%s: %s%s", LevelName(entry.level), entry.sourceTag, entry.sourceTag.empty() ? u"" : u":");
  text += entry.body;
  std::u16string line = Format(u"%-20s %s", stamp, text);
  // The limit counts stamp, level and tag too, so a long body loses its end here; CR LF is added
  // afterwards and survives the cut.
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  return ToLatin1Prefix(line) + "\r\n";
}

std::u16string CLog::FilePath() const {
  std::lock_guard lock(mLock);
  return mFilePath;
}

void CLog::WriteLine(std::string_view bytes) {
  // One hold of the lock per line, so lines of different threads never interleave.
  std::lock_guard lock(mLock);
  if (!mFile.IsOpen()) return;
  // A line that cannot be written is lost; the log cannot report its own failure.
  if (mFile.Write(bytes) && mWriteThrough) static_cast<void>(mFile.Flush());
}

}  // namespace freshen
