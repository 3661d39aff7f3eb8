#include "calling_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace freshen::launch {
namespace {

bool CallingUser(uid_t& uid) {
  const char* text = std::getenv("PKEXEC_UID");
  if (!text || !*text) return false;
  const char* end = text + std::strlen(text);
  unsigned long value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end) return false;
  uid = static_cast<uid_t>(value);
  return static_cast<unsigned long>(uid) == value;
}

}  // namespace

AsCallingUser::AsCallingUser() {
  uid_t uid = 0;
  if (geteuid() != 0 || !CallingUser(uid) || uid == 0) return;
  const passwd* user = getpwuid(uid);
  const int count = getgroups(0, nullptr);
  mGroups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  mOk = user && count >= 0 && getgroups(count, mGroups.data()) == count && setgroups(0, nullptr) == 0;
  if (!mOk) return;
  mSwitched = true;
  mOk = setegid(user->pw_gid) == 0 && seteuid(uid) == 0;
}

AsCallingUser::~AsCallingUser() {
  if (!mSwitched) return;
  // Going back cannot fail for a process whose real and saved ids are root's; if it did, the
  // launcher would go on with less than root's rights, never with more.
  if (seteuid(0) != 0 || setegid(0) != 0 || setgroups(mGroups.size(), mGroups.data()) != 0) std::abort();
}

}  // namespace freshen::launch
