/*
 * Trims or adds separators at the end of a path; the first function returns a view into the
 * caller's text.
 */
#include "text/trailing_separator.h"

namespace freshen {

std::u16string_view WithoutOneTrailingSeparator(std::u16string_view path, char16_t separator) {
  // back() is undefined on an empty view, so emptiness is tested first.
  if (!path.empty() && path.back() == separator) path.remove_suffix(1);
  return path;
}

std::u16string WithOneTrailingSeparator(std::u16string_view path, char16_t separator) {
  while (!path.empty() && path.back() == separator) path.remove_suffix(1);
  std::u16string result(path);
  result += separator;
  return result;
}

void EnsureTrailingSeparator(std::u16string& path, char16_t separator) {
  if (!path.empty() && path.back() != separator) path += separator;
}

}  // namespace freshen
