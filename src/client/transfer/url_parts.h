// A form post's address split into what the Internet layer takes: the scheme, the server (with any
// port) and the object name.
#pragma once

#include <string>
#include <string_view>

namespace freshen {

struct UrlParts {
  bool secure = false;
  std::u16string server;
  std::u16string objectName;  // after the server's "/", without it
};

// "https://" marks a secure address and "http://" a plain one (either case); anything else is taken
// whole as plain. The server ends at the first "/" after the scheme.
UrlParts SplitUrl(std::u16string_view url);

// An "http://" or "https://" address (either case): the only kind the dialog hands to the desktop.
bool IsWebAddress(std::u16string_view url);

}  // namespace freshen
