/*
 * Reads the process's own arguments and program path from /proc and converts them from UTF-8 to
 * UTF-16.
 */
#include "platform/process_command_line.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "text/command_line_text.h"
#include "text/convert.h"

namespace freshen::platform {

std::vector<std::u16string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> args;
  std::size_t start = 0;
  // Each argument ends with a null byte, so "a\0\0b\0" gives "a", an empty argument and "b". An
  // unreadable file gives no arguments.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(FromUtf8(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::u16string ProcessCommandLine() { return JoinCommandLine(ProcessArguments()); }

std::u16string OwnExecutablePath() {
  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path without an error, so a completely filled buffer counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(length));
  // A program file replaced or removed while it runs still names the path it was started from.
  constexpr std::string_view kDeleted = " (deleted)";
  if (buffer.ends_with(kDeleted)) buffer.resize(buffer.size() - kDeleted.size());
  return FromUtf8(buffer);
}

bool IsOptionPrefix(char16_t c) { return c == u'-'; }

}  // namespace freshen::platform
