/*
 * Cuts a path at its backslashes into views that point into the caller's text.
 */
#include "text/key_path.h"

#include "text/trailing_separator.h"

namespace freshen {

bool SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& names) {
  names.clear();
  // Tested before the trimming, which would turn a lone "\" into the valid empty path.
  if (!path.empty() && path.front() == u'\\') return false;
  path = WithoutOneTrailingSeparator(path, u'\\');
  if (path.empty()) return true;
  for (;;) {
    const std::size_t end = path.find(u'\\');
    const std::u16string_view name = path.substr(0, end);
    if (name.empty()) return false;
    names.push_back(name);
    if (end == std::u16string_view::npos) return true;
    path.remove_prefix(end + 1);
  }
}

}  // namespace freshen
