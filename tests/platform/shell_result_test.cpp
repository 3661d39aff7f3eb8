/*
 * Checks which shell result codes count as a successful open, and pins the numbers behind several
 * of the named failures.
 */
#include "platform/shell_result.h"

#include <gtest/gtest.h>

namespace freshen::platform {
namespace {

// The codes are the shell's own numbers: the Windows backend passes them on as the shell gives them.
TEST(ShellResult, AboveThirtyTwoIsSuccessAndEveryReasonAFailure) {
  // The boundary lies between 32, the highest named failure, and 33. A negative result is a
  // failure as well.
  const struct {
    int result;
    bool succeeded;
  } cases[] = {
      {kShellOpened, true},
      {33, true},
      {42, true},
      {kShellOutOfResources, false},
      {kShellFileNotFound, false},
      {kShellPathNotFound, false},
      {kShellAccessDenied, false},
      {kShellOutOfMemory, false},
      {kShellBadProgramFile, false},
      {kShellSharingViolation, false},
      {kShellIncompleteAssociation, false},
      {kShellDdeTimeout, false},
      {kShellDdeFailed, false},
      {kShellDdeBusy, false},
      {kShellNoAssociation, false},
      {kShellLibraryNotFound, false},
      {-1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellOpenSucceeded(c.result), c.succeeded) << c.result;
  // The table alone would still pass if two failure constants swapped values, so these are
  // compared with the numbers the Windows shell returns.
  EXPECT_EQ(kShellFileNotFound, 2);
  EXPECT_EQ(kShellPathNotFound, 3);
  EXPECT_EQ(kShellAccessDenied, 5);
  EXPECT_EQ(kShellOutOfMemory, 8);
  EXPECT_EQ(kShellNoAssociation, 31);
  EXPECT_EQ(kShellLibraryNotFound, 32);
}

}  // namespace
}  // namespace freshen::platform
