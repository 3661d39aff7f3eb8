/*
 * Maps a request path to a file in two stages: the text is checked part by part, then the result
 * is resolved on disk and its real place checked. The caller's `file` is set only when the answer
 * is Found.
 */
#include "file_serving.h"

#include <algorithm>
#include <system_error>

namespace freshen::service {
namespace {

// Compares whole path components, so "/srv/files2" is not inside "/srv/files".
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

FileLookup FindServedFile(const std::filesystem::path& root, std::string_view relative,
                          std::filesystem::path& file) {
  // The length is given because the view would otherwise end at the null byte and miss it.
  if (relative.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
    return FileLookup::Refused;
  std::filesystem::path candidate = root;
  bool named = false;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (part.empty()) continue;
    if (part == "." || part == "..") return FileLookup::Refused;
    candidate /= part;
    named = true;
  }
  if (!named) return FileLookup::NotFound;

  std::error_code error;
  // Links must be resolved before IsInside, which only compares names.
  const std::filesystem::path real = std::filesystem::canonical(candidate, error);
  if (error) return FileLookup::NotFound;
  if (!IsInside(real, root)) return FileLookup::Refused;
  if (!std::filesystem::is_regular_file(real, error)) return FileLookup::NotFound;
  file = real;
  return FileLookup::Found;
}

}  // namespace freshen::service
