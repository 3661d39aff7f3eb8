// The HTML form of a service call: arguments joined by "&", each "name=value", both form-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace freshen::service {

// "+" becomes a blank and "%" with two hex digits (either case) the byte of that code; anything else,
// a "%" without two hex digits too, stays as it is. It inverts the client's UrlEncode byte for byte
// for every text of units up to U+00FF (ISO 8859-1), which is all the client's 8-bit documents can
// hold. A wider unit, which UrlEncode writes with three or four hex digits, cannot be told from an
// escape followed by letters or digits ("%e4a" is both "äa" and U+0E4A); it comes back as the byte of
// its first two digits followed by the remaining digits.
std::string FormDecode(std::string_view text);

// The decoded value of the first argument with this (decoded) name; nothing when there is none. An
// empty argument after a final "&" is no argument.
std::optional<std::string> FormArgument(std::string_view body, std::string_view name);

// Every argument in order, split at "&" and at its first "="; both sides decoded. An argument
// without "=" has an empty value; the empty body has no arguments, "a&" has two.
std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view body);

}  // namespace freshen::service
