#include "info/program_name.h"
#include "info/version_sources.h"
#include "text/decimal.h"

namespace freshen {

bool ReadOwnVersionResource(ProgramInfo& info) {
  // The bare name: the version strings reader looks for it beside the running program.
  std::u16string fileName;
  if (!GetOwnFileName(fileName)) return false;
  if (!QueryVersionString(fileName, u"ProductName", info.ProgramName)) return false;
  if (info.ProgramName == u"Tessik Freshen") {
    info.ProgramName.clear();
    info.IsStubExe = 0;
    return false;
  }
  info.IsStubExe = 1;
  ComputeEscapedName(info);
  if (!QueryVersionString(fileName, u"ProductVersion", info.ProgramVersion)) return false;
  std::u16string language;
  if (!QueryVersionString(fileName, u"Comments", language)) return false;
  info.Language = ParseDecimal(language);
  return true;
}

}  // namespace freshen
