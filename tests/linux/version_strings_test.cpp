/*
 * Tests how version strings are read from ELF programs, using one table of two translations built
 * at compile time. MakeElf wraps the table's bytes in a program image that ReadVersionStrings
 * opens from disk, while the last test hands the bare bytes to ParseTable. Reads that should
 * succeed are compared value by value in ExpectTranslations; the tests with a swapped class or a
 * shortened table also require that failure leaves no translations behind.
 */
#include "platform/version_strings.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "linux/version_section.h"
#include "support/elf_file.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using version_section::String;
using version_section::Translation;

constexpr String kGerman[] = {{u"ProductName", u"Größe & Co"}, {u"Comments", u"1031"}};
// An empty value is still an entry: Find must return a pointer to an empty string here, but
// nullptr for the German translation, which has no ProductVersion.
constexpr String kJapanese[] = {{u"ProductName", u"不明"}, {u"ProductVersion", u""}};
constexpr Translation kTranslations[] = {{1031, 1200, kGerman}, {1041, 932, kJapanese}};
// The size is a template argument, so it is computed from kTranslations at compile time and
// follows any change to the strings above.
constexpr auto kTable = version_section::BuildTable<version_section::TableSize(kTranslations)>(kTranslations);
const std::string_view kTableBytes(reinterpret_cast<const char*>(kTable.data()), kTable.size());

void ExpectTranslations(const platform::VersionResource& resource) {
  // Guards the two index accesses below. A failed ASSERT leaves only this function, so the calling
  // test carries on after it.
  ASSERT_EQ(resource.Translations.size(), 2u);
  const auto& german = resource.Translations[0];
  EXPECT_EQ(german.Language, 1031);
  EXPECT_EQ(german.CodePage, 1200);
  ASSERT_NE(german.Find(u"ProductName"), nullptr);
  EXPECT_EQ(*german.Find(u"ProductName"), u"Größe & Co");
  EXPECT_EQ(*german.Find(u"Comments"), u"1031");
  EXPECT_EQ(german.Find(u"ProductVersion"), nullptr);
  const auto& japanese = resource.Translations[1];
  EXPECT_EQ(japanese.Language, 1041);
  EXPECT_EQ(japanese.CodePage, 932);
  EXPECT_EQ(*japanese.Find(u"ProductName"), u"不明");
  ASSERT_NE(japanese.Find(u"ProductVersion"), nullptr);
  EXPECT_EQ(*japanese.Find(u"ProductVersion"), u"");
}

TEST(VersionStringsTest, ReadsBothElfClasses) {
  const test::TempDir folder;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"ELF64", test::MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, false, kTableBytes)},
      {"ELF32", test::MakeElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, false, kTableBytes)},
      {"ELF64, extended numbering", test::MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, true, kTableBytes)},
      {"ELF32, extended numbering", test::MakeElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, true, kTableBytes)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.Path() + "/program";
    // The temporary stream is closed at the end of this statement, which puts the bytes in the
    // file before the read below. Truncating matters because each case reuses the same path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    platform::VersionResource resource;
    ASSERT_TRUE(platform::ReadVersionStrings(FromUtf8(path), resource));
    ExpectTranslations(resource);

    // The 32-bit file read with the other class's layout, and the reverse, is no table at all.
    std::string swapped = c.bytes;
    // Only the class byte in the identification changes; headers and table keep the layout of the
    // original class.
    swapped[EI_CLASS] = swapped[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << swapped;
    // The resource still holds the two translations of the good read, so the check for emptiness
    // proves that a failed read clears it.
    EXPECT_FALSE(platform::ReadVersionStrings(FromUtf8(path), resource));
    EXPECT_TRUE(resource.Translations.empty());
  }
}

TEST(VersionStringsTest, ProgramFileIsReadOnlyAsARegularFileReachedWithoutLinks) {
  const test::TempDir root;
  const test::ScopedEnv cache("XDG_CACHE_HOME", root.Path() + "/cache");
  const std::string elsewhere = root.Path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const std::string program = elsewhere + "/program";
  std::ofstream(program, std::ios::binary) << test::MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, false, kTableBytes);
  const std::string link = elsewhere + "/link";
  ASSERT_EQ(symlink(program.c_str(), link.c_str()), 0);
  const std::string pipe = elsewhere + "/pipe";
  // A blocking open of a pipe for reading waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The client's temporary folder in the cache home, planted as a link to the folder elsewhere.
  ASSERT_EQ(mkdir((root.Path() + "/cache").c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (root.Path() + "/cache/Tessik Software").c_str()), 0);

  // The second and fourth paths lead to the same readable file as the first, so only the way there
  // can make them fail. In the fourth the link is a parent folder, which a check of the last path
  // component alone would miss.
  const std::pair<std::string, bool> cases[] = {
      {program, true},
      {link, false},
      {pipe, false},  // and not waited for: the test would hang
      {root.Path() + "/cache/Tessik Software/program", false},
  };
  for (const auto& [path, readable] : cases) {
    platform::VersionResource resource;
    EXPECT_EQ(platform::ReadVersionStrings(FromUtf8(path), resource), readable) << path;
    if (readable) ExpectTranslations(resource);
  }
}

TEST(VersionStringsTest, TableRoundTripAndEveryShortenedTableFails) {
  std::vector<unsigned char> bytes(kTable.begin(), kTable.end());
  platform::VersionResource resource;
  ASSERT_TRUE(version_section::ParseTable(bytes, resource));
  ExpectTranslations(resource);

  // Alignment padding after the table is ignored.
  bytes.insert(bytes.end(), 16, 0);
  // The resource is already filled from the first parse. ExpectTranslations wants exactly two
  // translations again, so parsing must replace the old ones, not append to them.
  ASSERT_TRUE(version_section::ParseTable(bytes, resource));
  ExpectTranslations(resource);

  // Runs from the empty table up to one byte short of the full one, so a cut at any position must
  // be noticed, whether it falls in a number or in a string.
  for (std::size_t size = 0; size < kTable.size(); ++size) {
    SCOPED_TRACE(size);
    const std::vector<unsigned char> shortened(kTable.begin(),
                                               kTable.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(version_section::ParseTable(shortened, resource));
    EXPECT_TRUE(resource.Translations.empty());
  }
}

}  // namespace
}  // namespace freshen
