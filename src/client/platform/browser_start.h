// The desktop's browser command, the second way to open a link after the desktop's URL handler.
#pragma once

#include <optional>
#include <string_view>

namespace freshen::platform {

// Starts the browser command with the address as its one argument, never through a shell, and does
// not wait for it. A shell result code: greater than 32 when it started, else the reason (2 not
// found, 5 access denied, 8 out of memory). nullopt when the desktop has no browser command.
[[nodiscard]] std::optional<int> StartBrowser(std::u16string_view address);

}  // namespace freshen::platform
