/*
 * Lets a process show that it is running, through a listening Unix socket in the abstract
 * namespace. CreateVisibleMarker binds and listens; VisibleMarkerExists tries to connect to the
 * same address, which MarkerAddress builds for both. No file is left behind: the kernel frees the
 * name when the last descriptor of the socket closes.
 */
#include "platform/visible_marker.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "text/convert.h"

namespace freshen::platform {
namespace {

// The abstract socket address of a marker; false when the name does not fit.
bool MarkerAddress(const std::u16string& name, sockaddr_un& address, socklen_t& length) {
  // The effective user id keeps the markers of different users apart.
  const std::string path = "tessik-freshen/" + std::to_string(geteuid()) + "/" + ToUtf8(name);
  // The extra byte is the leading NUL. Linux has 108 bytes here, so user 1000, whose prefix takes
  // 20, has 87 left for the name in UTF-8.
  if (path.size() + 1 > sizeof(address.sun_path)) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, path.data(), path.size());  // leading NUL: abstract namespace
  // In an abstract address every byte within the length is part of the name, so the unused tail
  // must not be counted.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  return true;
}

}  // namespace

MarkerResult CreateVisibleMarker(const std::u16string& name) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!MarkerAddress(name, address, length)) return MarkerResult::Failed;
  // Kept open on purpose until the process ends; not inherited by started programs.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return MarkerResult::Failed;
  // bind claims the name in one step, so of two processes racing for it just one succeeds.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    close(fd);
    return error == EADDRINUSE ? MarkerResult::AlreadyExists : MarkerResult::Failed;
  }
  // Without listen, a connect from VisibleMarkerExists would be refused although the name is
  // taken.
  if (listen(fd, 4) != 0) {
    close(fd);
    return MarkerResult::Failed;
  }
  return MarkerResult::Created;
}

bool VisibleMarkerExists(const std::u16string& name) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!MarkerAddress(name, address, length)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool exists = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return exists;
}

}  // namespace freshen::platform
