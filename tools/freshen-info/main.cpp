// Prints the product record as the client resolves it from this command line and the product's
// sources, and the machine facts it reports to the update service, one "Name: value" per line.
#include <cstdio>
#include <string>

#include "info/command_line.h"
#include "info/machine_facts.h"
#include "info/program_record.h"
#include "info/version_sources.h"
#include "text/convert.h"
#include "text/format.h"
#include "transfer/worker_file.h"

namespace {

void Print(const char* name, const std::u16string& value) {
  std::printf("%s: %s\n", name, freshen::ToUtf8(value).c_str());
}

}  // namespace

int main() {
  using namespace freshen;
  CmdLineInfo commandLine;
  ParseCommandLine(commandLine);
  ProgramInfo record = commandLine.mProgramInfo;
  record.ProgramTitle.clear();
  AdoptProgramInfo(record);
  const ProgramInfo& info = GetProgramInfo();

  Print("ProgramName", info.ProgramName);
  Print("ProgramTitle", info.ProgramTitle);
  Print("ProgramVersion", info.ProgramVersion);
  Print("InstallDate", info.InstallDate);
  Print("InstalledLocation", info.InstalledLocation);
  Print("ProductGuid", info.ProductGuid);
  Print("Language", Format(u"%d", info.Language));
  Print("IsStubExe", Format(u"%d", info.IsStubExe));
  for (const std::u16string& file : info.FileList) Print("File", file);

  std::u16string workerVersion;
  GetWorkerVersion(info, workerVersion);
  Print("WorkerVersion", workerVersion);

  OsVersionInfo os;
  GetOsVersionInfo(os);
  Print("OsVersion", OsVersionText(os));
  Print("OsProductType", OsProductTypeText(os.productType));
  Print("OsLanguage", OsLanguageText());
  Print("Architecture", OsArchitectureText());
  std::u16string mac;
  Print("MacAddress", GetMacAddress(mac) ? mac : u"");
  return 0;
}
