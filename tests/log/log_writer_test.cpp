/*
 * Checks the log writer mainly through the bytes it leaves on disk, from level filter and
 * formatting to length cuts and Latin-1 output. The fixture gives each of its tests a fixed clock,
 * fixed ids and an open file in a temporary folder, so whole lines can be compared. Tests may
 * reconfigure that writer while its file stays open. The last two tests build their own writer:
 * one uses real threads and the system clock to look for torn lines, the other sets a time zone to
 * check the stamp in file names.
 */
#include "log/log_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixed_log_services.h"
#include "platform/clock.h"
#include "support/file_bytes.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using test::FixedServices;
using test::ScopedEnv;
using test::TempDir;

constexpr char kStamp[] = "14.12.2026 14:32:09:004 ";

// The member order matters: mPath is built from mDir, and mLog, declared last, is destroyed first,
// before the folder object.
class LogWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mLog.SetServices(FixedServices());
    ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, true), 0);
    ASSERT_EQ(mLog.OpenFile(FromUtf8(mPath)), 1);
  }

  // What the file holds after one message at level 4 ("INF").
  std::string LineOf(std::u16string_view tag, std::u16string_view format,
                     std::span<const FormatArg> args = {}) {
    // Comparing the file before and after isolates the new line, so earlier messages in the same
    // test don't matter. It relies on Log having written the line by the time it returns.
    const std::string before = test::ReadFile(mPath);
    mLog.Log(4, tag, format, args);
    return test::ReadFile(mPath).substr(before.size());
  }

  TempDir mDir;
  std::string mPath = mDir.Path() + "/writer.log";
  CLog mLog;
};

// Opening the file writes nothing by itself, so the first line here comes from the explicit level
// 5 message. Thread id 0x1a2c appears as "081a2c", and the line feed ending the second format
// gives way to the CR LF of the line.
TEST_F(LogWriterTest, WritesTheGoldenLine) {
  mLog.Log(5, u"Tesfr", u"STARTING LOG", {});
  const FormatArg args[] = {u"Paint Pro", 42};
  mLog.Log(2, u"Tesfr", u"%s failed with %d\n", args);
  EXPECT_EQ(test::ReadFile(mPath),
            "14.12.2026 14:32:09:004 AUD: Tesfr:[081a2c] STARTING LOG\r\n"
            "14.12.2026 14:32:09:004 ERR: Tesfr:[081a2c] Paint Pro failed with 42\r\n");
}

TEST_F(LogWriterTest, FiltersByThresholdAndNamesEveryLevel) {
  struct Case {
    std::int32_t threshold;
    std::int32_t level;
    const char* name;  // nullptr: the message is dropped
  };
  // A level up to the threshold is written, and so are two special levels: 15 passes at threshold
  // 0, and 0 passes at -3. Names run out after level 20, so 21, 22 and 1000 share "TRM", while 0
  // and -1 share "off".
  const Case cases[] = {
      {15, 16, nullptr}, {15, 15, "ALW"}, {0, 15, "ALW"},  {0, 1, nullptr}, {-3, 1, nullptr},
      {-3, 0, "off"},    {15, 1, "CRI"},  {15, 2, "ERR"},  {15, 3, "WAR"},  {15, 4, "INF"},
      {15, 5, "AUD"},    {15, 6, "DB1"},  {15, 9, "DB4"},  {15, 10, "RS1"}, {15, 14, "RS5"},
      {99, 16, "RS6"},   {99, 20, "RSA"}, {99, 21, "TRM"}, {99, 22, "TRM"}, {2000, 1000, "TRM"},
      {4, 5, nullptr},   {4, 4, "INF"},   {15, -1, "off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", level " << c.level);
    ASSERT_EQ(mLog.Configure(u"Tesfr", false, c.threshold, false), 0);
    const std::string before = test::ReadFile(mPath);
    mLog.Log(c.level, u"Tesfr", u"message", {});
    const std::string written = test::ReadFile(mPath).substr(before.size());
    if (c.name) {
      EXPECT_EQ(written, kStamp + std::string(c.name) + ": Tesfr:message\r\n");
    } else {
      // A dropped message must leave no trace, not even an empty line.
      EXPECT_EQ(written, "");
    }
  }
}

TEST_F(LogWriterTest, RemovesOneTrailingLineFeed) {
  struct Case {
    std::u16string_view message;
    const char* line;
  };
  // Only a single line feed at the very end goes. A carriage return before it stays, so "abc\r\n"
  // ends in two carriage returns once the line's own CR LF is added.
  const Case cases[] = {
      {u"abc\n", "INF: Tesfr:[081a2c] abc\r\n"},
      {u"abc\n\n", "INF: Tesfr:[081a2c] abc\n\r\n"},
      {u"abc\r\n", "INF: Tesfr:[081a2c] abc\r\r\n"},
      {u"a\nb", "INF: Tesfr:[081a2c] a\nb\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineOf(u"Tesfr", c.message), kStamp + std::string(c.line));
  }
  // Without the thread prefix the body is the message alone, and a lone line feed leaves nothing.
  ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, false), 0);
  EXPECT_EQ(LineOf(u"Tesfr", u"\n"), kStamp + std::string("INF: Tesfr:\r\n"));
}

TEST_F(LogWriterTest, EmptyTagAndNoThreadId) {
  ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, false), 0);
  // With an empty tag its colon disappears too, leaving the body straight after the level name.
  EXPECT_EQ(LineOf(u"", u"plain"), kStamp + std::string("INF: plain\r\n"));
  ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, true), 0);
  EXPECT_EQ(LineOf(u"", u"plain"), kStamp + std::string("INF: [081a2c] plain\r\n"));
  // A tag is cut after 19 characters.
  EXPECT_EQ(LineOf(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"x"),
            kStamp + std::string("INF: ABCDEFGHIJKLMNOPQRS:[081a2c] x\r\n"));
}

TEST_F(LogWriterTest, WritesLatin1UpToTheFirstWiderCharacter) {
  // The rest of the message is lost at the first character above 0xFF, including the Latin-1 words
  // after it, but the line still gets its CR LF. The expected literal is split after \xdf because
  // the following "e" would otherwise be read as another hex digit.
  EXPECT_EQ(LineOf(u"Tesfr", u"Grüße aus Köln \u65e5\u672c\u8a9e und mehr"),
            kStamp + std::string("INF: Tesfr:[081a2c] Gr\xfc\xdf"
                                 "e aus K\xf6ln \r\n"));
  // Arguments are data: a "%" in them is written as it stands.
  const FormatArg args[] = {u"100% \u00e9t\u00e9 %s"};
  EXPECT_EQ(LineOf(u"Tesfr", u"[%s]", args),
            kStamp + std::string("INF: Tesfr:[081a2c] [100% \xe9t\xe9 %s]\r\n"));
}

TEST_F(LogWriterTest, CutsTheMessageAfter12287Characters) {
  ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, false), 0);
  const std::u16string message(13000, u'm');
  // MakeEntry returns the body without writing it; in the file, the shorter limit on the whole
  // line would hide this one.
  EXPECT_EQ(mLog.MakeEntry(4, u"Tesfr", message, {}).body, std::u16string(12287, u'm'));
  // The cut comes before the line feed is looked at: a message of 12 288 ending in one keeps its end.
  const std::u16string withLineFeed = std::u16string(12287, u'm') + u'\n';
  EXPECT_EQ(mLog.MakeEntry(4, u"Tesfr", withLineFeed, {}).body, std::u16string(12287, u'm'));
  ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, true), 0);
  // The thread prefix doesn't count towards the limit: 9 characters of prefix plus 12287 of
  // message.
  EXPECT_EQ(mLog.MakeEntry(4, u"Tesfr", message, {}).body, u"[081a2c] " + std::u16string(12287, u'm'));
}

TEST_F(LogWriterTest, CutsTheLineAfter8191Characters) {
  ASSERT_EQ(mLog.Configure(u"Tesfr", false, 15, false), 0);
  const std::string head = kStamp + std::string("INF: Tesfr:");  // 35 characters
  struct Case {
    std::size_t messageLength;
    std::size_t lineLength;
  };
  // The limit covers stamp, level and tag but not the CR LF. With a head of 35, a message of 8156
  // just fits, 8157 loses one character, 12000 is cut to the same 8191, and 100 gives an uncut
  // 135.
  const Case cases[] = {{8191 - 35, 8191}, {8192 - 35, 8191}, {12000, 8191}, {100, 135}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messageLength);
    const std::string line = LineOf(u"Tesfr", std::u16string(c.messageLength, u'x'));
    EXPECT_EQ(line, head + std::string(c.lineLength - head.size(), 'x') + "\r\n");
  }
}

TEST_F(LogWriterTest, ExpandsStampAndProcessIdEverywhere) {
  const std::string pattern = mDir.Path() + "/%D_%P_%D.log";
  ASSERT_EQ(mLog.OpenFile(FromUtf8(pattern)), 1);
  // The name takes its hour from toFileStamp (13), while the line inside the file takes it from
  // toLocalTime (14).
  const std::string expected = mDir.Path() + "/20261214133209_4242_20261214133209.log";
  EXPECT_EQ(mLog.FilePath(), FromUtf8(expected));
  mLog.Log(4, u"Tesfr", u"here", {});
  EXPECT_EQ(test::ReadFile(expected), kStamp + std::string("INF: Tesfr:[081a2c] here\r\n"));
  // The file opened before has been closed and got nothing more.
  EXPECT_EQ(test::ReadFile(mPath), "");
}

TEST_F(LogWriterTest, PatternWithoutPlaceholdersAppends) {
  mLog.Log(4, u"Tesfr", u"first run", {});
  mLog.Close();
  mLog.Log(4, u"Tesfr", u"while closed", {});
  {
    // A second writer on the same path must append, not truncate. Its scope ends before the file
    // is read, and the message logged while the first writer was closed must not turn up.
    CLog second;
    second.SetServices(FixedServices());
    ASSERT_EQ(second.Configure(u"Tesfr", false, 15, true), 0);
    ASSERT_EQ(second.OpenFile(FromUtf8(mPath)), 1);
    EXPECT_EQ(second.FilePath(), FromUtf8(mPath));
    second.Log(4, u"Tesfr", u"second run", {});
  }
  EXPECT_EQ(test::ReadFile(mPath), kStamp + std::string("INF: Tesfr:[081a2c] first run\r\n") + kStamp +
                                 "INF: Tesfr:[081a2c] second run\r\n");
}

TEST_F(LogWriterTest, ReportsOpeningAndClosing) {
  // An empty pattern only closes, and the result then tells whether a file was open. With a real
  // path, 1 means opened; a missing folder is not created and gives 0.
  EXPECT_EQ(mLog.OpenFile(u""), 1);  // a file was open
  EXPECT_EQ(mLog.OpenFile(u""), 0);
  EXPECT_EQ(mLog.OpenFile(FromUtf8(mDir.Path() + "/missing/folder/x.log")), 0);
  mLog.Log(4, u"Tesfr", u"lost", {});  // nothing open: formatted, not written
  EXPECT_EQ(mLog.OpenFile(u""), 0);
  EXPECT_EQ(test::ReadFile(mPath), "");

  EXPECT_EQ(mLog.Configure(nullptr, false, 15, true), kEInvalidArg);
  // Pins the constants to the Windows HRESULT values, which are negative as signed 32-bit numbers.
  EXPECT_EQ(kEInvalidArg, static_cast<std::int32_t>(0x80070057u));
  EXPECT_EQ(kEFail, static_cast<std::int32_t>(0x80004005u));
}

TEST(LogWriterConcurrencyTest, LinesOfManyThreadsStayWhole) {
  TempDir dir;
  const std::string path = dir.Path() + "/threads.log";
  CLog log;  // the real clock and thread ids
  ASSERT_EQ(log.Configure(u"Tesfr", false, 15, true), 0);
  ASSERT_EQ(log.OpenFile(FromUtf8(path)), 1);

  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([&log, t] {
      const std::u16string payload(300, static_cast<char16_t>(u'a' + t));
      for (int i = 0; i < kLines; ++i) {
        const FormatArg args[] = {t, i, payload};
        log.Log(4, u"Tesfr", u"thread %d line %d %s", args);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::string content = test::ReadFile(path);
  // The back-reference \3 demands the same letter 300 times, so text from another thread inside a
  // payload breaks the match.
  const std::regex line(
      R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d:\d{3} INF: Tesfr:\[08[0-9a-f]+\] thread (\d) line (\d+) ([a-z])\3{299})");
  std::set<std::pair<int, int>> seen;
  std::size_t start = 0;
  for (std::size_t end = content.find("\r\n"); end != std::string::npos; end = content.find("\r\n", start)) {
    std::smatch match;
    const std::string text = content.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    const int thread = std::stoi(match[1]);
    EXPECT_EQ(match[3].str()[0], 'a' + thread);
    // The insertion fails on a repeated pair, so together with the final count of 200 it shows
    // that no line was lost or doubled.
    EXPECT_TRUE(seen.emplace(thread, std::stoi(match[2])).second);
    start = end + 2;
  }
  // Nothing may follow the last CR LF, such as half a line.
  EXPECT_EQ(start, content.size());
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

// The file-name stamp: local time read back as standard time, broken down as UTC.
TEST(LogClockTest, FileStampIsStandardTimeAsUtc) {
  // POSIX writes the offset with the sign reversed: CET-1 is one hour ahead of UTC, with daylight
  // saving from the last Sunday in March to the last in October.
  ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    std::int64_t utcMs;
    platform::CalendarTime local;
    platform::CalendarTime stamp;
  };
  const Case cases[] = {
      // 2026-07-01 12:00:00.123 UTC, daylight saving: the stamp is one hour past UTC.
      {1782907200123, {2026, 7, 1, 14, 0, 0, 123}, {2026, 7, 1, 13, 0, 0, 0}},
      // 2026-01-15 12:00:00.007 UTC, standard time: the stamp is UTC.
      {1768478400007, {2026, 1, 15, 13, 0, 0, 7}, {2026, 1, 15, 12, 0, 0, 0}},
  };
  auto fields = [](const platform::CalendarTime& t) {
    return std::vector<std::uint32_t>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utcMs);
    // In July, 12:00 UTC is 14:00 local; taking off only the standard hour gives 13:00. In January
    // both steps use one hour and return to 12:00. The stamp's milliseconds are zero.
    EXPECT_EQ(fields(platform::ToLocalTime(c.utcMs)), fields(c.local));
    EXPECT_EQ(fields(platform::ToStandardStamp(c.utcMs)), fields(c.stamp));
  }

  TempDir dir;
  CLog log;
  // Only the clock and process id are replaced, so the real conversion has to produce the 13:00 in
  // the file name.
  CLog::Services services = CLog::SystemServices();
  services.utcNowMs = [] { return std::int64_t{1782907200123}; };
  services.currentProcessId = [] { return std::uint32_t{7}; };
  log.SetServices(services);
  ASSERT_EQ(log.OpenFile(FromUtf8(dir.Path() + "/%D-%P.log")), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/20260701130000-7.log"));
}

}  // namespace
}  // namespace freshen
