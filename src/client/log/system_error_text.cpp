#include "log/folders.h"

#include <string>

#include "platform/system_error.h"

namespace freshen {

std::u16string FormatSystemError() {
  const std::uint32_t code = platform::LastSystemError();
  std::u16string text = platform::SystemErrorText(code);
  std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  // Looking the text up must not change the error the caller goes on to test.
  platform::SetLastSystemError(code);
  return text;
}

}  // namespace freshen
