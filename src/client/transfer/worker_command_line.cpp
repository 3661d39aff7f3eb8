/*
 * Builds the argument text for starting the worker. BuildWorkerCommandLine begins with the run's
 * ready-made flag text and appends an option only where the product record or the run has a value
 * for it, so an unset one is left out rather than passed empty or as 0. Its small lambdas end each
 * piece with a blank, which lets the pieces follow one another without further separators.
 * WorkerStubCommandLine works from its parameters alone and does not read the record.
 */
#include "transfer/worker_command_line.h"

#include "info/command_line.h"
#include "info/program_record.h"
#include "platform/file_system.h"
#include "text/command_line_text.h"
#include "text/format.h"
#include "text/trailing_separator.h"

namespace freshen {

std::u16string BuildWorkerCommandLine(const CmdLineInfo& cmdLineInfo) {
  const ProgramInfo& info = GetProgramInfo();
  std::u16string line = cmdLineInfo.mFlagText;
  auto flag = [&](std::u16string_view name) { line += Format(u"-%s ", name); };
  // Values come from outside: they are quoted and escaped so that each arrives as one argument,
  // unchanged, and can never add options of its own.
  auto plain = [&](std::u16string_view name, std::u16string_view value) {
    line += Format(u"-%s %s ", name, JoinCommandLine({std::u16string(value)}));
  };
  auto quoted = [&](std::u16string_view name, std::u16string_view value) {
    line += Format(u"-%s %s ", name, QuoteArgument(value));
  };

  if (info.IsStubExe != 0) flag(u"IsStubExe");
  if (!info.ProgramName.empty()) quoted(u"ProgramName", info.ProgramName);
  if (!info.ProgramVersion.empty()) plain(u"ProgramVersion", info.ProgramVersion);
  if (!info.InstallDate.empty()) plain(u"InstallDate", info.InstallDate);
  if (!info.InstalledLocation.empty()) {
    // The location arrives with exactly one trailing separator (quoting doubles a trailing backslash).
    quoted(u"InstalledLocation", WithOneTrailingSeparator(info.InstalledLocation, platform::kPathSeparator));
  }
  if (!info.FileList.empty()) {
    std::u16string files;
    // Each name is followed by a semicolon, the last one too: a.dll and b.dll travel as the single
    // argument a.dll;b.dll; in list order.
    for (const std::u16string& file : info.FileList) files += file + u";";
    quoted(u"FileList", files);
  }
  if (info.Language != 0) line += Format(u"-%s %d ", u"Language", info.Language);
  if (cmdLineInfo.mUpdateIntervalInHours != 0)
    line += Format(u"-%s %d ", u"UpdateIntervalInHours", cmdLineInfo.mUpdateIntervalInHours);
  const VersionTriple& force = cmdLineInfo.mForceVersion;
  // A forced version is passed only when all three parts are there; one empty part drops the
  // option.
  if (!force.Major.empty() && !force.Minor.empty() && !force.Build.empty())
    plain(u"ForceVersion", Format(u"%s.%s.%s", force.Major, force.Minor, force.Build));
  if (!cmdLineInfo.mWindowRec.empty()) quoted(u"WindowRec", cmdLineInfo.mWindowRec);
  if (cmdLineInfo.mIsUpdateFromVersionV1) flag(u"UpdateFromVersionV1");
  return line;
}

std::u16string WorkerStubCommandLine(std::u16string_view programName, std::int32_t language,
                                     std::int32_t majorUpgradeVersion) {
  // Only the name can hold blanks or quotes, the other two values are numbers: major 7 gives
  // -ProgramVersion "7.0.0".
  return Format(u"-IsStubExe -ProgramName %s -Language %d -ProgramVersion \"%d.0.0\" -ForceUpdate",
                QuoteArgument(programName), language, majorUpgradeVersion);
}

}  // namespace freshen
