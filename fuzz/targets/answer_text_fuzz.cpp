// The call's answer bytes as text: one character per byte as the Internet layer widens them, UTF-8 as
// the answer may say it is, and the escaping that puts them into the log.
#include "fuzz_target.h"
#include "log/log.h"
#include "log/outside_text.h"
#include "text/convert.h"

using namespace freshen;

namespace {

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void CheckEscaped(std::u16string_view text) {
  for (const char16_t c : EscapeControlCharacters(text)) fuzz::Require(!IsControl(c), "escaped text holds no control");
  for (const char16_t c : EscapeControlCharacters(text, true))
    fuzz::Require(c == u'\n' || !IsControl(c), "escaped lines hold no control but line feeds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchWorld();
  const std::string_view bytes = fuzz::Bytes(data, size);

  const std::u16string widened = FromLatin1(bytes);
  fuzz::Require(ToLatin1(widened) == bytes, "widened bytes narrow back unchanged");
  LogInfo(u"Server response = %s", widened);
  CheckEscaped(widened);

  const std::u16string decoded = FromUtf8(bytes);
  const std::string encoded = ToUtf8(decoded);
  fuzz::Require(FromUtf8(encoded) == decoded, "decoded UTF-8 encodes and decodes back unchanged");
  CheckEscaped(decoded);

  const std::u16string units = fuzz::Units({data, size});
  const std::string unitsEncoded = ToUtf8(units);
  fuzz::Require(ToUtf8(FromUtf8(unitsEncoded)) == unitsEncoded, "encoded UTF-16 is valid UTF-8");
  fuzz::Require(FromUtf16LeBytes(ToUtf16LeBytes(units)) == std::u16string_view(units).substr(0, units.find(u'\0')),
                "stored text reads back up to its first null");
  return 0;
}
