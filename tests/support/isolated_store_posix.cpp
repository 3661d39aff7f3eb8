#include "support/isolated_store.h"

namespace freshen::test {

// The user's folders and both store files below the root.
class IsolatedStore::Hives {
 public:
  explicit Hives(const std::string& root)
      : mHome("HOME", root),
        mConfig("XDG_CONFIG_HOME", root + "/config"),
        mCache(root + "/cache"),
        mMachine("FRESHEN_TEST_MACHINE_STORE", root + "/machine") {}

 private:
  ScopedEnv mHome, mConfig;
  ScopedUserTempFolder mCache;
  ScopedEnv mMachine;
};

IsolatedStore::IsolatedStore() : mHives(std::make_unique<Hives>(mRoot.Path())) {}

IsolatedStore::~IsolatedStore() = default;

}  // namespace freshen::test
