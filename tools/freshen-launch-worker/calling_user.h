// The user on whose behalf the elevation helper runs the launcher (pkexec names it in PKEXEC_UID).
#pragma once

#include <sys/types.h>

#include <vector>

namespace freshen::launch {

// While it lives, the process's effective user and group are the calling user's, without
// supplementary groups, so that root opens nothing that user could not open; afterwards root's
// again. Nothing changes when the launcher does not run as root or no calling user is named.
class AsCallingUser {
 public:
  AsCallingUser();
  ~AsCallingUser();
  AsCallingUser(const AsCallingUser&) = delete;
  AsCallingUser& operator=(const AsCallingUser&) = delete;

  // False when the switch was needed and failed; the launcher must then not go on.
  bool Ok() const { return mOk; }

 private:
  bool mOk = true;
  bool mSwitched = false;
  std::vector<gid_t> mGroups;
};

}  // namespace freshen::launch
