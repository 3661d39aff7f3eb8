/*
 * Describes the start of an already opened program to the platform layer and logs the attempt and
 * its outcome. The elevated and the direct start differ here only in one flag and in the log text.
 */
#include "transfer/process_launch.h"

#include "log/log.h"
#include "platform/process_start.h"
#include "text/format.h"
#include "transfer/paths.h"

namespace freshen {

std::uint32_t StartProcess(bool wait, std::int32_t& exitCode, bool useShell, const std::u16string& commandLine,
                           const platform::ProgramFile& program) {
  exitCode = 0;
  const std::u16string& filePath = program.Path();
  platform::ProcessStart start;
  start.file = filePath;
  start.commandLine = commandLine;
  start.elevated = useShell;
  start.wait = wait;
  start.program = &program;
  if (useShell) {
    LogInfo(u"Try start application %s per UseShellExecute with commandline: %s", filePath, commandLine);
  } else {
    // Built for the log line only; the start itself gets the file and the command line as separate
    // fields.
    const std::u16string fullLine =
        filePath.empty() ? commandLine : Format(u"\"%s\" %s", filePath, commandLine);
    LogInfo(u"Try start application %s per CreateProcess with commandline: %s", filePath, fullLine);
  }
  // The code goes into a local first, so exitCode stays 0 when the start fails.
  std::int32_t code = 0;
  const std::uint32_t result = platform::StartProgram(start, code);
  if (result != 0) {
    LogError(u"StartProcess for %s failed because: \"%s\"", filePath, FormatSystemError());
    return result;
  }
  LogInfo(useShell ? u"ShellExecuteEx successful" : u"CreateProcess successful");
  exitCode = code;
  return 0;
}

}  // namespace freshen
