// Test isolation: a temporary folder removed at the end, and environment variables set for a scope.
// Paths and values are UTF-8 on every platform.
#pragma once

#include <optional>
#include <string>

namespace freshen::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return mPath; }  // no trailing separator

 private:
  std::string mPath;
};

// Sets (or, with nullopt, unsets) one environment variable and restores it on destruction. On
// Windows an empty value unsets the variable, as the C runtime has no empty variables.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string mName;
  std::optional<std::string> mOld;
};

// The environment variables the platform's user temporary folder comes from (XDG_CACHE_HOME on
// Linux; TMP and TEMP on Windows), pointed at `folder` while this lives.
class ScopedUserTempFolder {
 public:
  explicit ScopedUserTempFolder(const std::string& folder);

 private:
  std::optional<ScopedEnv> mFirst, mSecond;  // the second unused where one variable does
};

// No variable of ScopedUserTempFolder set, and the user's home folder (HOME on Linux, USERPROFILE on
// Windows) at `home`, while this lives: the platform then takes its user temporary folder from home.
class ScopedUserTempFallback {
 public:
  explicit ScopedUserTempFallback(const std::string& home);
  // Where the user's temporary folder then is: home + "/.cache" on Linux, home itself on Windows.
  const std::string& Folder() const { return mFolder; }

 private:
  ScopedEnv mNoFirst, mNoSecond, mHome;
  std::string mFolder;
};

}  // namespace freshen::test
