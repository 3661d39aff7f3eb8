/*
 * Creates temporary folders and overrides environment variables through the POSIX calls. Overrides
 * of the same variable must end in reverse order, as members do, so that the first one restores
 * the original value last.
 */
#include "support/temp_env.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace freshen::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "freshen-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards the pattern holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  mPath = pattern;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : mName(name) {
  // Copied before the change, as setenv may invalidate the pointer; an unset variable leaves mOld
  // empty.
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

ScopedUserTempFolder::ScopedUserTempFolder(const std::string& folder) {
  mFirst.emplace("XDG_CACHE_HOME", folder);
}

// XDG_CACHE_HOME is the one variable; the second member unsets it once more.
ScopedUserTempFallback::ScopedUserTempFallback(const std::string& home)
    : mNoFirst("XDG_CACHE_HOME", std::nullopt),
      mNoSecond("XDG_CACHE_HOME", std::nullopt),
      mHome("HOME", home),
      mFolder(home + "/.cache") {}

}  // namespace freshen::test
