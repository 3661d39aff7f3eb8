/*
 * Reads and writes whole files in binary mode, so no newline translation alters the bytes, and
 * lists folders. Names pass through char8_t strings, which std::filesystem takes as UTF-8.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <sstream>

namespace freshen::test {

std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(FsPath(path).parent_path(), ignored);
  std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Given an error code, the iterator of a missing folder equals the end iterator instead of
  // throwing, so the loop body never runs.
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder), error))
    names.push_back(PathText(entry.path().filename()));
  return names;
}

}  // namespace freshen::test
