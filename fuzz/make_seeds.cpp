// Writes the seed inputs of every fuzz target into the folder named by the first argument, one folder
// per target: valid examples of what each reader expects, taken from the test fixtures.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linux/version_section.h"
#include "support/elf_file.h"
#include "support/loopback_service.h"
#include "text/convert.h"
#include "transfer/http_wrapper.h"

using namespace freshen;
using namespace std::string_literals;

namespace {

std::filesystem::path gRoot;

// A repeated target and name truncates the earlier file, so a rerun refreshes the seeds, while
// files under other names stay.
void Seed(const std::string& target, const std::string& name, std::string_view bytes) {
  std::filesystem::create_directories(gRoot / target);
  std::ofstream out(gRoot / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Utf16Le(std::u16string_view text) {
  const std::vector<std::uint8_t> bytes = ToUtf16LeBytes(text);
  return {bytes.begin(), bytes.end()};
}

const char* const kResponses[] = {
    "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer>14.1.300"
    "</MaxUpdateableProductVersionExistingOnServer><NewProductVersion>14.1.300</NewProductVersion>"
    "<ChangesUrl>https://www.tessik.example/changes</ChangesUrl></QuickCheckResponse>",
    "<QuickCheckResponse><MajorUpgradeProductVersion>15</MajorUpgradeProductVersion>"
    "<UpgradeInfoUrl>https://www.tessik.example/15</UpgradeInfoUrl></QuickCheckResponse>",
    "<QuickCheckResponse><ErrorMessage>Ungültige Anfrage</ErrorMessage></QuickCheckResponse>",
    "<QuickCheckResponse><FreshenWorkerUrl>https://localhost/Freshen/TessikFreshenWorker.exe"
    "</FreshenWorkerUrl></QuickCheckResponse>",
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><QuickCheckResponse />",
};

void AnswerSeeds() {
  int n = 0;
  for (const char* response : kResponses) {
    const std::string answer = test::ServiceStringResult(response);
    // Both targets test the low bit of the first byte: 0 seeds the worker reading, 1 the quick
    // check.
    for (const char kind : {'\0', '\1'}) {
      const std::string name = std::to_string(n++);
      Seed("service_answer", name, kind + answer);
      Seed("response_document", name, kind + std::string(response));
    }
    // This target takes no selector byte. The inner loop has already advanced n twice, so the
    // files are named 2, 4, 6, 8 and 10.
    Seed("answer_text", std::to_string(n), answer);
  }
  // The lone byte E4 is a letter in ISO-8859-1 but not valid UTF-8, so the text is well formed
  // only under the encoding it declares.
  Seed("service_answer", "latin1", "\1<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><string>&lt;R&gt;"
                                   "&lt;ErrorMessage&gt;\xE4&lt;/ErrorMessage&gt;&lt;/R&gt;</string>");
  // Mixes multi-byte characters with controls; C2 85 is UTF-8 for U+0085, in the upper control
  // range that the target's IsControl covers.
  Seed("answer_text", "japanese", "\xE6\x9B\xB4\xE6\x96\xB0\r\n\t\x01\x7F\xC2\x85");
}

void CommandLineSeeds() {
  // The last line exercises the backslash rules: three before a quote give one backslash and a
  // literal quote, two before a closing quote give one backslash. It splits into a\"b, c\, d and
  // e, the tab separating like a blank.
  const char16_t* const lines[] = {
      u"-QuickCheck -UpdateCheckSilent -WriteCheckResultToReg -ProgramName \"Sample Tool\" -ProgramVersion "
      u"14.1.234 -InstalledLocation /opt/sample -Language 1031",
      u"sample -UpdateSilent -ForceVersion \" 14.1.300 \" -FileList \"a.exe;b.dll\" -WindowRec \"10 20\"",
      u"-IsStubExe -ProgramName \"Tool \\\"Pro\\\"\" -UpdateIntervalInHours 24 -InstallDate 20260101 "
      u"-UpdateFromVersionV1 -IgnoreVersionCheck -OnlyDownload -RestartAfterSelfUpdate -HideUpdateCheckResult",
      u"a\\\\\\\"b \"c\\\\\" d\te",
  };
  int n = 0;
  for (const char16_t* line : lines) Seed("command_line", std::to_string(n++), Utf16Le(line));
}

constexpr version_section::String kStrings[] = {{u"ProductName", u"Sample Tool"},
                                                {u"ProductVersion", u"14.1.234"},
                                                {u"Language", u"1031"}};
constexpr version_section::Translation kTranslations[] = {{0x0407, 1200, kStrings}, {0x0409, 1252, kStrings}};
// The size is a template argument, so it has to be computed at compile time, from the same
// translations that fill the table.
constexpr auto kTable = version_section::BuildTable<version_section::TableSize(kTranslations)>(kTranslations);

void VersionSeeds() {
  const std::string table(kTable.begin(), kTable.end());
  // The s suffix keeps the leading null, the selector for the text reader; as a plain C string the
  // seed would end before its first character.
  Seed("version_info", "text", "\0Sample Tool\r\n14.1.234\r\n1031\r\n{6F1C2B4A-0000-4000-8000-000000000001}\r\n"s);
  Seed("version_info", "short", "\0Sample & Co\n14.1\n"s);
  Seed("version_info", "table", '\1' + table);
  // Selector 2 sends the same table through a whole ELF file, where selector 1 hands it to
  // ParseTable directly.
  Seed("version_info", "program", '\2' + test::MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, false, table));
}

void RegSeeds() {
  // Shorter rows are padded with null pointers, which end the inner loop early; the REG_MULTI_SZ
  // row fills all ten places and ends with the array.
  const char16_t* const commands[][10] = {
      {u"add", u"HKCU\\Software\\Tessik\\Tessik Freshen", u"/v", u"Debug", u"/t", u"REG_DWORD", u"/d", u"0x10", u"/f"},
      {u"add", u"HKLM\\Software\\Tessik", u"/v", u"List", u"/t", u"REG_MULTI_SZ", u"/s", u";", u"/d", u"a;b"},
      {u"add", u"HKCU\\Software\\Tessik", u"/ve", u"/t", u"REG_BINARY", u"/d", u"00ff10"},
      {u"add", u"HKCU\\Software\\Tessik", u"/v", u"Big", u"/t", u"reg_qword", u"/d", u"18446744073709551615"},
      {u"query", u"HKEY_CURRENT_USER\\Software\\Tessik", u"/s"},
      {u"query", u"HKCU\\Software\\Tessik", u"/v", u"UpdateResultString"},
      {u"delete", u"HKCU\\Software\\Tessik\\Sample Tool", u"/va", u"/f"},
      {u"/?"},
  };
  int n = 0;
  for (const auto& command : commands) {
    std::u16string units;
    for (const char16_t* arg : command) {
      if (!arg) break;
      // Nulls stand only between arguments, since the target would read a trailing one as a
      // further, empty argument.
      if (!units.empty()) units += u'\0';
      units += arg;
    }
    Seed("reg_tool", std::to_string(n++), Utf16Le(units));
  }
}

void ServiceSeeds(const std::filesystem::path& data, const std::filesystem::path& serviceReadme) {
  const auto form = [](const char* name, const std::string& document) {
    // The equals sign stays outside the encoding. The value is encoded twice, so a percent sign
    // becomes %25 and then %2525.
    return name + ToLatin1(u"=" + UrlEncode(UrlEncode(FromLatin1(document))));
  };
  Seed("service_input", "quick_check", '\0' + form("QuickCheckXML", ReadFile(data / "quick_check_request.xml")));
  Seed("service_input", "worker", '\0' + form("QuickCheckXML", ReadFile(data / "worker_request.xml")));
  Seed("service_input", "status", '\1' + form("UpdateStatusXML", ReadFile(data / "update_status.xml")));
  // The example catalogue of the service's manual.
  const std::string readme = ReadFile(serviceReadme);
  // The opening fence is 7 characters long, so the catalogue begins at start + 7. When it is
  // missing, npos + 7 wraps to 6; the second search still runs, and the check below then skips the
  // seed.
  const std::size_t start = readme.find("```ini\n"), end = readme.find("```", start + 7);
  if (start != std::string::npos && end != std::string::npos)
    Seed("service_input", "catalogue", '\2' + readme.substr(start + 7, end - start - 7));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT-FOLDER TEST-DATA-FOLDER SERVICE-README\n");
    return 2;
  }
  // Has to come before the seeding calls, because Seed builds its paths from it.
  gRoot = argv[1];
  AnswerSeeds();
  CommandLineSeeds();
  VersionSeeds();
  RegSeeds();
  ServiceSeeds(argv[2], argv[3]);
  return 0;
}
