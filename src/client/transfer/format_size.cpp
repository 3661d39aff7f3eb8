#include "text/format.h"
#include "transfer/paths.h"

namespace freshen {

namespace {

// The quotient is rounded to single precision before printing, as the count itself was.
std::u16string FormatUnits(float count, float unit, std::u16string_view format) {
  const float value = count / unit;
  return Format(format, static_cast<double>(value));
}

}  // namespace

std::u16string FormatSize(std::uint32_t bytes) {
  const float count = static_cast<float>(bytes);
  if (count >= 1073741824.0f) return FormatUnits(count, 1073741824.0f, u"%.2f GB");
  if (count >= 1048576.0f) return FormatUnits(count, 1048576.0f, u"%.2f MB");
  if (count >= 1024.0f) return FormatUnits(count, 1024.0f, u"%.2f KB");
  return Format(u"%d Bytes", static_cast<std::int32_t>(bytes));
}

}  // namespace freshen
