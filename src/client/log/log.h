// The log facade every part of the client logs through. One writer per process, started on first
// use under "TessikFreshen" and restarted under the product's name by StartLog. Any thread may log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "log/log_writer.h"
#include "text/format.h"

namespace freshen {

// Text whose line feeds the client wrote itself, such as a document it printed: they stay line
// breaks in the log. Its other control characters are escaped as in any text argument.
struct PrintedLines {
  std::u16string_view text;
};

// One argument of a log message: a text or a signed 32-bit integer, nothing else. A text is data from
// outside: its control characters are written escaped (outside_text.h).
class LogArg {
 public:
  LogArg(std::u16string_view text) : mArg(text) {}
  LogArg(const std::u16string& text) : mArg(std::u16string_view(text)) {}
  LogArg(const char16_t* text) : mArg(text) {}
  LogArg(PrintedLines lines) : mArg(lines.text), mKeepLineFeeds(true) {}
  LogArg(std::int32_t value) : mArg(value) {}
  const FormatArg& Arg() const { return mArg; }
  bool KeepsLineFeeds() const { return mKeepLineFeeds; }

 private:
  FormatArg mArg;
  bool mKeepLineFeeds = false;
};

namespace detail {
void LogAtLevel(std::int32_t level, std::u16string_view format, const LogArg* args, std::size_t count);
}

// Level 4 ("INF"), 3 ("WAR") and 2 ("ERR"). A format with more than six "%" signs (a "%" and the
// character after it count as one) is dropped silently.
template <typename... Args>
void LogInfo(std::u16string_view format, const Args&... args) {
  static_assert(sizeof...(Args) <= 6, "a log message takes at most six arguments");
  const LogArg list[] = {LogArg(args)..., LogArg(std::u16string_view())};
  detail::LogAtLevel(4, format, list, sizeof...(Args));
}
template <typename... Args>
void LogWarning(std::u16string_view format, const Args&... args) {
  static_assert(sizeof...(Args) <= 6, "a log message takes at most six arguments");
  const LogArg list[] = {LogArg(args)..., LogArg(std::u16string_view())};
  detail::LogAtLevel(3, format, list, sizeof...(Args));
}
template <typename... Args>
void LogError(std::u16string_view format, const Args&... args) {
  static_assert(sizeof...(Args) <= 6, "a log message takes at most six arguments");
  const LogArg list[] = {LogArg(args)..., LogArg(std::u16string_view())};
  detail::LogAtLevel(2, format, list, sizeof...(Args));
}

// The process's writer, started under "TessikFreshen" when the log has not been started yet.
CLog& GetLog();

// Starts or restarts the log in the work folder, in a file named "<stamp>_<name>.log".
void StartLog(std::u16string_view name);

}  // namespace freshen
