// printf-style formatting of UTF-16 text with typed arguments. The format is ours; arguments are
// data. A missing or mismatched argument prints as an empty text or 0, never undefined behaviour.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace freshen {

class FormatArg {
 public:
  FormatArg(std::u16string_view text) : mValue(text) {}
  FormatArg(const std::u16string& text) : mValue(std::u16string_view(text)) {}
  FormatArg(const char16_t* text) : mValue(text ? std::u16string_view(text) : std::u16string_view()) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T value) : mValue(static_cast<std::int64_t>(value)) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
  FormatArg(T value) : mValue(static_cast<std::uint64_t>(value)) {}
  // An enumeration is its number, never the double an unscoped one would otherwise become.
  template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
  FormatArg(double value) : mValue(value) {}

  const std::variant<std::u16string_view, std::int64_t, std::uint64_t, double>& Value() const {
    return mValue;
  }

 private:
  std::variant<std::u16string_view, std::int64_t, std::uint64_t, double> mValue;
};

// Flags "-+ #0", width, precision ("*" for either), length modifiers h hh l ll I64 (accepted and
// ignored beyond the argument's own type), conversions d i u x X o c s S f F e E g G and "%%".
std::u16string FormatText(std::u16string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(std::u16string_view())};
  return FormatText(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace freshen
