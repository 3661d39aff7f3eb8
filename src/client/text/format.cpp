/*
 * Builds UTF-16 text from a printf-style format with Windows length modifiers. FormatText copies
 * plain text, parses each percent field into a Field and hands it to Convert, which fetches the
 * value and appends the result. Numbers are rendered by snprintf, while characters and text are
 * padded here. One ArgReader serves the whole call, so arguments are used strictly in order, and a
 * width or precision given as * is taken before the value it belongs to.
 */
#include "text/format.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace freshen {
namespace {

// Widths and precisions beyond this are clamped: the client never asks for more.
constexpr int kMaxField = 4096;

// One parsed percent field. A width or precision of -1 means that none was given, which differs
// from a precision of 0: that one cuts text to nothing.
struct Field {
  std::string flags;
  int width = -1;
  int precision = -1;
  int bits = 32;  // integer size from the length modifier; Windows long is 32 bits
  char16_t conversion = 0;
};

// Hands out the arguments in order and converts between the number types. A missing argument reads
// as 0 or empty text, and one of an unsuitable type does too but is still used up. It only views
// the caller's arguments, which must outlive it.
class ArgReader {
 public:
  explicit ArgReader(std::span<const FormatArg> args) : mArgs(args) {}

  const FormatArg* Next() { return mNext < mArgs.size() ? &mArgs[mNext++] : nullptr; }

  std::int64_t NextSigned() {
    const FormatArg* arg = Next();
    if (!arg) return 0;
    const auto& value = arg->Value();
    if (auto* s = std::get_if<std::int64_t>(&value)) return *s;
    // The bits of a large unsigned value survive this cast; Truncate turns them back into an
    // unsigned number.
    if (auto* u = std::get_if<std::uint64_t>(&value)) return static_cast<std::int64_t>(*u);
    if (auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    return 0;
  }

  double NextDouble() {
    const FormatArg* arg = Next();
    if (!arg) return 0;
    const auto& value = arg->Value();
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* s = std::get_if<std::int64_t>(&value)) return static_cast<double>(*s);
    if (auto* u = std::get_if<std::uint64_t>(&value)) return static_cast<double>(*u);
    return 0;
  }

  std::u16string_view NextText() {
    const FormatArg* arg = Next();
    if (!arg) return {};
    auto* text = std::get_if<std::u16string_view>(&arg->Value());
    return text ? *text : std::u16string_view();
  }

 private:
  std::span<const FormatArg> mArgs;
  std::size_t mNext = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int ReadNumber(std::u16string_view format, std::size_t& i) {
  int value = 0;
  // Clamping at every digit also keeps the product from overflowing, however many digits the
  // format holds.
  for (; i < format.size() && IsDigit(format[i]); ++i)
    value = std::min(value * 10 + (format[i] - u'0'), kMaxField);
  return value;
}

// Width counts UTF-16 units, and the fill is always blanks: of the flags only the minus sign
// matters here. Text longer than the width is not cut.
void Pad(std::u16string& out, std::u16string_view body, const Field& field) {
  const std::size_t width = field.width > 0 ? static_cast<std::size_t>(field.width) : 0;
  const std::size_t fill = width > body.size() ? width - body.size() : 0;
  const bool left = field.flags.find('-') != std::string::npos;
  if (!left) out.append(fill, u' ');
  out.append(body);
  if (left) out.append(fill, u' ');
}

// Numbers go through the C runtime's own printf with a rebuilt narrow format.
template <typename T>
void AppendNumber(std::u16string& out, const Field& field, const char* length, T value) {
  std::string format = "%" + field.flags;
  if (field.width >= 0) format += std::to_string(field.width);
  if (field.precision >= 0) {
    format += '.';
    format += std::to_string(field.precision);
  }
  format += length;
  format += static_cast<char>(field.conversion);
  // Room for the longest number: a double has at most 309 digits before the point, and the
  // precision is at most 4096.
  char buffer[kMaxField * 2 + 400];
  const int written = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
  if (written <= 0) return;
  const std::size_t size = std::min(static_cast<std::size_t>(written), sizeof buffer - 1);
  // What snprintf writes here is narrow text, so each byte is widened to one unit.
  for (std::size_t k = 0; k < size; ++k) out += static_cast<char16_t>(static_cast<unsigned char>(buffer[k]));
}

// Keeps the low bits of the value, as passing it in a narrower type would. The 64-bit case is
// separate because shifting by the full width is undefined.
std::uint64_t Truncate(std::int64_t value, int bits) {
  const auto raw = static_cast<std::uint64_t>(value);
  return bits >= 64 ? raw : raw & ((std::uint64_t{1} << bits) - 1);
}

// Reads the low bits as a signed number of that size. For FF in 8 bits, flipping the sign bit
// gives 127, and taking away 128 gives -1.
std::int64_t SignExtend(std::int64_t value, int bits) {
  if (bits >= 64) return value;
  const std::uint64_t raw = Truncate(value, bits);
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  return static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
}

void Convert(std::u16string& out, const Field& field, ArgReader& args) {
  switch (field.conversion) {
    case u'd':
    case u'i':
      // The value is already cut to its size, so snprintf is always given the long long that "ll"
      // promises, and the field's own modifier is not passed on.
      AppendNumber(out, field, "ll", static_cast<long long>(SignExtend(args.NextSigned(), field.bits)));
      return;
    case u'u':
    case u'x':
    case u'X':
    case u'o':
      // Cut to the field's size first, so -1 under %u prints 4294967295 and not the 64-bit
      // maximum.
      AppendNumber(out, field, "ll",
                   static_cast<unsigned long long>(Truncate(args.NextSigned(), field.bits)));
      return;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
      AppendNumber(out, field, "", args.NextDouble());
      return;
    case u'c': {
      // Padded here and not sent through snprintf, whose narrow output could not hold every UTF-16
      // unit.
      const char16_t c = static_cast<char16_t>(args.NextSigned());
      Pad(out, std::u16string_view(&c, 1), field);
      return;
    }
    default: {  // s and S
      std::u16string_view text = args.NextText();
      // Precision is the largest number of units taken from the text: %.3s of "abcdef" gives
      // "abc".
      if (field.precision >= 0) text = text.substr(0, static_cast<std::size_t>(field.precision));
      Pad(out, text, field);
      return;
    }
  }
}

}  // namespace

std::u16string FormatText(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string out;
  ArgReader reader(args);
  std::size_t i = 0;
  while (i < format.size()) {
    const char16_t c = format[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    // Kept so that an unknown field can be copied out from its percent sign.
    const std::size_t start = i++;
    if (i < format.size() && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    Field field;
    while (i < format.size() && std::u16string_view(u"-+ #0").find(format[i]) != std::u16string_view::npos)
      field.flags += static_cast<char>(format[i++]);
    if (i < format.size() && format[i] == u'*') {
      ++i;
      const std::int64_t width = reader.NextSigned();
      // As in C, a negative * width means left alignment within its absolute value.
      if (width < 0) field.flags += '-';
      field.width = static_cast<int>(std::min<std::int64_t>(width < 0 ? -width : width, kMaxField));
    } else if (i < format.size() && IsDigit(format[i])) {
      field.width = ReadNumber(format, i);
    }
    if (i < format.size() && format[i] == u'.') {
      ++i;
      if (i < format.size() && format[i] == u'*') {
        ++i;
        const std::int64_t precision = reader.NextSigned();
        // A negative * precision counts as not given, whereas a point without digits means 0.
        field.precision = precision < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(precision, kMaxField));
      } else {
        field.precision = ReadNumber(format, i);
      }
    }
    // Length modifiers.
    const std::u16string_view rest = format.substr(i);
    // Longer modifiers are tested before their first letters: otherwise "ll" would be read as a
    // single l and stay at 32 bits, and I32 would be taken for the 64-bit I.
    if (rest.starts_with(u"I64") || rest.starts_with(u"ll")) {
      field.bits = 64;
      i += rest.starts_with(u"I64") ? 3 : 2;
    } else if (rest.starts_with(u"I32")) {
      i += 3;
    } else if (rest.starts_with(u"hh")) {
      field.bits = 8;
      i += 2;
    } else if (!rest.empty() && rest[0] == u'h') {
      field.bits = 16;
      ++i;
    } else if (!rest.empty() && (rest[0] == u'j' || rest[0] == u'z' || rest[0] == u't' || rest[0] == u'I')) {
      field.bits = 64;
      ++i;
    } else if (!rest.empty() && (rest[0] == u'l' || rest[0] == u'L' || rest[0] == u'w')) {
      ++i;
    }
    // This list must match the cases of Convert, where any letter without a case is treated as
    // text. For "%5q" the "%5" is copied and the q follows as plain text on the next round; an
    // argument taken for a * stays used.
    if (i >= format.size() ||
        std::u16string_view(u"diuxXocsSfFeEgG").find(format[i]) == std::u16string_view::npos) {
      // Not a conversion we know: the text stands as written.
      out.append(format.substr(start, i - start));
      continue;
    }
    field.conversion = format[i++];
    Convert(out, field, reader);
  }
  return out;
}

}  // namespace freshen
