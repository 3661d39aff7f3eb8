/*
 * Checks the reading of version strings on two levels. ParseVersionResource gets byte blocks that
 * Node and Write build in memory, where order, names and lengths can be set or damaged freely.
 * ReadVersionStrings gets programs from the build, copies of them placed in a temporary folder,
 * and paths that name no usable program. Both levels share the table of damages. Result objects
 * are filled with a dummy entry before most expected failures, because a failed read has to leave
 * the list of translations empty.
 */
#include "platform/version_strings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "win32/version_resource.h"
#include "win32/wide_string.h"

namespace freshen::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::pair<std::u16string, std::u16string>>;

// One block of a version resource, written as the resource compiler writes it.
struct Node {
  // Kept without a terminator; Write adds it.
  std::u16string key;
  // 1 marks a text value and 0 a binary one.
  std::uint16_t type = 1;
  Bytes value;
  // Set apart from the size of value because its unit depends on the type: text counts UTF-16
  // units with the terminator, binary counts bytes. The text 1031 has length 5 but takes 10 bytes.
  std::uint16_t valueLength = 0;
  std::vector<Node> children;
};

void Put16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Aligns to the start of the whole buffer, not of the block. That is right as long as the root is
// written at offset 0.
void Pad(Bytes& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

// Writes the header with length 0, then key, value and children, and fills in the length once the
// end is known. Padding goes in front of a value or child, so a block's own length leaves out the
// gap behind it while its parent's includes it. The string Comments with text 1031 takes 6 + 18
// bytes for header and key and 10 for the text: length 34, with the next block 36 bytes after its
// start.
void Write(const Node& node, Bytes& bytes) {
  const std::size_t start = bytes.size();
  Put16(bytes, 0);
  Put16(bytes, node.valueLength);
  Put16(bytes, node.type);
  for (const char16_t c : node.key) Put16(bytes, c);
  Put16(bytes, 0);
  Pad(bytes);
  bytes.insert(bytes.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) {
    Pad(bytes);
    Write(child, bytes);
  }
  const std::size_t length = bytes.size() - start;
  bytes[start] = static_cast<std::uint8_t>(length & 0xFF);
  bytes[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

// The stated length counts units and includes the terminator, so an empty text has length 1 and a
// character outside the basic plane counts as two.
Node String(std::u16string name, std::u16string_view text) {
  Node node{std::move(name), 1, {}, static_cast<std::uint16_t>(text.size() + 1), {}};
  for (const char16_t c : text) Put16(node.value, c);
  Put16(node.value, 0);
  return node;
}

Node Table(std::u16string id, std::vector<Node> strings) {
  return {std::move(id), 1, {}, 0, std::move(strings)};
}

// Each pair is a language and a code page, 4 bytes in all. The value is binary, so its length is
// in bytes: 8 for two pairs.
Node TranslationTable(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
  Node node{u"Translation", 0, {}, 0, {}};
  for (const auto& [language, codePage] : pairs) {
    Put16(node.value, language);
    Put16(node.value, codePage);
  }
  node.valueLength = static_cast<std::uint16_t>(node.value.size());
  return node;
}

Bytes Resource(std::vector<Node> tables, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
  // 52 bytes is the size of the system's VS_FIXEDFILEINFO, the value of the root block.
  Node root{u"VS_VERSION_INFO", 0, Bytes(52, 0), 52, {}};
  root.value[0] = 0xBD;  // the fixed part's signature; its contents play no part
  root.children.push_back({u"StringFileInfo", 1, {}, 0, std::move(tables)});
  root.children.push_back({u"VarFileInfo", 1, {}, 0, {TranslationTable(pairs)}});
  Bytes bytes;
  Write(root, bytes);
  return bytes;
}

// The names are deliberately out of alphabetical order, so a reader that sorted them would fail
// the comparison. The second list has an empty text, which must come back as a string and not be
// dropped.
const Strings kGerman = {{u"ProductName", u"Größe & Co"}, {u"Comments", u"1031"}, {u"Zeta", u"last"}};
const Strings kJapanese = {{u"ProductName", u"不明 𝄞"}, {u"ProductVersion", u""}};

std::vector<Node> StringNodes(const Strings& strings) {
  std::vector<Node> nodes;
  for (const auto& [name, text] : strings) nodes.push_back(String(name, text));
  return nodes;
}

// A table is named by language and code page, four hexadecimal digits each: 040704b0 is language
// 0x0407 with code page 0x04b0, which is 1200, and 041103a4 is 0x0411 with 0x03a4, which is 932.
Bytes TwoTranslations() {
  return Resource({Table(u"040704b0", StringNodes(kGerman)), Table(u"041103a4", StringNodes(kJapanese))},
                  {{0x0407, 1200}, {0x0411, 932}});
}

void ExpectTwoTranslations(const VersionResource& resource) {
  // An ASSERT here leaves only this helper; it keeps the lines below from indexing a list that is
  // too short, but the calling test goes on.
  ASSERT_EQ(resource.Translations.size(), 2u);
  EXPECT_EQ(resource.Translations[0].Language, 0x0407);
  EXPECT_EQ(resource.Translations[0].CodePage, 1200);
  EXPECT_EQ(resource.Translations[0].Strings, kGerman);
  EXPECT_EQ(resource.Translations[1].Language, 0x0411);
  EXPECT_EQ(resource.Translations[1].CodePage, 932);
  EXPECT_EQ(resource.Translations[1].Strings, kJapanese);
}

// The offset of the block whose key is `key` (the first one), found by its UTF-16 key.
std::size_t BlockOffset(const Bytes& bytes, std::u16string_view key) {
  // The terminator belongs to the pattern, so a longer name that merely begins with the key does
  // not match.
  Bytes pattern;
  for (const char16_t c : key) Put16(pattern, c);
  Put16(pattern, 0);
  const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  if (found == bytes.end()) return std::string::npos;
  // Three 16-bit fields stand between the start of a block and its key, hence 6 bytes back.
  return static_cast<std::size_t>(found - bytes.begin()) - 6;
}

// A change of one 16-bit field of one block: 0 its length, 2 its value's length, 6 its key's first unit.
struct Damage {
  const char* what;
  std::u16string_view key;
  // Counted in bytes from the start of the block, as BlockOffset gives it.
  std::size_t field;
  std::uint16_t value;
};

// Each entry breaks a single rule. The root needs 38 bytes for its header and key, so a length of
// 20 ends inside the key. The text of Comments is said to have 200 units, 400 bytes, in a block of
// 34. A translation value of 6 bytes holds one pair of 4 and half of another.
constexpr Damage kDamages[] = {
    {"root longer than the bytes", u"VS_VERSION_INFO", 0, 0xFFFF},
    {"root shorter than its header", u"VS_VERSION_INFO", 0, 4},
    {"root shorter than its key", u"VS_VERSION_INFO", 0, 20},
    {"root value past the root", u"VS_VERSION_INFO", 2, 0x7FFF},
    {"no version resource", u"VS_VERSION_INFO", 6, u'X'},
    {"section longer than the root", u"StringFileInfo", 0, 0x7FFF},
    {"table of length zero", u"040704b0", 0, 0},
    {"table longer than its section", u"040704b0", 0, 0x3FFF},
    {"string of length zero", u"Comments", 0, 0},
    {"string text past its block", u"Comments", 2, 200},
    {"string text past the resource", u"Zeta", 2, 0xFFFF},
    {"string shorter than its key", u"ProductVersion", 0, 10},
    {"translation pairs past their block", u"Translation", 2, 0x100},
    {"translation with half a pair", u"Translation", 2, 6},
};

TEST(VersionResourceTest, ListsStringsInFileOrderPerTranslation) {
  VersionResource resource;
  ASSERT_TRUE(ParseVersionResource(TwoTranslations(), resource));
  ExpectTwoTranslations(resource);

  // The system hands out more bytes than the resource holds: what follows the root is not read.
  Bytes longer = TwoTranslations();
  longer.insert(longer.end(), 300, 0xEE);
  // The same object is parsed into again. Finding two translations and not four shows that a parse
  // replaces the earlier result.
  ASSERT_TRUE(ParseVersionResource(longer, resource));
  ExpectTwoTranslations(resource);
}

TEST(VersionResourceTest, TheTranslationTableDecidesWhichTablesCountAndTheirOrder) {
  const struct {
    const char* what;
    std::vector<Node> tables;
    // The list written into the translation table. Results must come in this order, whatever the
    // order of the tables.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
    std::vector<Strings> expected;  // per listed translation
  } cases[] = {
      {"listed in the other order",
       {Table(u"040704b0", StringNodes(kGerman)), Table(u"041103a4", StringNodes(kJapanese))},
       {{0x0411, 932}, {0x0407, 1200}},
       {kJapanese, kGerman}},
      {"a listed translation without a table",
       {Table(u"040704b0", StringNodes(kGerman))},
       {{0x0407, 1200}, {0x0409, 1252}},
       {kGerman, {}}},
      {"a table nobody lists",
       {Table(u"040904e4", StringNodes(kJapanese)), Table(u"040704b0", StringNodes(kGerman))},
       {{0x0407, 1200}},
       {kGerman}},
      {"upper-case digits in the table's name",
       {Table(u"040704B0", StringNodes(kGerman))},
       {{0x0407, 1200}},
       {kGerman}},
      {"two tables of one translation: the first",
       {Table(u"040704b0", StringNodes(kGerman)), Table(u"040704b0", StringNodes(kJapanese))},
       {{0x0407, 1200}},
       {kGerman}},
      {"names that are no translation",
       {Table(u"0407", StringNodes(kJapanese)), Table(u"0407x4b0", StringNodes(kJapanese)),
        Table(u"040704b0", StringNodes(kGerman))},
       {{0x0407, 1200}},
       {kGerman}},
      {"an empty translation table", {Table(u"040704b0", StringNodes(kGerman))}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VersionResource resource;
    ASSERT_TRUE(ParseVersionResource(Resource(c.tables, c.pairs), resource));
    ASSERT_EQ(resource.Translations.size(), c.expected.size());
    // A listed pair without a table still gets its entry, with no strings, so results and pairs
    // match index by index.
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(resource.Translations[i].Language, c.pairs[i].first);
      EXPECT_EQ(resource.Translations[i].CodePage, c.pairs[i].second);
      EXPECT_EQ(resource.Translations[i].Strings, c.expected[i]);
    }
  }
}

TEST(VersionResourceTest, EveryShortenedOrLyingResourceFails) {
  const Bytes whole = TwoTranslations();
  VersionResource resource;
  // Cut anywhere, with the root's length still claiming the whole.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    // Plants an entry, so that the list is empty afterwards only if the failed parse cleared it.
    resource.Translations.resize(1);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ParseVersionResource(cut, resource));
    EXPECT_TRUE(resource.Translations.empty());
  }
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    // Each damage starts from an unharmed copy, so that a failure belongs to this one change.
    Bytes bytes = whole;
    const std::size_t at = BlockOffset(bytes, damage.key);
    // Every key in the damage table occurs in this resource, so a key that is not found means the
    // table and the builder no longer fit together.
    ASSERT_NE(at, std::string::npos);
    bytes[at + damage.field] = static_cast<std::uint8_t>(damage.value & 0xFF);
    bytes[at + damage.field + 1] = static_cast<std::uint8_t>(damage.value >> 8);
    resource.Translations.resize(1);
    EXPECT_FALSE(ParseVersionResource(bytes, resource));
    EXPECT_TRUE(resource.Translations.empty());
  }
}

// A file of the build, named by its path on the building machine: Wine's drive Z: is its root.
std::u16string BuiltFile(const char* path) {
  // Turns /build/a.exe into Z:\build\a.exe; a path that already has a drive only gets its slashes
  // turned.
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  // Searching backwards from position 0 looks at the first character only, so this asks whether
  // the path begins with a backslash.
  if (text.rfind('\\', 0) == 0) text.insert(0, "Z:");
  // Widens byte by byte, which is right for ASCII paths only.
  return std::u16string(text.begin(), text.end());
}

class VersionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // GetTempPathW ends its result with a backslash, so the folder name follows directly.
    mFolder = std::wstring(temp) + L"version-strings-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(mFolder.c_str(), nullptr));
  }
  void TearDown() override {
    // The files have to go first, because RemoveDirectoryW removes only an empty folder. A name
    // placed more than once is listed more than once; the later deletes find nothing, which does
    // no harm.
    for (const std::wstring& file : mFiles) DeleteFileW(file.c_str());
    RemoveDirectoryW(mFolder.c_str());
  }

  std::u16string Place(const std::wstring& name, const Bytes& bytes) {
    const std::wstring path = mFolder + L"\\" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is written
    // out and unlocked before its path is returned. An existing file of that name is replaced.
    std::ofstream(path.c_str(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    mFiles.push_back(path);
    return FromWide(path);
  }

  std::wstring mFolder;
  std::vector<std::wstring> mFiles;
};

// A file that cannot be opened gives an empty result, not an error, so callers have to check the
// size.
Bytes ReadBytes(const std::u16string& path) {
  std::ifstream in(Wide(path).c_str(), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(VersionFileTest, ProgramsCarryTheStringsOfTheirBuild) {
  // The build's macros must expand to plain string literals: the empty wide literal in front of
  // each joins with it and makes the whole literal wide.
  const struct {
    const char* what;
    std::u16string path;
    Strings strings;
  } cases[] = {
      {"the client",
       BuiltFile(FRESHEN_CLIENT_FILE),
       {{u"ProductName", u"Tessik Freshen"},
        {u"ProductVersion", FromWide(L"" FRESHEN_PROJECT_VERSION)},
        {u"Comments", u"1033"},
        {u"FileDescription", u"Tessik Freshen"}}},
      {"the stub",
       BuiltFile(FRESHEN_STUB_FILE),
       {{u"ProductName", FromWide(L"" FRESHEN_STUB_PRODUCT_NAME)},
        {u"ProductVersion", FromWide(L"" FRESHEN_STUB_PRODUCT_VERSION)},
        {u"Comments", FromWide(L"" FRESHEN_STUB_LANGUAGE_TEXT)},
        {u"FileDescription", FromWide(L"" FRESHEN_STUB_PRODUCT_NAME)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VersionResource resource;
    ASSERT_TRUE(ReadVersionStrings(c.path, resource));
    ASSERT_EQ(resource.Translations.size(), 1u);
    // 1200 is the code page number of UTF-16.
    EXPECT_EQ(resource.Translations[0].CodePage, 1200);
    EXPECT_EQ(resource.Translations[0].Strings, c.strings);
  }
}

// The first translation has quotes, a backslash, a semicolon and a character outside the basic
// plane in its text; these must come through the build unchanged. The second has its strings in
// another order, an empty version, and a name with an accent. Languages are in decimal here: 1031
// is 0x0407 and 1041 is 0x0411.
TEST_F(VersionFileTest, TwoTranslationsAsTheBuildListsThem) {
  VersionResource resource;
  ASSERT_TRUE(ReadVersionStrings(BuiltFile(FRESHEN_TWO_TRANSLATIONS_FILE), resource));
  ASSERT_EQ(resource.Translations.size(), 2u);
  EXPECT_EQ(resource.Translations[0].Language, 1031);
  EXPECT_EQ(resource.Translations[0].CodePage, 1200);
  EXPECT_EQ(resource.Translations[0].Strings, (Strings{{u"ProductName", u"Größe & \"Co\" \\ 𝄞;"},
                                                       {u"ProductVersion", u"14.1.234"},
                                                       {u"Comments", u"1031"},
                                                       {u"FileDescription", u"Größe & \"Co\" \\ 𝄞;"}}));
  EXPECT_EQ(resource.Translations[1].Language, 1041);
  EXPECT_EQ(resource.Translations[1].CodePage, 932);
  EXPECT_EQ(resource.Translations[1].Strings, (Strings{{u"ProductName", u"不明"},
                                                       {u"FileDescription", u"不明"},
                                                       {u"ProductVersion", u""},
                                                       {u"Spécial", u"zwei"}}));

}

TEST_F(VersionFileTest, TheResourcesNumbersAreTheLeadingNumbersOfTheVersionText) {
  // Two version numbers are packed into each DWORD, the first in the upper half. 14.1.234 gives 14
  // and 1 in the high part, 234 and 0 in the low one. In 12.3 beta 4 the numbers end at the text,
  // so the 4 does not count. 70000 does not fit into 16 bits, and then all four numbers are 0, the
  // leading 7 included.
  const struct {
    const char* file;
    std::u16string text;
    DWORD high;
    DWORD low;
  } cases[] = {
      {FRESHEN_TWO_TRANSLATIONS_FILE, u"14.1.234", 14u << 16 | 1u, 234u << 16},
      {FRESHEN_VERSION_LEADING_FILE, u"12.3 beta 4", 12u << 16 | 3u, 0},
      {FRESHEN_VERSION_TOO_LARGE_FILE, u"7.70000.1", 0, 0},
      {FRESHEN_VERSION_NO_NUMBER_FILE, u"beta", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    VersionResource resource;
    ASSERT_TRUE(ReadVersionStrings(BuiltFile(c.file), resource));
    ASSERT_FALSE(resource.Translations.empty());
    const std::u16string* text = resource.Translations[0].Find(u"ProductVersion");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, c.text);  // the text itself stays as given

    // The numbers are read with the system's own calls, since VersionResource is only used here
    // for the text.
    const std::wstring file = Wide(BuiltFile(c.file));
    DWORD ignored = 0;
    // The size is 0 when the system finds no version resource, which the check below reports.
    std::vector<std::uint8_t> block(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    // Will point into block, so block has to outlive its use.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The single backslash asks for the fixed part in the root block.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwProductVersionMS, c.high);
    EXPECT_EQ(fixed->dwProductVersionLS, c.low);
    EXPECT_EQ(fixed->dwFileVersionMS, c.high);
    EXPECT_EQ(fixed->dwFileVersionLS, c.low);
  }
}

TEST_F(VersionFileTest, DamagedForeignAndMissingFilesGiveNothing) {
  const Bytes program = ReadBytes(BuiltFile(FRESHEN_TWO_TRANSLATIONS_FILE));
  // Catches a fixture that could not be read, which would otherwise leave nothing to damage.
  ASSERT_GT(program.size(), 1000u);
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    Bytes bytes = program;
    const std::size_t at = BlockOffset(bytes, damage.key);
    if (at == std::string::npos) continue;  // the block is not in the built file
    bytes[at + damage.field] = static_cast<std::uint8_t>(damage.value & 0xFF);
    bytes[at + damage.field + 1] = static_cast<std::uint8_t>(damage.value >> 8);
    VersionResource resource;
    resource.Translations.resize(1);
    // Overwrites the copy of the round before, so one file name serves for all damages.
    EXPECT_FALSE(ReadVersionStrings(Place(L"damaged.exe", bytes), resource));
    EXPECT_TRUE(resource.Translations.empty());
  }

  const std::string text = "MZ but no program at all\r\n";
  // The cut copy ends 120 bytes into the root block. Header, key and padding take 40 of them and
  // the fixed part 52, so the cut falls among the child blocks, well short of the length the root
  // states.
  const std::pair<const char*, std::u16string> others[] = {
      {"a text file", Place(L"text.exe", Bytes(text.begin(), text.end()))},
      {"an empty file", Place(L"empty.exe", {})},
      {"the program cut inside its version resource",
       Place(L"cut.exe",
             Bytes(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(
                                                          BlockOffset(program, u"VS_VERSION_INFO") + 120)))},
      {"a missing file", FromWide(mFolder) + u"\\missing.exe"},
      {"a folder", FromWide(mFolder)},
      {"a null character in the path",
       BuiltFile(FRESHEN_TWO_TRANSLATIONS_FILE) + std::u16string(1, u'\0') + u"x"},
      {"no path", u""},
  };
  // The path with a null character would name a good program if it were cut there, so only
  // refusing it gives the expected failure.
  for (const auto& [what, path] : others) {
    SCOPED_TRACE(what);
    VersionResource resource;
    resource.Translations.resize(1);
    EXPECT_FALSE(ReadVersionStrings(path, resource));
    EXPECT_TRUE(resource.Translations.empty());
  }
}

TEST_F(VersionFileTest, ABareNameIsTheFileBesideTheRunningProgram) {
  // The fixture is built beside this test program.
  const std::u16string fixture = BuiltFile(FRESHEN_TWO_TRANSLATIONS_FILE);
  // Keeps what follows the last backslash: the bare file name, with no folder to go by.
  const std::u16string name = fixture.substr(fixture.rfind(u'\\') + 1);
  VersionResource resource;
  ASSERT_TRUE(ReadVersionStrings(name, resource));
  EXPECT_EQ(resource.Translations.size(), 2u);

  // A program of that name only in the current folder and on the search path is not it.
  const Bytes client = ReadBytes(BuiltFile(FRESHEN_CLIENT_FILE));
  Place(L"planted-client.exe", client);
  wchar_t previous[MAX_PATH + 1] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, previous), 0u);
  // 32767 characters is the most an environment variable can hold. The call returns the length
  // without the terminator, and the string is cut to that.
  std::wstring path(32767, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  ASSERT_TRUE(SetCurrentDirectoryW(mFolder.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (mFolder + L";" + path).c_str()));
  resource.Translations.resize(1);
  // The result is kept and checked only after PATH and the current folder are put back, so a
  // failed check cannot leave them changed for later tests. TearDown also depends on this, because
  // Windows does not remove a folder that is a process's current one.
  const bool found = ReadVersionStrings(u"planted-client.exe", resource);
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", path.c_str()));
  ASSERT_TRUE(SetCurrentDirectoryW(previous));
  EXPECT_FALSE(found);
  EXPECT_TRUE(resource.Translations.empty());
  // The same file read through its full path has its strings.
  EXPECT_TRUE(ReadVersionStrings(FromWide(mFolder) + u"\\planted-client.exe", resource));
}

}  // namespace
}  // namespace freshen::platform
