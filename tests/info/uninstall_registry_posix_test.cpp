/*
 * Stores an uninstall entry as root, then searches for it in a forked child that has given up its
 * rights, and takes the child's exit status as the result.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "uninstall_registry_fixture.h"

namespace freshen {
namespace {

// The uninstall entries belong to the machine: a user who may not write there still finds them.
TEST_F(UninstallRegistryTest, NormalUserFindsTheEntry) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Add({u"Shared", u"/opt/shared", u"Shared", u""});
  namespace fs = std::filesystem;
  // The child needs to read the files and enter the folders of the store. The iterator doesn't
  // yield the root itself, so that follows separately.
  for (const auto& entry : fs::recursive_directory_iterator(mStore.Root()))
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(mStore.Root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because a process that has given up root may no longer change it.
    // _exit skips destructors and exit handlers, so the child does not tear down the fixture it
    // copied from the parent. Status 2 means the ids could not be changed, 1 that the entry was
    // not found.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    std::u16string key;
    _exit(FindUninstallKey(u"InstallLocation", u"/opt/shared", key) == 1 && key == u"Shared" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace freshen
