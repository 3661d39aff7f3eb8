// The HTML form of a service call: arguments joined by "&", each "name=value", both form-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace freshen::service {

// "+" becomes a blank and "%" with two hex digits the byte of that code; anything else, a "%"
// without two hex digits too, stays as it is.
std::string FormDecode(std::string_view text);

// The decoded value of the first argument with this (decoded) name; nothing when there is none.
std::optional<std::string> FormArgument(std::string_view body, std::string_view name);

}  // namespace freshen::service
