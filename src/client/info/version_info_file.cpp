#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "info/program_name.h"
#include "info/version_sources.h"
#include "text/convert.h"
#include "text/decimal.h"

namespace freshen {

namespace {

// The next line without its LF or CR LF, as ISO 8859-1 text. A line is present while the file
// still holds a character or a line end, so an empty line is present and the end of the file is not.
bool ReadLine(std::ifstream& in, std::u16string& line) {
  std::string bytes;
  if (!std::getline(in, bytes)) return false;
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  line = FromLatin1(bytes);
  return true;
}

}  // namespace

bool ReadVersionInfoFile(ProgramInfo& info) {
  if (info.InstalledLocation.empty()) return false;
  // A file that cannot be opened reads as an empty one; so does a name the system cannot spell
  // (the path conversion throws on an unpaired surrogate).
  std::ifstream in;
  try {
    in.open(std::filesystem::path(info.InstalledLocation + u"VersionInfo.txt"), std::ios::binary);
  } catch (const std::exception&) {
  }

  if (!ReadLine(in, info.ProgramName)) return false;
  ComputeEscapedName(info);
  if (!ReadLine(in, info.ProgramVersion)) return false;
  std::u16string language;
  if (!ReadLine(in, language)) return false;
  info.Language = ParseDecimal(language);
  return ReadLine(in, info.ProductGuid);
}

}  // namespace freshen
