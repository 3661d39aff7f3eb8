/*
 * Copies a test's path with each "/" replaced by the platform's separator; other characters stay
 * as they are.
 */
#include "support/native_path.h"

#include <algorithm>

#include "platform/file_system.h"

namespace freshen::test {

std::u16string NativePath(std::u16string_view path) {
  std::u16string native(path);
  std::replace(native.begin(), native.end(), u'/', platform::kPathSeparator);
  return native;
}

}  // namespace freshen::test
