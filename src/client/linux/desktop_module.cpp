#include "linux/desktop_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "linux/user_folders.h"
#include "log/log.h"
#include "platform/process_command_line.h"
#include "platform/system_error.h"
#include "platform/window_backend.h"
#include "text/convert.h"

// Programs that link the backend's objects themselves (the window tests) use them as they are.
#pragma weak freshen_create_desktop_backend

namespace freshen {
namespace {

using Entry = WindowBackend* (*)();

constexpr char kModuleName[] = FRESHEN_DESKTOP_MODULE_NAME;
constexpr char kInstalledFolder[] = FRESHEN_DESKTOP_MODULE_DIR;

// Only root and the user the client runs as may have written the file or its folder: a module that
// anyone else could have changed never runs in the client, which often runs as root.
bool IsTrusted(const struct stat& info) {
  return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void Refuse(const std::string& path, std::u16string_view reason) {
  LogError(u"The window module %s is refused (%s): the run shows no window", FromUtf8(path), reason);
}

enum class Found { Missing, Refused, Loaded };

// The module in folder, loaded when it is a trusted regular file in a trusted folder. The checked
// file is the file loaded: the loader opens it through the descriptor the checks were made on.
Found LoadFrom(const std::string& folder, Entry& entry) {
  const std::string path = folder + "/" + kModuleName;
  const platform::OpenDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.IsOpen()) return Found::Missing;
  const platform::OpenDescriptor file(
      openat(directory.Get(), kModuleName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.IsOpen()) {
    if (errno == ENOENT) return Found::Missing;
    Refuse(path, errno == ELOOP ? u"a link" : platform::SystemErrorText(platform::LastSystemError()));
    return Found::Refused;
  }
  struct stat folderInfo {};
  struct stat fileInfo {};
  if (fstat(directory.Get(), &folderInfo) != 0 || fstat(file.Get(), &fileInfo) != 0) {
    Refuse(path, platform::SystemErrorText(platform::LastSystemError()));
    return Found::Refused;
  }
  if (!S_ISREG(fileInfo.st_mode)) {
    Refuse(path, u"not a regular file");
    return Found::Refused;
  }
  if (!IsTrusted(fileInfo) || !IsTrusted(folderInfo)) {
    Refuse(path, u"writable by others than root and the running user");
    return Found::Refused;
  }
  void* module = dlopen(("/proc/self/fd/" + std::to_string(file.Get())).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module) entry = reinterpret_cast<Entry>(dlsym(module, kDesktopModuleEntry));
  if (!entry) {
    const char* error = dlerror();
    Refuse(path, FromUtf8(error ? error : "no entry point"));
    return Found::Refused;
  }
  // Kept for the rest of the process, as the display is.
  return Found::Loaded;
}

// The module is looked for in two places only, never through the environment or the working
// folder: first beside the running program itself (a build tree, or a copy moved as a whole), then
// in the folder it is installed to, fixed when the client is built.
Entry LoadModule() {
  if (&freshen_create_desktop_backend != nullptr) return &freshen_create_desktop_backend;
  const std::string program = ToUtf8(platform::OwnExecutablePath());
  const std::string programFolder = program.substr(0, program.rfind('/'));
  Entry entry = nullptr;
  for (const std::string& folder : {programFolder, std::string(kInstalledFolder)}) {
    if (folder.empty() || folder.front() != '/') continue;
    if (LoadFrom(folder, entry) != Found::Missing) return entry;
  }
  LogError(u"No window module %s beside the program or in %s: the run shows no window", FromUtf8(kModuleName),
           FromUtf8(kInstalledFolder));
  return nullptr;
}

}  // namespace

std::unique_ptr<WindowBackend> CreateDesktopBackend() {
  static const Entry entry = LoadModule();
  return std::unique_ptr<WindowBackend>(entry ? entry() : nullptr);
}

bool DisplayAvailable() { return CreateDesktopBackend() != nullptr; }

}  // namespace freshen
