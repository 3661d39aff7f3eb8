/*
 * Checks how request XML is made, from single values up to whole QuickCheck documents. Text goes
 * through ToRequestText, then into a TinyXML tree, and PrintDocument gives the bytes to compare.
 * The last test builds the document in both modes and reads back the log lines written on the way.
 */
#include "protocol/request_document.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/request_text.h"
#include "protocol/web_service_call.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"

namespace freshen {
namespace {

TEST(RequestTextTest, Latin1StaysAndWiderTextBecomesASafeName) {
  const struct {
    std::u16string value;
    // Expected bytes are ISO 8859-1, so ö is the single byte F6. The literal is cut after \xDF
    // because a hex escape runs on over following hex digits and would swallow the e.
    std::string expected;
  } cases[] = {
      {u"Paint Pro 14.1", "Paint Pro 14.1"},
      {u"", ""},
      // Only characters up to U+00FF: ISO 8859-1 bytes, punctuation kept.
      {u"Größe-Werk & Co.",
       "Gr\xF6\xDF"
       "e-Werk & Co."},
      // One wider character: umlauts, punctuation and hyphens go, each wide character becomes "~" codes.
      {u"Größe-Tool あ", "GreTool ~48E"},
      {u"\u00FF\u0100", "~1W"},
  };
  // The last row sits on the limit: U+00FF still fits a byte, U+0100 does not, and that one
  // character puts the whole value on the wide path.
  for (const auto& c : cases) {
    EXPECT_EQ(ToRequestText(c.value), c.expected);
  }
}

TEST(RequestTextTest, LongValuesAreKeptWholeAndTheDocumentStaysWellFormed) {
  // 307 characters, all within U+00FF, so ToRequestText leaves them alone and the escaping of &
  // and < falls to the printing.
  const std::u16string name = std::u16string(300, u'x') + u" & <Co>";
  TiXmlDocument document;
  auto* root = new TiXmlElement("QuickCheck");
  document.LinkEndChild(root);
  AppendTextElement(*root, "ProgramName", ToRequestText(name));

  TiXmlDocument reread;
  reread.Parse(PrintDocument(document).c_str());
  ASSERT_FALSE(reread.Error()) << reread.ErrorDesc();
  const char* text = reread.RootElement()->FirstChildElement("ProgramName")->GetText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), std::string(300, 'x') + " & <Co>");
}

// Unset fields still give elements: the language prints as 0 and the missing date as an empty
// element.
TEST(RequestDocumentTest, ProductElementsOfAProductWithoutLanguageOrInstallDate) {
  ProgramInfo info;
  info.ProgramName = u"Paint Pro";
  info.ProgramVersion = u"14.1.234";
  TiXmlDocument document;
  auto* root = new TiXmlElement("QuickCheck");
  document.LinkEndChild(root);
  AddProgramElements(*root, info);
  EXPECT_EQ(PrintDocument(document),
            "<QuickCheck>\n"
            "    <ProgramName>Paint Pro</ProgramName>\n"
            "    <ProgramVersionNumber>14.1.234</ProgramVersionNumber>\n"
            "    <ProgramLanguage>0</ProgramLanguage>\n"
            "    <ProgramInstallDate />\n"
            "</QuickCheck>\n");
}

TEST(RequestDocumentTest, ElementsAndLogLinesOfBothModes) {
  const test::LogCapture log;
  const test::IsolatedStore store;  // the worker is looked for in the user's cache folder
  ProgramInfo info;
  info.ProgramName = u"Paint Pro";
  info.Language = 1041;
  for (const bool quickCheck : {false, true}) {
    // Starts at -1, so the 0 expected below must have been written by the call.
    std::int32_t error = -1;
    const std::unique_ptr<TiXmlDocument> document = BuildQuickCheckDocument(info, quickCheck, error);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(error, 0);
    const TiXmlElement* root = document->RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "QuickCheck");
    std::string names;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
      names += std::string(child->Value()) + " ";
    std::string expected =
        "Version MAC FreshenWorkerVersion OsVersion OsProductType OsLanguage OsArchitecture ";
    if (quickCheck) expected += "ProgramName ProgramVersionNumber ProgramLanguage ProgramInstallDate ";
    EXPECT_EQ(names, expected);
  }
  const std::string text = log.Text();
  // Both builds log into one capture, so a match does not tell which mode wrote it. The spellings
  // are the log's own and must agree letter for letter.
  for (const char* line : {"start to build QuickCheck.xml", "Version: 5.0.78", "FreshenWorker not found",
                           "Os Verison: ", "Os Type: ", "Os Language: ", "Os Architexture: x",
                           "ProgramName: Paint Pro", "ProgramLanguage: 1041", "QuickCheck.xml fertig"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace freshen
