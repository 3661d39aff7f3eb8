// The envelope of every answer to a service call, as an ASP.NET-style web method returns a string.
#pragma once

#include <string>
#include <string_view>

namespace freshen::service {

// An XML declaration (UTF-8) and a root <string> in the tempuri.org namespace holding `text` with
// "&", "<", ">" and '"' escaped. The service and the tests' loopback service both answer with it.
std::string ServiceStringResult(std::string_view text);

}  // namespace freshen::service
