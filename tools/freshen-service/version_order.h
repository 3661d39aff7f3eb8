// The order of version texts such as "14.1.300": part by part, each part compared as a number.
#pragma once

#include <string_view>

namespace freshen::service {

// Negative, zero or positive as a is older than, equal to or newer than b. Parts are separated by
// "."; a part counts by its leading digits (none: 0) and a missing part counts as 0, so "14.1"
// equals "14.1.0" and "14.1.99" is older than "14.1.100". Numbers of any length compare exactly.
int CompareVersions(std::string_view a, std::string_view b);

// The first part of the version: "14" for "14.1.300".
std::string_view MajorPart(std::string_view version);

}  // namespace freshen::service
