/*
 * Cuts a version text at its first two dots and stores each part once its end is found.
 */
#include "transfer/paths.h"

namespace freshen {

bool SplitVersion(std::u16string_view version, std::u16string& major, std::u16string& minor,
                  std::u16string& build) {
  const std::size_t first = version.find(u'.');
  if (first == std::u16string_view::npos) return false;
  major = version.substr(0, first);
  // "5." has set major to 5 and fails here.
  if (first + 1 == version.size()) return false;
  const std::size_t second = version.find(u'.', first + 1);
  if (second == std::u16string_view::npos) return false;
  minor = version.substr(first + 1, second - first - 1);
  build = version.substr(second + 1);
  return true;
}

}  // namespace freshen
