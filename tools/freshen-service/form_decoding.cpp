/*
 * Splits and decodes form-encoded bodies. FormArgument stops at the first argument with the wanted
 * name, while ParseForm collects them all. Both split the text while it is still encoded and
 * decode the pieces afterwards, so an escaped "&" or "=" stays part of its name or value.
 */
#include "form_decoding.h"

#include <algorithm>

#include "text/hex_digits.h"

namespace freshen::service {

std::string FormDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is not decoded again, so "%2541"
      // gives "%41".
      decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      decoded += c;
    }
  }
  return decoded;
}

std::optional<std::string> FormArgument(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const std::size_t end = body.find('&');
    const std::string_view argument = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    const std::size_t equals = argument.find('=');
    if (FormDecode(argument.substr(0, equals)) != name) continue;
    // A name without "=" counts as present with an empty value, unlike the nullopt for a missing
    // one.
    if (equals == std::string_view::npos) return std::string();
    return FormDecode(argument.substr(equals + 1));
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> arguments;
  if (body.empty()) return arguments;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string_view argument = body.substr(start, end - start);
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
      arguments.emplace_back(FormDecode(argument), std::string());
    } else {
      arguments.emplace_back(FormDecode(argument.substr(0, equals)), FormDecode(argument.substr(equals + 1)));
    }
    // Tested after the argument is added: for "a&" the first pass ends at 1, and a second pass
    // from 2 adds the empty argument.
    if (end == body.size()) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace freshen::service
