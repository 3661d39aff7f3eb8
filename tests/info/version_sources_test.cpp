/*
 * Checks the sources that describe a product: the version strings inside a program file, the
 * "VersionInfo.txt" of an installation and the cached worker file. What a program reads about
 * itself is checked by running fixture programs with RunProbe, as each has to look at its own
 * file. QueryVersionString is called directly on fixture files, on copies damaged at places that
 * FindVersionSection locates, and on files that hold no version strings. Tests that expect a
 * failure also check what is left in the output, since callers may see partial results.
 */
#include "info/version_sources.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "info/program_info.h"
#include "platform/process_command_line.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/run_process.h"
#include "support/temp_env.h"
#include "text/convert.h"
#include "transfer/paths.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Runs a fixture program in the working folder and returns its "name=value" lines.
std::map<std::string, std::string> RunProbe(const std::string& program, const std::string& workingFolder) {
  test::RunOptions options;
  options.workingFolder = workingFolder;
  const test::RunResult run = test::RunProgram({program}, options);
  // A failing program is reported but its output is still read, so names it didn't print come out
  // as empty values.
  EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // The line is split at the first equals sign, so a value may contain further ones; lines
    // without one are skipped.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Repeats each occurrence of the character, as the escaped name needs. The search resumes two
// places on, past both the inserted character and the one it doubles: in "A&B" the hit is at 1 and
// the next search starts at 3. Resuming any earlier would find the same character again without
// end.
std::string Doubled(std::string text, char c) {
  for (std::size_t at = text.find(c); at != std::string::npos; at = text.find(c, at + 2))
    text.insert(at, 1, c);
  return text;
}

class VersionSourcesTest : public ::testing::Test {
 protected:
  TempDir mTemp;
  test::LogCapture mLog;
};

// A build that carries the client's own product name reports 0 and leaves its record empty. With
// another name it counts as a stub and takes its language from "Comments", where "1031 / 1033"
// yields 1031, the number before the separator. Name, version and the stub mark are set before
// "Comments" is needed, so they remain when it is missing.
TEST_F(VersionSourcesTest, OwnVersionResourceOfEachBuild) {
  const std::string stubName = FRESHEN_STUB_PRODUCT_NAME;
  const struct {
    const char* program;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {FRESHEN_PROBE_OWN,
       {{"ReadOwnVersionResource", "0"},
        {"ProgramName", ""},
        {"ProgramNameEscaped", ""},
        {"ProgramVersion", ""},
        {"Language", "0"},
        {"IsStubExe", "0"}}},
      {FRESHEN_PROBE_STUB,
       {{"ReadOwnVersionResource", "1"},
        {"ProgramName", stubName},
        {"ProgramNameEscaped", Doubled(stubName, '&')},
        {"ProgramVersion", FRESHEN_STUB_PRODUCT_VERSION},
        {"Language", std::to_string(FRESHEN_STUB_LANGUAGE)},
        {"IsStubExe", "1"}}},
      // Two translations join to a name that is not the client's own, so it is a stub build.
      {FRESHEN_PROBE_TWO,
       {{"ReadOwnVersionResource", "1"},
        {"ProgramName", "Tessik Freshen / Tessik Freshen"},
        {"ProgramNameEscaped", "Tessik Freshen / Tessik Freshen"},
        {"ProgramVersion", "14.1.234 / "},
        {"Language", "1031"},
        {"IsStubExe", "1"}}},
      // Without "Comments" the stub keeps its name and version but fails.
      {FRESHEN_PROBE_NO_COMMENTS,
       {{"ReadOwnVersionResource", "0"},
        {"ProgramName", "Tool & Co"},
        {"ProgramNameEscaped", "Tool && Co"},
        {"ProgramVersion", "3.2.1"},
        {"Language", "0"},
        {"IsStubExe", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // Not const, because operator[] inserts an empty text for a name the program did not print.
    auto values = RunProbe(c.program, mTemp.Path());
    for (const auto& [name, value] : c.expected) EXPECT_EQ(values[name], value) << name;
    EXPECT_EQ(values["GetModulDirectory"], "1");
    EXPECT_EQ(values["Directory"], fs::path(c.program).parent_path().string() + "/");
    EXPECT_EQ(values["GetOwnFileName"], "1");
    EXPECT_EQ(values["FileName"], fs::path(c.program).filename().string());
  }
}

// The bare file name is looked up beside the running program, never in the working folder.
TEST_F(VersionSourcesTest, OwnFileIsFoundBesideTheProgram) {
  const std::string programFolder = mTemp.Path() + "/Mein Ordner ä";
  const std::string workingFolder = mTemp.Path() + "/work";
  fs::create_directories(programFolder);
  fs::create_directories(workingFolder);
  // Both folders get a file of the same name with different contents. Looking in the working
  // folder would find the build with the client's own name and report 0. The blank and the umlaut
  // check that the path is passed on unchanged.
  fs::copy_file(FRESHEN_PROBE_STUB, programFolder + "/probe copy");
  fs::copy_file(FRESHEN_PROBE_OWN, workingFolder + "/probe copy");

  auto values = RunProbe(programFolder + "/probe copy", workingFolder);
  EXPECT_EQ(values["ReadOwnVersionResource"], "1");
  EXPECT_EQ(values["ProgramName"], FRESHEN_STUB_PRODUCT_NAME);
  EXPECT_EQ(values["IsStubExe"], "1");
  EXPECT_EQ(values["Directory"], programFolder + "/");
  EXPECT_EQ(values["FileName"], "probe copy");
}

// The values of the translations are joined with " / ", and one that lacks the string adds an
// empty part. The query succeeds if at least one translation has the string.
TEST_F(VersionSourcesTest, QueryJoinsTheTranslations) {
  const struct {
    const char* file;
    std::u16string name;
    bool found;
    std::u16string text;
  } cases[] = {
      {FRESHEN_PROBE_OWN, u"ProductName", true, u"Tessik Freshen"},
      {FRESHEN_PROBE_OWN, u"ProductVersion", true, u"5.0.78"},
      {FRESHEN_PROBE_STUB, u"ProductName", true, FromUtf8(FRESHEN_STUB_PRODUCT_NAME)},
      {FRESHEN_PROBE_STUB, u"ProductVersion", true, FromUtf8(FRESHEN_STUB_PRODUCT_VERSION)},
      {FRESHEN_PROBE_STUB, u"Comments", true, FromUtf8(std::to_string(FRESHEN_STUB_LANGUAGE))},
      {FRESHEN_PROBE_STUB, u"SpecialBuild", false, u""},
      {FRESHEN_PROBE_TWO, u"ProductName", true, u"Tessik Freshen / Tessik Freshen"},
      {FRESHEN_PROBE_TWO, u"Comments", true, u"1031 / 1033"},
      {FRESHEN_PROBE_TWO, u"ProductVersion", true, u"14.1.234 / "},  // the second lacks it
      {FRESHEN_PROBE_TWO, u"SpecialBuild", true, u" / zwei"},        // the first lacks it
      {FRESHEN_PROBE_TWO, u"LegalCopyright", false, u""},            // neither has it
      {FRESHEN_WORKER_FILE, u"ProductVersion", true, u"5.0.81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + ToUtf8(c.name));
    // When the string is not found, the stale text must be cleared.
    std::u16string text = u"stale";
    EXPECT_EQ(QueryVersionString(FromUtf8(c.file), c.name, text), c.found);
    EXPECT_EQ(text, c.text);
  }
}

// Where the fixture's section and its header lie in the file (a 64-bit little-endian ELF file).
struct SectionPlace {
  // Stays 0 if the section isn't found, since offset 0 belongs to the file header.
  std::uint64_t headerAt = 0;   // file offset of the section's header
  std::uint64_t contentAt = 0;  // file offset of its contents
  std::uint64_t namesSize = 0;  // size of the section names
};

// Walks the section headers and compares their names, which lie in the section that e_shstrndx
// points to. It expects an intact file and uses the offsets as they stand, so it is applied before
// any damage is done.
SectionPlace FindVersionSection(const std::string& bytes) {
  SectionPlace place;
  Elf64_Ehdr header;
  // Copied rather than cast, since the bytes of a string need not be aligned for the ELF
  // structures.
  std::memcpy(&header, bytes.data(), sizeof header);
  Elf64_Shdr names;
  std::memcpy(&names, bytes.data() + header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr), sizeof names);
  place.namesSize = names.sh_size;
  for (std::uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    const std::uint64_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
    std::memcpy(&section, bytes.data() + at, sizeof section);
    if (std::strcmp(bytes.data() + names.sh_offset + section.sh_name, ".freshen_version") == 0) {
      place.headerAt = at;
      place.contentAt = section.sh_offset;
    }
  }
  return place;
}

// Overwrites bytes in place without changing the length. Callers name T explicitly, because it
// decides how many bytes are written; they are in the byte order of the host, which has to match
// the little-endian file.
template <typename T>
void Put(std::string& bytes, std::uint64_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST_F(VersionSourcesTest, DamagedAndForeignFilesGiveNothing) {
  const std::string original = test::ReadFile(FRESHEN_PROBE_STUB);
  const SectionPlace place = FindVersionSection(original);
  ASSERT_NE(place.headerAt, 0u);
  using Damage = std::function<void(std::string&)>;
  // Turns the offset of a field within Elf64_Shdr into its place in the file.
  const auto shdr = [&](std::size_t field) { return place.headerAt + field; };
  // This is 12 bytes into the contents. The translation count is at 4 and the string count at 10,
  // the last two bytes of the translation head; the first string starts with its name length at 12
  // and its value length at 14.
  const std::uint64_t firstString = place.contentAt + 4 + 2 + 6;  // after magic, count, translation head
  // Each case breaks one thing that a reader has to check before using it. Values near 2^64 matter
  // because adding a size to them wraps round to a small number, so a plain comparison of the sum
  // with the file size would accept them. The cut at 9 bytes into the contents ends inside the
  // translation head.
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"truncated to the identification", [](std::string& b) { b.resize(EI_NIDENT); }},
      {"truncated inside the file header", [](std::string& b) { b.resize(40); }},
      {"truncated inside the table", [&](std::string& b) { b.resize(place.contentAt + 9); }},
      {"section headers cut short", [](std::string& b) { b.pop_back(); }},
      {"table magic", [&](std::string& b) { b[place.contentAt] = 'X'; }},
      {"translation count", [&](std::string& b) { Put<std::uint16_t>(b, place.contentAt + 4, 0xFFFF); }},
      {"string count", [&](std::string& b) { Put<std::uint16_t>(b, place.contentAt + 10, 0xFFFF); }},
      {"name length", [&](std::string& b) { Put<std::uint16_t>(b, firstString, 0xFFFF); }},
      {"value length", [&](std::string& b) { Put<std::uint16_t>(b, firstString + 2, 0xFFFF); }},
      {"section size beyond the file",
       [&](std::string& b) { Put<std::uint64_t>(b, shdr(offsetof(Elf64_Shdr, sh_size)), b.size()); }},
      {"section size near 2^64",
       [&](std::string& b) { Put<std::uint64_t>(b, shdr(offsetof(Elf64_Shdr, sh_size)), ~0ull); }},
      {"section offset beyond the file",
       [&](std::string& b) { Put<std::uint64_t>(b, shdr(offsetof(Elf64_Shdr, sh_offset)), b.size()); }},
      {"section offset near 2^64",
       [&](std::string& b) { Put<std::uint64_t>(b, shdr(offsetof(Elf64_Shdr, sh_offset)), ~0ull - 8); }},
      {"section without contents",
       [&](std::string& b) { Put<std::uint32_t>(b, shdr(offsetof(Elf64_Shdr, sh_type)), SHT_NOBITS); }},
      {"section name past the names",
       [&](std::string& b) {
         // Leaves three bytes of the names, too few for the section's name, so the comparison has
         // to stop at their end.
         Put<std::uint32_t>(b, shdr(offsetof(Elf64_Shdr, sh_name)), std::uint32_t(place.namesSize - 3));
       }},
      {"section table beyond the file",
       [](std::string& b) { Put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), b.size() + 64); }},
      {"section table near 2^64",
       [](std::string& b) { Put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), ~0ull - 100); }},
      {"section count", [](std::string& b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 0xFFFE); }},
      {"names index",
       [](std::string& b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shstrndx), 0xFFFE); }},
      {"section header size",
       [](std::string& b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shentsize), 0); }},
      {"big-endian", [](std::string& b) { b[EI_DATA] = ELFDATA2MSB; }},
      {"unknown class", [](std::string& b) { b[EI_CLASS] = 7; }},
  };
  const std::string copy = mTemp.Path() + "/copy";
  std::u16string text;
  test::WriteFile(copy, original);
  // Without this check the cases below could fail for a reason other than their damage.
  ASSERT_TRUE(QueryVersionString(FromUtf8(copy), u"ProductName", text));  // the undamaged copy reads
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the undamaged bytes each time, so that damages don't add up.
    std::string bytes = original;
    c.damage(bytes);
    test::WriteFile(copy, bytes);
    text = u"stale";
    EXPECT_FALSE(QueryVersionString(FromUtf8(copy), u"ProductName", text));
    EXPECT_EQ(text, u"");
  }

  test::WriteFile(mTemp.Path() + "/empty", "");
  test::WriteFile(mTemp.Path() + "/text", "ProductName=Sample Tool\n");
  // Besides a missing, an empty and a text file, this tries a folder and the running test program,
  // a real executable without product strings.
  const std::string foreign[] = {mTemp.Path() + "/missing", mTemp.Path() + "/empty", mTemp.Path() + "/text",
                                 mTemp.Path(), ToUtf8(platform::OwnExecutablePath())};
  for (const std::string& path : foreign) {
    SCOPED_TRACE(path);
    text = u"stale";
    EXPECT_FALSE(QueryVersionString(FromUtf8(path), u"ProductName", text));
    EXPECT_EQ(text, u"");
  }
}

TEST_F(VersionSourcesTest, VersionInfoFile) {
  // The lines are name, version, language and GUID, and each is stored as soon as it is read, so a
  // short file fails but leaves the fields it reached. Success needs a fourth line, which may be
  // empty or lack its line end: "1031\n\n" is enough, "1031\n" is not. The language is the number
  // at the start of its line, or 0 if there is none.
  const struct {
    const char* what;
    // Bytes that are not ASCII are read as Latin-1. The literal for that case is split because the
    // e after \xDF would otherwise be taken as another hexadecimal digit.
    std::optional<std::string> content;  // nullopt: no file
    bool ok;
    std::u16string name, escaped, version;
    std::int32_t language;
    std::u16string guid;
  } cases[] = {
      {"four lines", "Prod\n2.0\n1031\n{GUID}\n", true, u"Prod", u"Prod", u"2.0", 1031, u"{GUID}"},
      {"empty fourth line", "Prod\n2.0\n1031\n\n", true, u"Prod", u"Prod", u"2.0", 1031, u""},
      {"three lines", "Prod\n2.0\n1031\n", false, u"Prod", u"Prod", u"2.0", 1031, u"{previous}"},
      {"third line unterminated", "Prod\n2.0\n1031", false, u"Prod", u"Prod", u"2.0", 1031, u"{previous}"},
      {"fourth line unterminated", "Prod\n2.0\n1031\nG", true, u"Prod", u"Prod", u"2.0", 1031, u"G"},
      {"CR LF", "Prod\r\n2.0\r\n1031\r\n{GUID}\r\n", true, u"Prod", u"Prod", u"2.0", 1031, u"{GUID}"},
      {"language then letters", "Prod\n2.0\n1031abc\nG\n", true, u"Prod", u"Prod", u"2.0", 1031, u"G"},
      {"letters only", "Prod\n2.0\nabc\nG\n", true, u"Prod", u"Prod", u"2.0", 0, u"G"},
      {"Latin-1",
       "Gr\xF6\xDF"
       "e & Co\n2.0\n1031\nG\n",
       true, u"Größe & Co", u"Größe && Co", u"2.0", 1031, u"G"},
      {"further lines ignored", "Prod\n2.0\n1041\nG\nmore\n", true, u"Prod", u"Prod", u"2.0", 1041, u"G"},
      {"one line", "Prod\n", false, u"Prod", u"Prod", u"before", 7, u"{previous}"},
      {"empty file", "", false, u"before", u"before&&", u"before", 7, u"{previous}"},
      {"no file", std::nullopt, false, u"before", u"before&&", u"before", 7, u"{previous}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so the case without a file can't find the one written before it.
    const TempDir folder;
    if (c.content) test::WriteFile(folder.Path() + "/VersionInfo.txt", *c.content);
    ProgramInfo info;
    // These values differ from what the files contain, which shows whether a field was overwritten
    // or left alone.
    info.ProgramName = u"before";
    info.ProgramNameEscaped = u"before&&";
    info.ProgramVersion = u"before";
    info.Language = 7;
    info.ProductGuid = u"{previous}";
    info.InstalledLocation = FromUtf8(folder.Path() + "/");
    EXPECT_EQ(ReadVersionInfoFile(info), c.ok);
    EXPECT_EQ(info.ProgramName, c.name);
    EXPECT_EQ(info.ProgramNameEscaped, c.escaped);
    EXPECT_EQ(info.ProgramVersion, c.version);
    EXPECT_EQ(info.Language, c.language);
    EXPECT_EQ(info.ProductGuid, c.guid);
  }
}

// The record has no InstalledLocation, and a file name without a folder would be looked up in the
// working folder. A valid file is placed there to show that it isn't picked up.
TEST_F(VersionSourcesTest, VersionInfoFileNeedsAnInstallationFolder) {
  test::WriteFile(mTemp.Path() + "/VersionInfo.txt", "Prod\n2.0\n1031\nG\n");
  const fs::path before = fs::current_path();
  fs::current_path(mTemp.Path());
  ProgramInfo info;
  const bool ok = ReadVersionInfoFile(info);
  // The working folder belongs to the whole process, so it is put back before the checks.
  fs::current_path(before);
  EXPECT_FALSE(ok);
  EXPECT_EQ(info.ProgramName, u"");
}

TEST_F(VersionSourcesTest, WorkerVersionFromTheCacheFolder) {
  // Points the cache at the temporary folder and has to be in place before the folder is asked
  // for.
  const ScopedEnv cache("XDG_CACHE_HOME", mTemp.Path());
  ProgramInfo info;
  info.ProgramName = u"Sample Tool";
  info.ProgramVersion = u"14.1.234";
  std::u16string version;
  EXPECT_FALSE(GetWorkerVersion(info, version));
  EXPECT_EQ(version, u"");

  std::u16string folder;
  ASSERT_TRUE(GetCacheFolder(info, folder, true));
  const std::string worker = ToUtf8(folder) + "TessikFreshenWorker.exe";
  // Makes sure the path begins with the temporary folder before a file is written or removed
  // there, so a user's real cache isn't touched.
  ASSERT_EQ(worker.rfind(mTemp.Path(), 0), 0u) << worker;
  test::WriteFile(worker, "not a program");
  // A file that exists but holds no version information counts as a failure, just like a missing
  // one.
  EXPECT_FALSE(GetWorkerVersion(info, version));
  EXPECT_EQ(version, u"");

  // The copy below would fail if the target still existed, since copy_file doesn't overwrite by
  // default.
  fs::remove(worker);
  fs::copy_file(FRESHEN_WORKER_FILE, worker);
  EXPECT_TRUE(GetWorkerVersion(info, version));
  EXPECT_EQ(version, u"5.0.81");
}

}  // namespace
}  // namespace freshen
