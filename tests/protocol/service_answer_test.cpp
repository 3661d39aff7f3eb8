/*
 * Checks the two steps that turn a service reply into results. UnwrapServiceAnswer takes the text
 * out of the outer string element and gives it as UTF-8; LoadAndReadResponseXML parses such an
 * inner document, copies what it finds into a QuickCheck and logs it. Both are fed broken, binary
 * and extremely deep input, which must yield an empty string or leave the QuickCheck's fields as
 * they were. The last test splits the log into lines to show that server text cannot start a new
 * one.
 */
#include "protocol/service_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "text/convert.h"

namespace freshen {
namespace {

// The answer as PostUrl hands it on: one character per byte received.
std::u16string Received(std::string_view bytes) { return FromLatin1(bytes); }

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Elements nested so deep that a recursive parser would run out of stack; the end tags in comments
// and the empty-element marks in quoted values close none of them.
std::string DeeplyNested() { return Repeat("<a>", 200000); }
// Each round opens one element and adds a comment holding "</". A scan that took those for end
// tags would count back to depth 0 every time, while 100000 elements are really open.
std::string NestedBehindComments() { return Repeat("<a><!--</-->", 100000); }
// Here the quoted "/>" makes each start tag look like an empty element, though all 200000 stay
// open.
std::string NestedBehindQuotes() { return Repeat("<a x=\"/>\">", 200000); }

// Exactly one layer of escaping comes off: "x &amp;amp; y" becomes "x &amp; y", so the inner
// document is still well-formed. The encoding comes from the byte-order mark or the declaration,
// else ISO 8859-1 holds: a bare E4 then becomes the UTF-8 pair C3 A4.
TEST(UnwrapServiceAnswerTest, InnerDocumentAsUtf8) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  // An empty expected string stands both for a root without text and for input that cannot be
  // parsed. The binary row gives its length, 6, because the literal starts with a zero byte and
  // would otherwise end there.
  const struct {
    const char* what;
    std::string answer;
    std::string expected;
  } cases[] = {
      {"the service's string result",
       declaration + "<string xmlns=\"http://tempuri.org/\">&lt;R&gt;&lt;A&gt;x &amp;amp; "
                     "y&lt;/A&gt;&lt;/R&gt;</string>",
       "<R><A>x &amp; y</A></R>"},
      {"UTF-8 bytes and references",
       declaration + "<string>Gr\xC3\xB6\xC3\x9F"
                     "e &#x3042;&#228;</string>",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE3\x81\x82\xC3\xA4"},
      {"byte-order mark", "\xEF\xBB\xBF<string>\xC3\xA4</string>", "\xC3\xA4"},
      {"no declaration: ISO 8859-1", "<string>\xE4&#233;</string>", "\xC3\xA4\xC3\xA9"},
      {"declared ISO 8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><string>\xE4</string>",
       "\xC3\xA4"},
      {"root without text", declaration + "<string xmlns=\"http://tempuri.org/\" />", ""},
      {"root holding an element only", "<string><R>x</R></string>", ""},
      {"not XML", "Service Unavailable", ""},
      {"empty", "", ""},
      {"binary", std::string("\x00\xFF\xFE<\x01\x80", 6), ""},
      {"cut off", declaration + "<string>&lt;R&gt;", ""},
      {"nested too deep", declaration + "<string>" + DeeplyNested() + "</string>", ""},
      {"nested behind comments", declaration + "<string>" + NestedBehindComments() + "</string>", ""},
      {"nested behind quotes", declaration + "<string>" + NestedBehindQuotes() + "</string>", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnwrapServiceAnswer(Received(c.answer)), c.expected) << c.what;
  }
}

TEST(LoadAndReadResponseXmlTest, ReadsTheFourChildrenOfTheRootByExactName) {
  const test::LogCapture log;
  // The expected values are those after the call: "old" and 3 are the seeds set in the loop, so
  // seeing them means the field was not touched. "none" does overwrite the 3, with 0. In the
  // broken rows even the complete FreshenWorkerUrl before the fault is not taken over.
  const struct {
    const char* what;
    std::string response;
    int serverError;
    std::u16string workerUrl;
    std::u16string maxVersion;
    std::int32_t major;
  } cases[] = {
      {"all four",
       "<QuickCheckResponse><ErrorMessage>100% %s down</ErrorMessage>"
       "<FreshenWorkerUrl>https://dl.example/TessikFreshenWorker.exe</FreshenWorkerUrl>"
       "<MaxUpdateableProductVersionExistingOnServer>14.1.300</MaxUpdateableProductVersionExistingOnServer>"
       "<MajorUpgradeProductVersion>15</MajorUpgradeProductVersion></QuickCheckResponse>",
       1, u"https://dl.example/TessikFreshenWorker.exe", u"14.1.300", 15},
      {"any root; nested, misspelt and empty elements are not read; no digits count as 0",
       "<?xml version=\"1.0\"?><Anything><Inner><FreshenWorkerUrl>deep</FreshenWorkerUrl></Inner>"
       "<freshenWorkerUrl>lower</freshenWorkerUrl><ErrorMessage></ErrorMessage>"
       "<MaxUpdateableProductVersionExistingOnServer> </MaxUpdateableProductVersionExistingOnServer>"
       "<MajorUpgradeProductVersion>none</MajorUpgradeProductVersion></Anything>",
       0, u"old", u"old", 0},
      {"UTF-8 text",
       "<R><MaxUpdateableProductVersionExistingOnServer>14.1 "
       "\xCE\xB2</MaxUpdateableProductVersionExistingOnServer></R>",
       0, u"old", u"14.1 \u03B2", 3},
      {"not well-formed", "<R><FreshenWorkerUrl>x</FreshenWorkerUrl>", 0, u"old", u"old", 3},
      {"binary", std::string("\x01\x00<R>", 5), 0, u"old", u"old", 3},
      {"nested too deep", "<R><FreshenWorkerUrl>x</FreshenWorkerUrl>" + DeeplyNested(), 0, u"old", u"old", 3},
      {"nested behind comments", "<R><FreshenWorkerUrl>x</FreshenWorkerUrl>" + NestedBehindComments(), 0,
       u"old", u"old", 3},
      {"nested behind quotes", "<R><FreshenWorkerUrl>x</FreshenWorkerUrl>" + NestedBehindQuotes(), 0, u"old",
       u"old", 3},
  };
  for (const auto& c : cases) {
    // A new object per case, so nothing carries over; mServerError is not seeded and has to start
    // at 0.
    QuickCheck updater;
    updater.mWorkerUrl = u"old";
    updater.mMaxUpdateableVersion = u"old";
    updater.mMajorUpgradeVersion = 3;
    LoadAndReadResponseXML(c.response, updater);
    EXPECT_EQ(updater.mServerError, c.serverError) << c.what;
    EXPECT_EQ(updater.mWorkerUrl, c.workerUrl) << c.what;
    EXPECT_EQ(updater.mMaxUpdateableVersion, c.maxVersion) << c.what;
    EXPECT_EQ(updater.mMajorUpgradeVersion, c.major) << c.what;
  }
  // The message "100% %s down" must come out unchanged, which shows it is not used as a format
  // string. The "] " before it and the line break after it pin it as the whole message of its
  // line.
  const std::string text = log.Text();
  for (const char* line :
       {"QuickCheckResponse.xml contains ServerErrorMessage", "] 100% %s down\r\n",
        "freshenWorkerUrl = https://dl.example/TessikFreshenWorker.exe",
        "MaxpdateableProductVersionExistingOnServer = 14.1.300", "MajorUpgradeProductVersion = 15",
        "MajorUpgradeProductVersion = none", "end LoadAndReadResponseXML"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// A server message holding a line break stays within its own log line, the break written escaped.
TEST(LoadAndReadResponseXmlTest, ServerMessageCannotForgeALogLine) {
  // The parser turns &#13;&#10; into a real CR LF and &#7; into a control character, so the logger
  // receives text that looks like the end of one line and the start of another.
  const test::LogCapture log;
  QuickCheck updater;
  LoadAndReadResponseXML(
      "<R><ErrorMessage>down&#13;&#10;15.12.2026 10:00:00:000 INF: Tesfr:[081a2c] "
      "exitCodeApplication 0&#7;</ErrorMessage></R>",
      updater);
  EXPECT_EQ(updater.mServerError, 1);
  const std::string text = log.Text();
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    // Has to stop the test: npos + 2 wraps round to 1, and the loop would start over from there.
    ASSERT_NE(end, std::string::npos) << "the log ends within a line";
    lines.push_back(text.substr(start, end - start));
    // Splitting at CR LF pairs leaves a lone CR or LF inside a line, so those are looked for
    // separately.
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
  }
  std::vector<std::string> forged;
  for (const std::string& line : lines) {
    if (line.find("exitCodeApplication") != std::string::npos) forged.push_back(line);
  }
  ASSERT_EQ(forged.size(), 1u) << text;
  // The server's text only carries an INF mark, so ERR must come from the logger's own head. Had
  // the break got through, exitCodeApplication would stand in a line without it.
  EXPECT_NE(forged[0].find(" ERR: Tesfr:[08"), std::string::npos) << forged[0];
  // The doubled backslashes mean the log holds the visible characters \r\n and \x07, not the
  // control characters.
  EXPECT_TRUE(forged[0].ends_with(
      "] down\\r\\n15.12.2026 10:00:00:000 INF: Tesfr:[081a2c] exitCodeApplication 0\\x07"))
      << forged[0];
}

}  // namespace
}  // namespace freshen
