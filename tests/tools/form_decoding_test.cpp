/*
 * Checks the decoding of form bodies and the XML envelope for answers. FormArgument finds one
 * argument by its decoded name, ParseForm lists them in order, FormDecode handles a single piece,
 * and ServiceStringResult wraps a text as an escaped string element.
 */
#include "form_decoding.h"

#include <gtest/gtest.h>

#include "answer_envelope.h"

namespace freshen::service {
namespace {

TEST(FormArgumentTest, FirstArgumentOfThatDecodedName) {
  const struct {
    std::string_view body;
    std::string_view name;
    // nullopt means no such argument, while an empty string means it is there without a value, as
    // "flag" is in "flag&x=1".
    std::optional<std::string> value;
  } cases[] = {
      {"QuickCheckXML=%3cA%2f%3e", "QuickCheckXML", "<A/>"},
      {"a=1&a=2", "a", "1"},
      {"b=1&Q%75ick=x+y", "Quick", "x y"},
      {"flag&x=1", "flag", ""},
      {"x=1=2", "x", "1=2"},
      {"x=1", "X", std::nullopt},
      {"", "", std::nullopt},
      {"&", "", ""},
      // An empty argument after a final "&" is none.
      {"a&", "", std::nullopt},
      {"a=%zz%4", "a", "%zz%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormArgument(c.body, c.name), c.value) << c.body;
}

TEST(FormArgumentTest, ParseFormKeepsTheEmptyArgumentThatFormArgumentPassesOver) {
  using Form = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ParseForm("a&"), (Form{{"a", ""}, {"", ""}}));
  EXPECT_EQ(ParseForm("%26=%3d&+"), (Form{{"&", "="}, {" ", ""}}));
}

// Escapes of one decoding never become escapes of the same decoding, and a digit is an ASCII digit.
TEST(FormArgumentTest, DecodesEachEscapeOnce) {
  // %25 becomes a percent sign, and the 41 after it stays text.
  EXPECT_EQ(FormDecode("%2541"), "%41");
  // The first percent sign has no two hex digits after it and stays; then %41 becomes A.
  EXPECT_EQ(FormDecode("%%41"), "%A");
  EXPECT_EQ(FormDecode("%+4"), "% 4");
  EXPECT_EQ(FormDecode("%\xEF\xBC\x91\xEF\xBC\x91"), "%\xEF\xBC\x91\xEF\xBC\x91");
  EXPECT_EQ(FormDecode("%4\xC6"), "%4\xC6");
}

TEST(ServiceStringResultTest, WrapsTheTextEscaped) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  EXPECT_EQ(ServiceStringResult(""), declaration + "<string xmlns=\"http://tempuri.org/\"></string>");
  EXPECT_EQ(
      ServiceStringResult("<R a=\"1\">x & 'y' \xC3\xA4</R>"),
      declaration +
          "<string xmlns=\"http://tempuri.org/\">&lt;R a=&quot;1&quot;&gt;x &amp; 'y' \xC3\xA4&lt;/R&gt;"
          "</string>");
  // An existing entity is escaped again, so unescaping once gives back exactly the text passed in.
  EXPECT_EQ(ServiceStringResult("&amp;"),
            declaration + "<string xmlns=\"http://tempuri.org/\">&amp;amp;</string>");
}

}  // namespace
}  // namespace freshen::service
