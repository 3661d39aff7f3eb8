#include "support/temp_env.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace freshen::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "freshen-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  mPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(mPath, ignored);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : mName(name) {
  if (const char* old = std::getenv(name)) mOld = old;
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (mOld)
    setenv(mName.c_str(), mOld->c_str(), 1);
  else
    unsetenv(mName.c_str());
}

}  // namespace freshen::test
