// The user's folders on Linux.
#pragma once

#include <sys/types.h>

#include <string>

namespace freshen::platform {

// $HOME, or the passwd entry when HOME is unset or empty; false (errno set) when neither names one.
bool HomeFolder(std::string& home);

// Creates every missing folder of an absolute path with the mode (whatever the umask); false
// (errno set) when one cannot be made or the path is no folder.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace freshen::platform
