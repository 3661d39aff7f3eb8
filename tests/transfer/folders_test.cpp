/*
 * Tests how the client creates and vets its folders below the cache home, by running
 * GetTempFolder, GetCacheFolder, CreateDirectories and FileExists against a real file system. The
 * fixture points HOME and XDG_CACHE_HOME into a temporary folder before a test body starts, so the
 * functions under test resolve their paths there. A typical test plants folders, links or files,
 * makes the calls, then compares the result, the permission bits on disk and the exact log text.
 * The log grows through a whole test, so loops note its length first and search only what was
 * added after that.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "info/program_info.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The tests that use this id run only as root, so a folder given to it belongs to someone other
// than the current user.
constexpr uid_t kOtherUser = 65534;

ProgramInfo Product(std::u16string name, std::u16string version) {
  ProgramInfo info;
  info.ProgramName = std::move(name);
  info.ProgramVersion = std::move(version);
  return info;
}

// Permission bits of a folder, or -1 when it is missing or not a folder.
int FolderMode(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a folder reports the mode of its target. The -1 cannot be
  // mistaken for a mode, since the mask below leaves only values from 0 to 07777.
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
  // The mask keeps the set-id and sticky bits besides the nine rwx bits, so a comparison with 0700
  // also fails when one of those is set.
  return static_cast<int>(info.st_mode & 07777);
}

// Every test works in a fresh HOME and XDG_CACHE_HOME; the log goes to a folder of its own, so that
// starting it creates nothing in the folders under test.
class FoldersTest : public ::testing::Test {
 protected:
  // Only the home folder is made here. The cache home stays missing, so a test that needs it
  // creates it itself or lets the code under test do so.
  void SetUp() override { ASSERT_EQ(mkdir(mHomePath.c_str(), 0755), 0); }

  // The log lines written since the test started.
  std::string Log() const { return mLog.Text(); }

  // The expected paths are spelt out here and not taken from the code under test. Both end in a
  // slash, as the folder returned by GetTempFolder does.
  std::string TempFolder() const { return mCachePath + "/Tessik Software/"; }
  std::string WorkFolder() const { return TempFolder() + "Tessik Freshen/"; }

  // The order of these members matters. The paths are derived from mRoot and the ScopedEnv members
  // take their values from the paths, so none may move above what it uses. Destruction runs in
  // reverse, so both environment settings end before the temporary folder does.
  test::LogCapture mLog;
  TempDir mRoot;
  const std::string mHomePath = mRoot.Path() + "/home";
  const std::string mCachePath = mRoot.Path() + "/cache";
  ScopedEnv mHome{"HOME", mHomePath};
  ScopedEnv mCache{"XDG_CACHE_HOME", mCachePath};
};

TEST_F(FoldersTest, TempFolderIsCreatedPrivateBelowTheCacheHome) {
  std::u16string folder;
  // Neither the cache home nor the folder below it exists yet, so this one call has to make both
  // levels, each with mode 0700.
  ASSERT_TRUE(GetTempFolder(folder));
  EXPECT_EQ(ToUtf8(folder), TempFolder());
  EXPECT_EQ(FolderMode(mCachePath), 0700);
  EXPECT_EQ(FolderMode(TempFolder()), 0700);
  EXPECT_EQ(Log().find("ERR"), std::string::npos) << Log();

  // A second call finds the folder and gives the same answer.
  std::u16string again;
  ASSERT_TRUE(GetTempFolder(again));
  EXPECT_EQ(again, folder);
}

TEST_F(FoldersTest, TempFolderFallsBackToDotCacheInHome) {
  // Unset, empty and relative values all mean ~/.cache; missing folders on the way are created.
  for (const auto& value : {std::optional<std::string>(), std::optional<std::string>(""),
                            std::optional<std::string>("relative/cache")}) {
    // Each round has a root of its own, so folders made for one value cannot make the next round
    // pass. HOME is missing too, together with its parent.
    TempDir root;
    const std::string home = root.Path() + "/new/home";
    // These override the fixture's settings for one round. The nullopt row leaves the variable
    // unset, which is a separate case from setting it to an empty string.
    ScopedEnv homeEnv("HOME", home);
    ScopedEnv cacheEnv("XDG_CACHE_HOME", value);
    std::u16string folder;
    ASSERT_TRUE(GetTempFolder(folder)) << value.value_or("(unset)");
    EXPECT_EQ(ToUtf8(folder), home + "/.cache/Tessik Software/");
    EXPECT_EQ(FolderMode(home + "/.cache"), 0700);
    EXPECT_EQ(FolderMode(home + "/.cache/Tessik Software"), 0700);
  }
}

TEST_F(FoldersTest, TempFolderFailsWhenTheCacheHomeCannotBeMade) {
  // HOME is a regular file, so ~/.cache cannot exist.
  const std::string file = mRoot.Path() + "/file";
  // The stream is a temporary object, so the file is written and closed by the end of this
  // statement.
  std::ofstream(file) << "x";
  ScopedEnv homeEnv("HOME", file);
  ScopedEnv cacheEnv("XDG_CACHE_HOME", std::nullopt);
  // The marker text shows whether a failing call touches its output argument.
  std::u16string folder = u"unchanged";
  EXPECT_FALSE(GetTempFolder(folder));
  EXPECT_EQ(folder, u"unchanged");
  // The line is searched in two pieces because the text between "[08" and "]" is not fixed by the
  // test.
  EXPECT_NE(Log().find("ERR: Tesfr:[08"), std::string::npos) << Log();
  EXPECT_NE(Log().find("] GetTempPath failed: Not a directory\r\n"), std::string::npos) << Log();
}

TEST_F(FoldersTest, TempFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  // The cache home itself is in order, so a refusal can only come from the folder planted below
  // it.
  ASSERT_EQ(mkdir(mCachePath.c_str(), 0755), 0);
  const std::string planted = mCachePath + "/Tessik Software";
  const std::string elsewhere = mRoot.Path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);

  for (const bool asLink : {false, true}) {
    // Clears what the previous round planted. For a link, remove_all deletes the link and not the
    // folder it points to.
    fs::remove_all(planted);
    if (asLink) {
      // A link made by someone else, pointing at a folder of ours.
      ASSERT_EQ(symlink(elsewhere.c_str(), planted.c_str()), 0);
      // lchown changes the owner of the link itself; chown would follow it and give away the
      // folder elsewhere.
      ASSERT_EQ(lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
    } else {
      ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
      ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
    }
    std::u16string folder;
    EXPECT_FALSE(GetTempFolder(folder)) << asLink;
    std::u16string cache;
    EXPECT_FALSE(GetCacheFolder(Product(u"Sample Tool", u"14.1.234"), cache, true)) << asLink;
    // With the link planted, this path leads into the folder elsewhere, so the check also covers
    // anything created through the link.
    EXPECT_FALSE(fs::exists(planted + "/Tessik Freshen")) << asLink;
  }
  EXPECT_NE(Log().find("ERR: Tesfr:[08"), std::string::npos) << Log();
  EXPECT_NE(Log().find("] Temporary folder " + planted + " is missing or not owned by the current user\r\n"),
            std::string::npos)
      << Log();
}

// The client's folders from the temporary folder down to the product's cache folder.
const char* const kLevels[] = {"Tessik Software", "Tessik Software/Tessik Freshen",
                               "Tessik Software/Tessik Freshen/Sample Tool 14"};

TEST_F(FoldersTest, NothingIsPlacedThroughALinkOrIntoAnythingButAFolder) {
  // A folder of the test elsewhere, holding a file; whatever is planted, the client must not touch it.
  const std::string elsewhere = mRoot.Path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const std::string target = elsewhere + "/TessikFreshenWorker.exe";
  std::ofstream(target) << "x";
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);

  // The path of the deepest level. The "14" at its end is the part of the version "14.1.234"
  // before the first dot.
  const std::string cache = mCachePath + "/Tessik Software/Tessik Freshen/Sample Tool 14";
  for (const char* planted : {"link", "file", "fifo"}) {
    for (std::size_t level = 0; level < std::size(kLevels); ++level) {
      SCOPED_TRACE(std::string(planted) + " at " + kLevels[level]);
      fs::remove_all(mCachePath);
      ASSERT_EQ(mkdir(mCachePath.c_str(), 0700), 0);
      // Makes proper folders above the planted entry: none when level 0 is planted, the two outer
      // ones when it is level 2.
      for (std::size_t above = 0; above < level; ++above)
        ASSERT_EQ(mkdir((mCachePath + "/" + kLevels[above]).c_str(), 0700), 0);
      const std::string at = mCachePath + "/" + kLevels[level];
      if (std::string(planted) == "link") {
        ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0);
      } else if (std::string(planted) == "file") {
        std::ofstream(at) << "x";
      } else {
        // Opening a fifo can block until its other end is opened, so a check that opens it
        // carelessly would hang the test here.
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
      }
      const std::size_t logged = Log().size();

      std::u16string folder;
      // The result depends on the temporary folder alone. With level 0 planted the call fails; at
      // levels 1 and 2 it returns true although the cache folder could not be made, and the
      // failure shows in the log and in the calls below.
      EXPECT_EQ(GetCacheFolder(Product(u"Sample Tool", u"14.1.234"), folder, true), level > 0);
      EXPECT_FALSE(CreateDirectories(FromUtf8(cache + "/sub"), true));
      EXPECT_FALSE(CreateDirectories(FromUtf8(cache), false));
      // With the link at the last level this path really leads to the file made above, so an
      // ordinary look-up would find it. The answer must still be false.
      EXPECT_FALSE(FileExists(FromUtf8(cache + "/TessikFreshenWorker.exe")));
      const std::string lines = Log().substr(logged);
      if (level > 0) {
        const std::string why = std::string(planted) == "link" ? " is a symbolic link" : " is not a folder";
        EXPECT_NE(lines.find("ERR: Tesfr:[08"), std::string::npos) << lines;
        // The message names the folder that was asked for and, inside the quotes, the level that
        // stopped it. The two differ when level 1 is planted.
        EXPECT_NE(lines.find("] can not create directory " + cache + " because: \"" + at + why + "\"\r\n"),
                  std::string::npos)
            << lines;
      }
      // fs::status follows links, which is why a link that is still in place is expected to show
      // up as a directory.
      EXPECT_EQ(fs::status(at).type(), std::string(planted) == "file"   ? fs::file_type::regular
                                       : std::string(planted) == "fifo" ? fs::file_type::fifo
                                                                        : fs::file_type::directory);
    }
  }
  // The folder elsewhere is as it was.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(elsewhere))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"TessikFreshenWorker.exe"});
  EXPECT_EQ(FolderMode(elsewhere), 0700);
}

TEST_F(FoldersTest, FolderThatOthersMayWriteIsRefused) {
  const std::string cache = mCachePath + "/Tessik Software/Tessik Freshen/Sample Tool 14";
  // Only write permission for the group or for others leads to a refusal. 0755 lets everyone read
  // and passes, while 0770 fails for the group's write bit and 0702 for that of others.
  const struct {
    int mode;
    bool refused;
  } modes[] = {{0700, false}, {0750, false}, {0755, false}, {0777, true}, {0770, true}, {0702, true}};
  for (std::size_t level = 0; level < std::size(kLevels); ++level) {
    for (const auto& m : modes) {
      // The trace prints the mode in decimal, so 0777 appears as 511.
      SCOPED_TRACE(std::string(kLevels[level]) + " mode " + std::to_string(m.mode));
      fs::remove_all(mCachePath);
      // Builds the levels through the code under test, so that all of them are acceptable before
      // one is given the mode of this round.
      ASSERT_TRUE(CreateDirectories(FromUtf8(cache), true));
      const std::string at = mCachePath + "/" + kLevels[level];
      // chmod is not subject to the umask, unlike the mode passed to mkdir, so the folder really
      // ends up with bits such as 0777.
      ASSERT_EQ(chmod(at.c_str(), static_cast<mode_t>(m.mode)), 0);
      // The owner keeps full rights in each mode of the table, so this file can be written
      // whichever level was changed.
      std::ofstream(cache + "/TessikFreshenWorker.exe") << "x";
      const std::size_t logged = Log().size();

      std::u16string folder;
      // For level 1 with mode 0777 this expects true while the next call expects false:
      // GetCacheFolder fails only when the temporary folder, level 0, is refused.
      EXPECT_EQ(GetCacheFolder(Product(u"Sample Tool", u"14.1.234"), folder, true), level > 0 || !m.refused);
      // The folder exists already, so true means that it was accepted, not that it was made.
      EXPECT_EQ(CreateDirectories(FromUtf8(cache), false), !m.refused);
      EXPECT_EQ(CreateDirectories(FromUtf8(cache + "/sub"), true), !m.refused);
      EXPECT_EQ(FileExists(FromUtf8(cache + "/TessikFreshenWorker.exe")), !m.refused);
      const std::string lines = Log().substr(logged);
      if (m.refused) {
        EXPECT_NE(lines.find("] can not create directory " + cache + " because: \"" + at +
                             " may be written by other users\"\r\n"),
                  std::string::npos)
            << lines;
        EXPECT_EQ(FolderMode(at), m.mode) << "left as it is";
      } else {
        EXPECT_EQ(lines.find("ERR"), std::string::npos) << lines;
      }
    }
  }
}

TEST_F(FoldersTest, FolderOfAnotherUserBelowTheTempFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const std::string cache = mCachePath + "/Tessik Software/Tessik Freshen/Sample Tool 14";
  // Starts at level 1 because TempFolderOfAnotherUserIsRefused covers the owner of level 0.
  for (std::size_t level = 1; level < std::size(kLevels); ++level) {
    SCOPED_TRACE(kLevels[level]);
    fs::remove_all(mCachePath);
    ASSERT_TRUE(CreateDirectories(FromUtf8(cache), true));
    std::ofstream(cache + "/TessikFreshenWorker.exe") << "x";
    const std::string at = mCachePath + "/" + kLevels[level];
    // chown is not recursive, so one level alone changes hands. When that is level 1, the folder
    // above the requested "sub" still belongs to the current user, so looking at the nearest
    // folder only would miss it.
    ASSERT_EQ(chown(at.c_str(), kOtherUser, kOtherUser), 0);
    const std::size_t logged = Log().size();
    EXPECT_FALSE(CreateDirectories(FromUtf8(cache + "/sub"), true));
    EXPECT_FALSE(fs::exists(cache + "/sub"));
    // The file itself still belongs to the current user; the answer is false because of a folder
    // above it.
    EXPECT_FALSE(FileExists(FromUtf8(cache + "/TessikFreshenWorker.exe")));
    const std::string lines = Log().substr(logged);
    EXPECT_NE(lines.find("] can not create directory " + cache + "/sub because: \"" + at +
                         " belongs to another user\"\r\n"),
              std::string::npos)
        << lines;
  }
}

TEST_F(FoldersTest, CacheFolderIsNamedAfterProductAndMajorVersion) {
  struct Case {
    std::u16string name;
    std::u16string version;
    bool finalSeparator;
    std::string folder;  // below the work folder
  };
  // The folder name is the product name made fit for a path, a space, and the version up to its
  // first dot. "Sample/Tool 2" with "14.1.234" loses its slash and becomes "SampleTool 2 14". The
  // rows "14" and "14." differ as they do in SplitVersion, which sets the major part only once it
  // has found a dot.
  const Case cases[] = {
      {u"Sample/Tool 2", u"14.1.234", true, "SampleTool 2 14/"},
      {u"Sample Tool", u"14.1.617", false, "Sample Tool 14"},
      {u"Sample Tool", u"14", true, "Sample Tool /"},  // no dot: the name ends in the space
      {u"Sample Tool", u"14.", false, "Sample Tool 14"},
      {u"\u30C7\u30E2", u"3.0.1", true, "~48H~49I 3/"},
  };
  // The second and fourth rows name the same folder, so the later one also covers a cache folder
  // that exists already.
  for (const auto& c : cases) {
    std::u16string folder;
    ASSERT_TRUE(GetCacheFolder(Product(c.name, c.version), folder, c.finalSeparator));
    EXPECT_EQ(ToUtf8(folder), WorkFolder() + c.folder);
    // stat takes the path with or without a final slash, so one check serves both forms.
    EXPECT_EQ(FolderMode(ToUtf8(folder)), 0700) << c.folder;
  }
  EXPECT_EQ(FolderMode(WorkFolder()), 0700);
  EXPECT_EQ(Log().find("ERR"), std::string::npos) << Log();
}

TEST_F(FoldersTest, CacheFolderWithoutVersionIsNamedAfterTheCurrentTime) {
  // The clock is read on both sides of the call because the second may change in between. The
  // number in the name may equal either reading or lie between them.
  const std::int64_t before = std::time(nullptr);
  std::u16string folder;
  ASSERT_TRUE(GetCacheFolder(Product(u"Sample Tool", u""), folder, false));
  const std::int64_t after = std::time(nullptr);

  const std::string path = ToUtf8(folder);
  const std::string prefix = WorkFolder() + "Sample Tool ";
  // rfind with position 0 can match only at the very start, so this is a starts-with test. It has
  // to stop the test on failure, since the substr below relies on the prefix being there.
  ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
  const std::string seconds = path.substr(prefix.size());
  // An empty rest would make std::stoll throw further down, so the test ends here instead.
  ASSERT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos) << seconds;
  EXPECT_GE(std::stoll(seconds), before);
  EXPECT_LE(std::stoll(seconds), after);
  EXPECT_EQ(FolderMode(path), 0700);
}

TEST_F(FoldersTest, CacheFolderFailsWithoutTempFolder) {
  const std::string file = mRoot.Path() + "/file";
  std::ofstream(file) << "x";
  // The cache home is now a regular file, so no temporary folder can exist below it.
  ScopedEnv cacheEnv("XDG_CACHE_HOME", file);
  std::u16string folder = u"unchanged";
  EXPECT_FALSE(GetCacheFolder(Product(u"Sample Tool", u"14.1.234"), folder, true));
  EXPECT_EQ(folder, u"unchanged");
}

TEST_F(FoldersTest, RecursiveCreatesOnlyTheMissingLastFolder) {
  const std::string parent = mRoot.Path() + "/a/b";
  fs::create_directories(parent);
  // These bits add up to 0744. That differs from the 0700 given to new folders, so a changed
  // parent would be noticed, and it has no write bit for others that would get the parent refused.
  fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(CreateDirectories(FromUtf8(parent + "/c"), true));
  EXPECT_EQ(FolderMode(parent + "/c"), 0700);
  EXPECT_EQ(FolderMode(parent), 0744) << "an existing parent is left as it is";
  EXPECT_EQ(Log().find("can not create"), std::string::npos) << Log();
}

TEST_F(FoldersTest, RecursiveCreatesEveryMissingParent) {
  // One path ends in a slash and one does not; both must end up with their last folder made.
  for (const std::string leaf : {"/x/y/z", "/p/q/"}) {
    ASSERT_TRUE(CreateDirectories(FromUtf8(mRoot.Path() + leaf), true)) << leaf;
    EXPECT_EQ(FolderMode(mRoot.Path() + leaf), 0700) << leaf;
    // The first two characters are the topmost new folder, "/x" or "/p".
    EXPECT_EQ(FolderMode(mRoot.Path() + leaf.substr(0, 2)), 0700) << leaf;
  }
  // Everything exists now: still true.
  EXPECT_TRUE(CreateDirectories(FromUtf8(mRoot.Path() + "/x/y/z"), true));
  EXPECT_EQ(Log().find("can not create"), std::string::npos) << Log();
}

TEST_F(FoldersTest, RecursiveGoesOnPastAFailingParentAndReportsTheLastFolder) {
  const std::string file = mRoot.Path() + "/file";
  std::ofstream(file) << "x";
  const std::string leaf = file + "/sub/leaf";
  EXPECT_FALSE(CreateDirectories(FromUtf8(leaf), true));
  const std::string log = Log();
  // A parent is logged with its final slash, the last folder as the caller wrote it. Both entries
  // are expected, which shows that the failure at "sub/" did not end the walk.
  EXPECT_NE(log.find("] can not create directory " + file + "/sub/ because: \"Not a directory\"\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] can not create directory " + leaf + " because: \"Not a directory\"\r\n"),
            std::string::npos)
      << log;
}

TEST_F(FoldersTest, OneLevel) {
  const std::string file = mRoot.Path() + "/file";
  std::ofstream(file) << "x";
  ASSERT_EQ(mkdir((mRoot.Path() + "/existing").c_str(), 0755), 0);
  struct Case {
    std::string path;
    bool result;
    const char* error;  // the logged error text; nullptr: nothing logged
  };
  const Case cases[] = {
      {mRoot.Path() + "/new", true, nullptr},
      {mRoot.Path() + "/existing", true, nullptr},
      {mRoot.Path() + "/missing/new", false, "No such file or directory"},
      {file + "/new", false, "Not a directory"},  // fails for root too
      // Directly below the root any failure counts as success.
      {"/" + std::string(300, 'n'), true, nullptr},
  };
  for (const auto& c : cases) {
    const std::size_t logged = Log().size();
    EXPECT_EQ(CreateDirectories(FromUtf8(c.path), false), c.result) << c.path;
    const std::string lines = Log().substr(logged);
    if (c.error) {
      EXPECT_NE(lines.find("ERR: Tesfr:[08"), std::string::npos) << lines;
      EXPECT_NE(lines.find("] can not create directory " + c.path + " because: \"" + c.error + "\"\r\n"),
                std::string::npos)
          << lines;
    } else {
      EXPECT_EQ(lines, "") << c.path;
      // The length tells the rows apart: only the last path, a slash and 300 letters, reaches 300
      // characters, and it is the one for which no folder exists in spite of the true result. The
      // temporary paths must stay shorter than that.
      EXPECT_EQ(FolderMode(c.path) != -1, c.path.size() < 300) << c.path;
    }
  }
  // The mode 0700 is given on creation only, so the existing folder keeps its 0755.
  EXPECT_EQ(FolderMode(mRoot.Path() + "/new"), 0700);
  EXPECT_EQ(FolderMode(mRoot.Path() + "/existing"), 0755);

  // The recursive form has no such exception for its last folder.
  const std::string tooLong = "/" + std::string(300, 'n');
  // A name of 300 letters is longer than the 255 bytes Linux file systems commonly allow, so the
  // failure does not depend on the user's rights.
  EXPECT_FALSE(CreateDirectories(FromUtf8(tooLong), true));
  EXPECT_NE(Log().find("] can not create directory " + tooLong + " because: \"File name too long\"\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace freshen
