/*
 * Turns text into settings in separate steps: ReadWholeFile loads the bytes, ReadSettingLines
 * walks them line by line, and SplitSetting cuts one line into key and value. The pieces handed
 * out are views into the caller's text, not copies, so that text must outlive them.
 */
#include "setting_lines.h"

#include <fstream>
#include <sstream>

namespace freshen::service {

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool ReadSettingLines(std::string_view text,
                      const std::function<bool(std::string_view line, std::string& error)>& read,
                      std::string& error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    // The test for npos matters on a last line without a newline: npos + 1 wraps to 0, and the
    // same text would be read again without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (!read(line, error)) {
      error = "line " + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

bool SplitSetting(std::string_view line, std::string_view& key, std::string_view& value, std::string& error) {
  // The first "=" splits, so "a = b=c" gives the value "b=c".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    error = "expected \"key = value\"";
    return false;
  }
  key = TrimBlanks(line.substr(0, equals));
  value = TrimBlanks(line.substr(equals + 1));
  if (value.empty()) {
    error = std::string(key) + " has no value";
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // An empty file is empty text, although copying its nothing counts as a failed insertion.
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) return false;
  text = bytes.str();
  return true;
}

}  // namespace freshen::service
