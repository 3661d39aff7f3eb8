/*
 * Orders dotted version texts without converting them to integers, so no part can overflow.
 * CompareVersions takes one part off each text per round with NextPart, reduces both to their
 * significant digits with NumberOf, and stops at the first pair that CompareNumbers finds
 * different.
 */
#include "version_order.h"

#include <algorithm>
#include <cstddef>

namespace freshen::service {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The part's number as its digits without leading zeros ("" for 0).
std::string_view NumberOf(std::string_view part) {
  const std::size_t digits = std::find_if_not(part.begin(), part.end(), IsDigit) - part.begin();
  part = part.substr(0, digits);
  while (!part.empty() && part.front() == '0') part.remove_prefix(1);
  return part;
}

int CompareNumbers(std::string_view a, std::string_view b) {
  // With leading zeros gone, more digits mean a larger number: "99" is below "100". At equal
  // length, text order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Takes the next part off the front of the text.
std::string_view NextPart(std::string_view& text) {
  const std::size_t dot = text.find('.');
  const std::string_view part = text.substr(0, dot);
  text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  return part;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  // A text that is used up keeps giving empty parts, so "14.1" against "14.1.0" ends by comparing
  // "" with "" and returns 0.
  while (!a.empty() || !b.empty()) {
    const int order = CompareNumbers(NumberOf(NextPart(a)), NumberOf(NextPart(b)));
    if (order != 0) return order;
  }
  return 0;
}

std::string_view MajorPart(std::string_view version) { return version.substr(0, version.find('.')); }

}  // namespace freshen::service
