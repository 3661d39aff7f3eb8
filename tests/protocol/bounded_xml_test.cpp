#include "protocol/bounded_xml.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace freshen {
namespace {

using namespace std::string_literals;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Runs the work on a thread with a small stack, as small as a check thread's could be.
void OnSmallStack(std::function<void()> work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  (*static_cast<std::function<void()>*>(argument))();
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// The deepest element of the document, the root counting as 1.
int TreeDepth(const TiXmlNode& node) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> pending{{&node, 0}};
  while (!pending.empty()) {
    const auto [at, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const TiXmlNode* child = at->FirstChild(); child; child = child->NextSibling()) {
      if (child->ToElement()) pending.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

std::string Printed(const TiXmlDocument& document) {
  TiXmlPrinter printer;
  document.Accept(&printer);
  return printer.Str();
}

constexpr TiXmlEncoding kEncodings[] = {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY};

// Shapes that hide end tags from a reader that does not read as the parser does, or hide start
// tags in what looks like a comment, a quoted value or a processing instruction, each repeated
// to about a megabyte.
TEST(BoundedXmlTest, RefusesDeepNestingWhateverHidesIt) {
  const struct {
    const char* what;
    std::string text;
    bool nestsInLegacy = true;
  } cases[] = {
      {"end tags in comments", Repeat("<a><!--</-->", 100000)},
      {"empty-element marks in quoted values", Repeat("<a x=\"/>\">", 200000)},
      {"the same in single quotes", Repeat("<a x='/>'>", 200000)},
      {"a numeric reference running over an end tag", Repeat("<a>&#x</a>x1;", 100000)},
      {"a numeric reference running over a closing quote", Repeat("<a x=\"&#x\"></a>x1;\">", 60000)},
      {"a UTF-8 lead byte stepping over an end tag",
       "<?xml version=\"1.0\"?>" + Repeat("<a>\xE0</a>", 120000), false},
      {"a processing instruction ending at its first >", Repeat("<?p <a>?>", 120000)},
      {"a declaration with > in its version", Repeat("<b><?xml version='>'?><a>", 100000)},
      {"a document type with an internal subset", Repeat("<!DOCTYPE a [<a>]>", 60000) + "<r>"},
      {"plain nesting", Repeat("<a>", 400000)},
      {"nesting inside the service's string", "<string>" + Repeat("<a>", 400000) + "</string>"},
  };
  for (const auto& c : cases) {
    for (const TiXmlEncoding encoding : kEncodings) {
      SCOPED_TRACE(testing::Message() << c.what << ", encoding " << encoding);
      const bool nests = c.nestsInLegacy || encoding != TIXML_ENCODING_LEGACY;
      bool parsed = nests;
      OnSmallStack([&] {
        TiXmlDocument document;
        parsed = ParseBoundedXml(document, c.text, encoding);
      });
      // In ISO 8859-1 a lead byte is a character of its own and hides nothing.
      EXPECT_EQ(parsed, !nests);
    }
  }
}

TEST(BoundedXmlTest, TheBoundCountsTheRootAndHoldsForPrintingAndDestroying) {
  const auto nested = [](int depth) { return Repeat("<a>", depth) + "x" + Repeat("</a>", depth); };
  OnSmallStack([&] {
    TiXmlDocument document;
    ASSERT_TRUE(ParseBoundedXml(document, nested(kMaxXmlNesting), TIXML_ENCODING_UTF8));
    EXPECT_EQ(TreeDepth(document), kMaxXmlNesting);
    EXPECT_NE(Printed(document).find(">x</a>"), std::string::npos);
  });
  TiXmlDocument refused;
  EXPECT_FALSE(ParseBoundedXml(refused, nested(kMaxXmlNesting + 1), TIXML_ENCODING_UTF8));
  EXPECT_EQ(refused.FirstChild(), nullptr);  // the parser never saw it
  EXPECT_TRUE(XmlWithinBounds(nested(5), TIXML_ENCODING_UTF8, 5));
  EXPECT_FALSE(XmlWithinBounds(nested(5), TIXML_ENCODING_UTF8, 4));
}

TEST(BoundedXmlTest, RefusesTooManyAttributesInOneTag) {
  std::string tag = "<a";
  for (int i = 0; i < kMaxXmlAttributes; ++i) tag += " n" + std::to_string(i) + "='v'";
  TiXmlDocument document;
  EXPECT_TRUE(ParseBoundedXml(document, tag + "/>", TIXML_ENCODING_UTF8));
  EXPECT_FALSE(ParseBoundedXml(document, tag + " last='v'/>", TIXML_ENCODING_UTF8));
  EXPECT_FALSE(ParseBoundedXml(document, "<a" + Repeat(" n='v'", 2000000) + "/>", TIXML_ENCODING_UTF8));
}

TEST(BoundedXmlTest, RefusesACharacterCutByTheEnd) {
  // The parser would step past the end of the text in UTF-8.
  for (const std::string& text : {"<a>\xE0"s, "<a>x</a>\xF0\x90"s, "<a>\xC3"s, "<a>\xEF\0<b>"s}) {
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
      TiXmlDocument document;
      EXPECT_FALSE(ParseBoundedXml(document, text, encoding)) << text;
    }
  }
  TiXmlDocument latin1;
  EXPECT_TRUE(ParseBoundedXml(latin1,
                              "<a>Gr\xF6\xDF"
                              "e</a>",
                              TIXML_ENCODING_LEGACY));
}

// Documents that are hard to read but shallow come out exactly as the parser alone reads them.
TEST(BoundedXmlTest, ShallowDocumentsParseAsTheParserAloneReadsThem) {
  const std::string cases[] = {
      "<a><!-- <b> </a> <c/> --></a>",
      "<a><!----><!-- - -- -></a>",
      "<a><![CDATA[<b></a>]]]></a>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string "
      "xmlns=\"http://tempuri.org/\">&lt;R&gt;</string>",
      "<?xml version='1.0>' encoding=\"ISO-8859-1\" standalone='yes'?><a>\xE4</a>",
      "<?xml-stylesheet href='a'?><?pi x=\"<b>\"?><a/>",
      "<a><?pi </a> ?></a>",
      "<!DOCTYPE a><a x='\"/>' y=\"'<b>\" z=\"&quot;&#x3C;&#62;\">/&gt;</a>",
      "<a x=bare y=2>t</a>",
      "<a>&#x3C;b&#x3E;&amp;&unknown;&#;x</a>",
      "<a>Gr\xC3\xB6\xC3\x9F"
      "e \xE3\x81\x82 \xEF\xBB\xBF</a>",
      "\xEF\xBB\xBF<a>\xC3\xA4</a>",
      "<a:b c.d='1' _e-f='2'><_g/></a:b >",
      "<a>\n  <b>1</b>\n  <b>2</b>\n</a>\n<!-- after -->",
      "  <a></a  >",
      "<a><b></a></b>",
      "<a>text",
      "</a>",
      "<a x='1' x='2'/>",
      "< a/>",
      "",
  };
  for (const bool condensed : {true, false}) {
    TiXmlBase::SetCondenseWhiteSpace(condensed);
    for (const std::string& text : cases) {
      for (const TiXmlEncoding encoding : kEncodings) {
        SCOPED_TRACE(testing::Message() << text << ", encoding " << encoding << ", condensed " << condensed);
        TiXmlDocument alone;
        alone.Parse(text.c_str(), nullptr, encoding);
        const bool aloneParsed = !alone.Error() && alone.RootElement();
        EXPECT_TRUE(XmlWithinBounds(text, encoding, 2));
        TiXmlDocument bounded;
        EXPECT_EQ(ParseBoundedXml(bounded, text, encoding), aloneParsed);
        if (aloneParsed) {
          EXPECT_EQ(Printed(bounded), Printed(alone));
        }
      }
    }
  }
  TiXmlBase::SetCondenseWhiteSpace(true);
}

// Random texts of pieces that matter to the parser's reading: the bound holds at the depth the
// parser itself reaches (the elements it opens stay in the document, even when it gives up).
TEST(BoundedXmlTest, FollowsTheParserOnRandomTexts) {
  const std::string_view pieces[] = {
      "<a>",
      "<a>",
      "<a>",
      "</a>",
      "<b>",
      "</b>",
      "<c/>",
      "<!--",
      "-->",
      "<![CDATA[",
      "]]>",
      "<?p",
      "?>",
      "<!D",
      ">",
      "/>",
      "\"",
      "'",
      "&#x",
      "&#",
      "x4",
      "1;",
      ";",
      "&lt;",
      "&",
      "\xE0",
      "\xC3\xA4",
      "\xF0",
      "\xEF\xBB\xBF",
      " ",
      "\n\t",
      "t",
      "=",
      "<?xml encoding='utf-8'?>",
      "<?xml ",
      "version=\"",
  };
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  int checked = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    int attribute = 0;
    for (int n = length(random); n > 0; --n) {
      const std::string_view piece = pieces[pick(random)];
      // Attribute names never repeat: the parser gives up on a repeated one, which is not followed.
      text += piece == "=" ? " n" + std::to_string(++attribute) + "='v'" : std::string(piece);
    }
    // A lead byte right before the end is refused without following; the parser does not read such
    // texts as UTF-8 here.
    const bool cut = !XmlWithinBounds(text, TIXML_ENCODING_UTF8, 1000);
    for (const TiXmlEncoding encoding : kEncodings) {
      if (cut && encoding != TIXML_ENCODING_LEGACY) continue;
      TiXmlDocument alone;
      alone.Parse(text.c_str(), nullptr, encoding);
      const int depth = TreeDepth(alone);
      for (const int bound : {depth - 1, depth}) {
        if (bound < 0) continue;
        SCOPED_TRACE(testing::Message() << testing::PrintToString(text) << ", encoding " << encoding);
        const bool within = XmlWithinBounds(text, encoding, bound);
        if (within) {
          ASSERT_LE(depth, bound);
        }
        // Without a known encoding a declaration chooses it, and both readings of the rest must be
        // within the bound; elsewhere the bound is exact.
        if (encoding != TIXML_ENCODING_UNKNOWN) {
          ASSERT_EQ(within, bound >= depth);
        }
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 3000);
}

}  // namespace
}  // namespace freshen
