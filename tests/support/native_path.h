// Paths that tests write with "/", in the platform's separator ("\" on Windows), so that one table of
// cases holds on both platforms.
#pragma once

#include <string>
#include <string_view>

namespace freshen::test {

std::u16string NativePath(std::u16string_view path);

}  // namespace freshen::test
