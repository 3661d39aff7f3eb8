/*
 * Removes a test's temporary folder and its contents, ignoring errors.
 */
#include "support/temp_env.h"

#include <filesystem>

#include "support/file_bytes.h"

namespace freshen::test {

TempDir::~TempDir() {
  std::error_code ignored;
  const std::filesystem::path path = FsPath(mPath);
  // A test may have taken away the owner's rights to the folder, without which remove_all could
  // not empty it.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path, ignored);
}

}  // namespace freshen::test
