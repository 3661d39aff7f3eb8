// One HTML-form POST over the system's Internet layer: add the form's arguments, post once, read
// the answer. A wrapper belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/internet_session.h"

namespace freshen {

// The form encoding, UTF-16 unit by unit: digits and ASCII letters stay, a blank becomes "+",
// every other unit "%" and its code in lowercase hexadecimal, at least two digits.
std::u16string UrlEncode(std::u16string_view text);

class CHttpWrapper : public CInternetSession {
 public:
  CHttpWrapper() = default;
  ~CHttpWrapper() override = default;

  // Appends name=UrlEncode(value), joined to earlier arguments by "&". Always 1.
  int AddPostArgument(std::u16string_view name, std::u16string_view value);

  // Posts the form. 0 with the body in `answer` for status 200; else 1, 2, the HTTP status, or the
  // Internet layer's error number (then `answer` holds the error's text).
  std::int32_t PostUrl(std::u16string_view url, std::u16string& answer);

 private:
  std::u16string mPostArguments;
};

}  // namespace freshen
