#include "support/isolated_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace freshen::test {

// A fresh key tree below HKEY_CURRENT_USER, with one key for each hive, that both predefined keys
// stand for in this process; the user's temporary folder below the root.
class IsolatedStore::Hives {
 public:
  explicit Hives(const std::string& root);
  ~Hives();
  Hives(const Hives&) = delete;
  Hives& operator=(const Hives&) = delete;

 private:
  void Redirect(HKEY user, HKEY machine);

  ScopedUserTempFolder mCache;
  HKEY mParent = nullptr;  // the key that holds the scratch tree
  std::wstring mName;      // the scratch tree's name below mParent
  HKEY mUser = nullptr, mMachine = nullptr;
  Hives* mOuter;  // the store this one nests in
  static Hives* sInnermost;
};

IsolatedStore::Hives* IsolatedStore::Hives::sInnermost = nullptr;

namespace {

constexpr wchar_t kScratchParent[] = L"Software\\Tessik Freshen Tests";
std::atomic<unsigned> gScratchCount{0};

HKEY CreateKey(HKEY parent, const std::wstring& name) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS) << "cannot create the scratch key";
  return status == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

IsolatedStore::Hives::Hives(const std::string& root) : mCache(root + "\\cache"), mOuter(sInnermost) {
  mName = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(gScratchCount++);
  mParent = CreateKey(HKEY_CURRENT_USER, kScratchParent);
  if (!mParent) return;
  mUser = CreateKey(mParent, mName + L"\\HKCU");
  mMachine = CreateKey(mParent, mName + L"\\HKLM");
  if (mUser && mMachine) {
    Redirect(mUser, mMachine);
    sInnermost = this;
  }
}

IsolatedStore::Hives::~Hives() {
  if (sInnermost == this) {
    Redirect(mOuter ? mOuter->mUser : nullptr, mOuter ? mOuter->mMachine : nullptr);
    sInnermost = mOuter;
  }
  if (mUser) RegCloseKey(mUser);
  if (mMachine) RegCloseKey(mMachine);
  if (mParent) {
    EXPECT_EQ(RegDeleteTreeW(mParent, mName.c_str()), ERROR_SUCCESS) << "the scratch key tree stays";
    RegDeleteKeyW(mParent, L"");  // only when no other store's tree is left in it
    RegCloseKey(mParent);
  }
}

// Null gives the predefined key back its own meaning.
void IsolatedStore::Hives::Redirect(HKEY user, HKEY machine) {
  EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user), ERROR_SUCCESS);
  EXPECT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine), ERROR_SUCCESS);
}

IsolatedStore::IsolatedStore() : mHives(std::make_unique<Hives>(mRoot.Path())) {}

IsolatedStore::~IsolatedStore() = default;

}  // namespace freshen::test
