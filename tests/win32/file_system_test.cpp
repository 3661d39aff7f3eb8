/*
 * Runs the platform's file functions against the real Windows file system and compares what they
 * return, report and leave on disk. The fixture points TMP and TEMP into a temporary root, lets
 * GetUserTempFolder make the folder there, and puts a target file outside it. The tests then build
 * folders, files, links and access lists below these paths. CreateFolder answers in three parts
 * that the tests read together: its result, the refusal with the path refused, and the last system
 * error. IsFolderOwnedByUser, CanOpenForReading, MakeExecutable and DeleteFileAt are held against
 * the same paths.
 */
#include "platform/file_system.h"

#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "platform/system_error.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "win32/windows_files.h"

namespace freshen {
namespace {

using platform::FolderRefusal;
using test::ClientPath;

// An isolated temporary folder of the user (TMP and TEMP), made by the first GetUserTempFolder.
class FileSystemTest : public ::testing::Test {
 protected:
  // The members below are built before this runs, so TMP and TEMP are already redirected when
  // GetUserTempFolder reads them. The folder it returns ends with a separator, which is why the
  // tests append names to mTemp directly.
  void SetUp() override {
    ASSERT_TRUE(platform::GetUserTempFolder(mTemp));
    ASSERT_TRUE(test::MakeFolder(mElsewhere));
    ASSERT_TRUE(test::PutFile(mTarget, "target"));
  }

  // A symbolic link, or a skip where the system makes none.
  bool LinkOrSkip(const std::u16string& link, const std::u16string& target, bool directory) {
    // The caller has to turn false into the skip: GTEST_SKIP returns just from the function it
    // stands in, so here it would not end the test.
    if (test::MakeLink(link, target, directory) && test::Exists(link)) return true;
    // Wine 8's CreateSymbolicLinkW reports success and makes nothing; Windows makes the link.
    return false;
  }

  // Looks for two kinds of damage through a link: a changed target file, and something created or
  // removed next to it, which the entry count shows.
  void ExpectTargetUntouched() {
    EXPECT_EQ(test::GetFile(mTarget), "target");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(platform::Wide(mElsewhere + u"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int entries = 0;
    // FindFirstFileW has already delivered an entry, so the body must count once before the first
    // FindNextFileW.
    do {
      ++entries;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(entries, 3) << "only \".\", \"..\" and the target";
  }

  // The order of these members matters: mRootPath is taken from mRoot, and the variables and paths
  // below from mRootPath. Destruction runs in reverse, so the environment objects go before the
  // folder they name.
  test::TempDir mRoot;
  const std::u16string mRootPath = ClientPath(mRoot.Path());
  // Windows looks at TMP before TEMP, so a test can move the temporary folder by overriding TMP
  // alone.
  test::ScopedEnv mTmp{"TMP", ToUtf8(mRootPath + u"\\user temp")};
  test::ScopedEnv mTempVariable{"TEMP", ToUtf8(mRootPath + u"\\user temp")};
  std::u16string mTemp;
  const std::u16string mElsewhere = mRootPath + u"\\elsewhere";
  // Outside mTemp on purpose: from a path below mTemp the target can be reached just through a
  // link.
  const std::u16string mTarget = mElsewhere + u"\\TessikFreshenWorker.exe";
};

TEST_F(FileSystemTest, TheTemporaryFolderIsTheSystemsWithOneFinalSeparator) {
  EXPECT_EQ(platform::kPathSeparator, u'\\');
  EXPECT_EQ(mTemp, mRootPath + u"\\user temp\\");
  // With and without a final separator the answer must be the same. The first pass also needs two
  // missing levels made, and the second finds them there.
  for (const char16_t* variable : {u"\\nested\\deeper", u"\\nested\\deeper\\"}) {
    test::ScopedEnv tmp("TMP", ToUtf8(mRootPath + variable));
    std::u16string folder;
    ASSERT_TRUE(platform::GetUserTempFolder(folder));
    EXPECT_EQ(folder, mRootPath + u"\\nested\\deeper\\");
    EXPECT_TRUE(platform::IsFolderOwnedByUser(folder));
  }
  // A file where the folder should be is no temporary folder.
  ASSERT_TRUE(test::PutFile(mRootPath + u"\\a file", "x"));
  test::ScopedEnv tmp("TMP", ToUtf8(mRootPath + u"\\a file"));
  // The preset text shows that a failure leaves the output alone.
  std::u16string folder = u"unchanged";
  EXPECT_FALSE(platform::GetUserTempFolder(folder));
  EXPECT_EQ(folder, u"unchanged");
}

TEST_F(FileSystemTest, RootLengths) {
  // The length covers the separator after the root, if there is one. "\\server\share\folder\x"
  // gives 2 + 6 + 1 + 5 + 1 = 15, and without anything after the share 14.
  // "\\?\UNC\server\share\folder" has 8 characters before the server name, so 8 + 13 = 21.
  // "C:relative" has no separator after the drive and stays at 2.
  const struct {
    const char16_t* path;
    std::size_t length;
  } cases[] = {
      {u"C:\\Users\\x", 3},
      {u"C:/Users", 3},
      {u"C:", 2},
      {u"C:relative", 2},
      {u"\\\\server\\share\\folder\\x", 15},
      {u"\\\\server\\share", 14},
      {u"//server/share/folder", 15},
      {u"\\\\?\\C:\\folder", 7},
      {u"\\\\?\\UNC\\server\\share\\folder", 21},
      {u"\\folder", 1},
      {u"folder\\x", 0},
      {u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(platform::PathRootLength(c.path), c.length);
  }
}

TEST_F(FileSystemTest, CreatesPrivateFoldersAndTellsAnExistingOne) {
  for (const std::u16string& folder : {mTemp + u"Tessik Software", mRootPath + u"\\outside"}) {
    SCOPED_TRACE(ToUtf8(folder));
    // Both outputs start with wrong values, so the checks below prove that a success resets them.
    std::u16string refused = u"stale";
    FolderRefusal refusal = FolderRefusal::kLink;
    ASSERT_TRUE(platform::CreateFolder(folder, refused, refusal));
    EXPECT_EQ(refusal, FolderRefusal::kNone);
    EXPECT_EQ(refused, u"");
    EXPECT_TRUE(platform::IsFolderOwnedByUser(folder));
    EXPECT_TRUE(platform::IsFolderOwnedByUser(folder + u"\\"));

    // Cleared first, so the already-exists error below must come from this call.
    platform::SetLastSystemError(0);
    // An existing folder also gives false. What tells it from a refusal is kNone together with the
    // last system error.
    EXPECT_FALSE(platform::CreateFolder(folder + u"\\", refused, refusal));
    EXPECT_TRUE(platform::IsAlreadyExistsError(platform::LastSystemError()));
    EXPECT_EQ(refusal, FolderRefusal::kNone);
  }
  // No one but the user, the system and the administrators may write into a created folder.
  PACL dacl = nullptr;
  // dacl will point into this block, so the block is freed after the loop and dacl is not freed by
  // itself.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(platform::Wide(mTemp + u"Tessik Software").c_str(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A null DACL grants everyone full access, and the loop below would have no entries to object
  // to.
  ASSERT_NE(dacl, nullptr);
  const std::wstring user = test::UserSid();
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // Entries of other types and those without the write bit give no one a way in. On a folder,
    // FILE_WRITE_DATA is the same bit as FILE_ADD_FILE.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (allowed->Mask & FILE_WRITE_DATA) == 0) continue;
    wchar_t* sid = nullptr;
    // The SID lies inside the entry and begins at SidStart, so the address of that field serves as
    // the PSID.
    ASSERT_TRUE(ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &sid));
    const std::wstring text = sid;
    LocalFree(sid);
    EXPECT_TRUE(text == user || text == L"S-1-5-18" || text == L"S-1-5-32-544") << ToUtf8(platform::FromWide(text));
  }
  LocalFree(descriptor);
}

// The folder's security as SDDL, and whether the client may keep its files there.
TEST_F(FileSystemTest, JudgesWhoMayWriteIntoAFolder) {
  const std::wstring user = test::UserSid();
  ASSERT_FALSE(user.empty());
  // In the SDDL, P keeps out entries inherited from the parent, so the listed ones are the whole
  // list. OICI passes an entry on to files and subfolders, FA is full access, FR reading, and WD
  // means everyone. The last mask is read and execute plus bit 0x2, the right to add files, on
  // this folder alone.
  const struct {
    const char* name;
    std::wstring sddl;
    FolderRefusal refusal;
  } cases[] = {
      {"the user's alone", L"D:P(A;OICI;FA;;;" + user + L")", FolderRefusal::kNone},
      {"others may read", L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FR;;;WD)", FolderRefusal::kNone},
      {"everyone may write", L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;WD)", FolderRefusal::kWritableByOthers},
      {"everyone may add files", L"D:P(A;OICI;FA;;;" + user + L")(A;;0x1200ab;;;WD)",
       FolderRefusal::kWritableByOthers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string folder = mTemp + FromUtf8(c.name);
    ASSERT_TRUE(test::MakeFolder(folder));
    ASSERT_TRUE(test::SetSecurity(folder, c.sddl));
    // None of the strings names an owner, so the write access alone decides here, in spite of the
    // method's name.
    EXPECT_EQ(platform::IsFolderOwnedByUser(folder), c.refusal == FolderRefusal::kNone);
    std::u16string refused;
    FolderRefusal refusal = FolderRefusal::kNone;
    // The folder itself, and as a folder on the way.
    EXPECT_FALSE(platform::CreateFolder(folder, refused, refusal));
    EXPECT_EQ(refusal, c.refusal);
    // An existing folder on the way is judged like the requested one, so "inner" is made just
    // where the first call found nothing to refuse.
    EXPECT_EQ(platform::CreateFolder(folder + u"\\inner", refused, refusal), c.refusal == FolderRefusal::kNone);
    EXPECT_EQ(refusal, c.refusal);
    if (c.refusal != FolderRefusal::kNone) {
      // The path reported is the folder at fault, not the longer one that was asked for.
      EXPECT_EQ(refused, folder);
      EXPECT_FALSE(test::Exists(folder + u"\\inner"));
      EXPECT_FALSE(platform::CanOpenForReading(folder + u"\\inner"));
    }
  }
}

TEST_F(FileSystemTest, RefusesAFolderOfAnotherOwner) {
  const std::u16string folder = mTemp + u"theirs";
  ASSERT_TRUE(test::MakeFolder(folder));
  // SY is the local system. Giving a folder away needs a privilege the user may lack, so the
  // result is not checked here and the owner is read back instead.
  test::SetSecurity(folder, L"O:SY");
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(platform::Wide(folder).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                  nullptr, nullptr, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Must be worked out before LocalFree, because owner points into the descriptor.
  const bool given = IsWellKnownSid(owner, WinLocalSystemSid);
  LocalFree(descriptor);
  // Wine 8 keeps a file's owner as the Unix owner and ignores a new one; Windows (with the right to) sets it.
  if (!given) GTEST_SKIP() << "the system did not give the folder to another owner";
  EXPECT_FALSE(platform::IsFolderOwnedByUser(folder));
  std::u16string refused;
  FolderRefusal refusal = FolderRefusal::kNone;
  EXPECT_FALSE(platform::CreateFolder(folder + u"\\inner", refused, refusal));
  EXPECT_EQ(refusal, FolderRefusal::kOtherOwner);
  EXPECT_EQ(refused, folder);
}

TEST_F(FileSystemTest, NamesThatLeaveTheirFolderAreRefusedBelowTheTemporaryFolder) {
  ASSERT_TRUE(platform::CreateFolder(mTemp + u"a"));
  ASSERT_TRUE(test::PutFile(mTemp + u"a\\file", "bytes"));
  ASSERT_TRUE(test::PutFile(mTemp + u"plain", "bytes"));
  // Windows would fold "a\..\b" into "b", and "b:stream" would make a file "b" to carry the
  // stream. Hence the check afterwards that no "b" appeared.
  for (const char16_t* name : {u"a\\..\\b", u"a\\.\\b", u"a\\..", u"b:stream"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_FALSE(platform::CreateFolder(mTemp + name));
  }
  EXPECT_FALSE(test::Exists(mTemp + u"b"));
  // The files "plain" and "a\file" exist, and "::$DATA" is the ordinary content of a file. The
  // first and last names would therefore open if they were passed on as they are, so their
  // spelling is what gets them refused.
  for (const char16_t* name : {u"a\\..\\plain", u"a\\file:stream", u"a\\file::$DATA"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_FALSE(platform::CanOpenForReading(mTemp + name));
  }
  // A file on the way is no folder.
  std::u16string refused;
  FolderRefusal refusal = FolderRefusal::kNone;
  EXPECT_FALSE(platform::CreateFolder(mTemp + u"plain\\inner", refused, refusal));
  EXPECT_EQ(refusal, FolderRefusal::kNotFolder);
  EXPECT_EQ(refused, mTemp + u"plain");
}

// Only a regular file counts: not a folder, not a device, not a link.
TEST_F(FileSystemTest, OnlyRegularFilesOpenAndOnlyEntriesAreDeleted) {
  ASSERT_TRUE(platform::CreateFolder(mTemp + u"cache"));
  const std::u16string folder = mTemp + u"cache\\";
  ASSERT_TRUE(test::PutFile(folder + u"worker.exe", "MZ"));
  ASSERT_TRUE(test::MakeFolder(folder + u"sub"));
  const struct {
    // NUL and CON are reserved names that Windows can resolve to devices even behind a folder
    // path.
    const char16_t* name;
    bool regular;
  } cases[] = {{u"worker.exe", true}, {u"sub", false}, {u"NUL", false}, {u"CON", false}, {u"missing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    EXPECT_EQ(platform::CanOpenForReading(folder + c.name), c.regular);
    EXPECT_EQ(platform::MakeExecutable(folder + c.name), c.regular);
  }

  // A read-only file is deleted as any other; a folder is not a file to delete.
  ASSERT_TRUE(SetFileAttributesW(platform::Wide(folder + u"worker.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(platform::DeleteFileAt(folder + u"worker.exe"));
  EXPECT_FALSE(test::Exists(folder + u"worker.exe"));
  EXPECT_FALSE(platform::DeleteFileAt(folder + u"sub"));
  EXPECT_TRUE(test::Exists(folder + u"sub"));
  EXPECT_FALSE(platform::DeleteFileAt(folder + u"worker.exe"));
  EXPECT_TRUE(platform::IsNotFoundError(platform::LastSystemError()));
}

TEST_F(FileSystemTest, NothingIsReachedThroughALink) {
  ASSERT_TRUE(platform::CreateFolder(mTemp + u"cache"));
  const std::u16string worker = mTemp + u"cache\\TessikFreshenWorker.exe";
  if (!LinkOrSkip(worker, mTarget, false)) GTEST_SKIP() << "Wine 8 makes no symbolic links";
  EXPECT_FALSE(platform::CanOpenForReading(worker));
  EXPECT_FALSE(platform::MakeExecutable(worker));
  // Deleting removes the link, never what it points at.
  EXPECT_TRUE(platform::DeleteFileAt(worker));
  EXPECT_FALSE(test::Exists(worker));
  ExpectTargetUntouched();

  // A linked folder on the way, named with either separator.
  ASSERT_TRUE(LinkOrSkip(mTemp + u"linked", mElsewhere, true));
  for (const char16_t* separator : {u"\\", u"/"}) {
    const std::u16string inside = mTemp + u"linked" + separator + u"TessikFreshenWorker.exe";
    SCOPED_TRACE(ToUtf8(inside));
    std::u16string refused;
    FolderRefusal refusal = FolderRefusal::kNone;
    EXPECT_FALSE(platform::CreateFolder(mTemp + u"linked" + separator + u"inner", refused, refusal));
    EXPECT_EQ(refusal, FolderRefusal::kLink);
    EXPECT_EQ(refused, mTemp + u"linked");
    // The folder behind the link is the user's own, yet the link itself must not pass for it.
    EXPECT_FALSE(platform::IsFolderOwnedByUser(mTemp + u"linked"));
    EXPECT_FALSE(platform::CanOpenForReading(inside));
    EXPECT_FALSE(platform::MakeExecutable(inside));
    EXPECT_FALSE(platform::DeleteFileAt(inside));
    ExpectTargetUntouched();
  }
}

}  // namespace
}  // namespace freshen
