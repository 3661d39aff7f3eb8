#include "log/log.h"

#include <array>
#include <atomic>
#include <mutex>
#include <variant>
#include <vector>

#include "log/folders.h"
#include "log/outside_text.h"
#include "platform/file_system.h"

namespace freshen {

namespace {

constexpr char16_t kSourceTag[] = u"Tesfr";
constexpr std::size_t kMaxLogArgs = 6;
constexpr std::int32_t kStartLevel = 5;

// Never destroyed: threads that are not awaited may still log while the process ends, and every
// line is on disk already; the system closes the file.
CLog& Writer() {
  static CLog* const writer = new CLog();
  return *writer;
}

std::atomic<bool> gLogStarted{false};
// Set while StartLog runs on the thread that holds gStartLock; messages it causes must not restart it.
bool gLogStarting = false;

std::recursive_mutex& StartLock() {
  static std::recursive_mutex* const lock = new std::recursive_mutex();
  return *lock;
}

// A "%" and the character after it count as one argument, "%%" included.
std::size_t CountArguments(std::u16string_view format) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%') {
      ++count;
      ++i;
    }
  }
  return count;
}

}  // namespace

namespace detail {

void LogAtLevel(std::int32_t level, std::u16string_view format, const LogArg* args, std::size_t count) {
  const std::size_t counted = CountArguments(format);
  if (counted > kMaxLogArgs) return;
  // The format is the client's own; the texts put into it are written with their control
  // characters escaped, so that no outside text can begin a line of its own. A message is cut after
  // kMaxMessage characters, so no more of a text can show.
  std::array<std::u16string, kMaxLogArgs> escaped;
  std::vector<FormatArg> list;
  list.reserve(counted);
  for (std::size_t i = 0; i < counted && i < count; ++i) {
    const FormatArg& arg = args[i].Arg();
    if (const auto* text = std::get_if<std::u16string_view>(&arg.Value())) {
      escaped[i] = EscapeControlCharacters(text->substr(0, CLog::kMaxMessage), args[i].KeepsLineFeeds());
      list.emplace_back(std::u16string_view(escaped[i]));
    } else {
      list.push_back(arg);
    }
  }
  GetLog().Log(level, kSourceTag, format, list);
}

}  // namespace detail

CLog& GetLog() {
  if (!gLogStarted) {
    std::lock_guard lock(StartLock());
    if (!gLogStarted && !gLogStarting) StartLog(u"TessikFreshen");
  }
  return Writer();
}

void StartLog(std::u16string_view name) {
  std::lock_guard lock(StartLock());
  gLogStarting = true;
  CLog& writer = Writer();
  if (gLogStarted) writer.Close();

  // Failures of the folder functions are logged while no file is open, so they are lost.
  std::u16string folder;
  if (GetTempFolder(folder)) {
    folder += u"Tessik Freshen";
    CreateDirectories(folder, false);
    folder += platform::kPathSeparator;
  } else {
    folder.clear();
  }

  writer.Configure(kSourceTag, false, 15, true);
  writer.OpenFile(Format(u"%s%%D_%s.log", folder, name));
  writer.Log(kStartLevel, kSourceTag, u"STARTING LOG", {});
  gLogStarting = false;
  gLogStarted = true;
}

}  // namespace freshen
