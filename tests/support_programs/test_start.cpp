// Starts a program the way the client's worker step does and ends at once afterwards, as the client
// does once its worker has started: freshen-test-start elevated|plain wait|nowait FILE [ARGUMENTS...].
// Prints "result <system error> exit <exit code>" before it ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process_start.h"
#include "text/command_line_text.h"
#include "text/convert.h"

int main(int argc, char** argv) {
  using namespace freshen;
  if (argc < 4) {
    std::fprintf(stderr, "usage: freshen-test-start elevated|plain wait|nowait FILE [ARGUMENTS...]\n");
    return 2;
  }
  std::vector<std::u16string> arguments;
  for (int i = 4; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));
  platform::ProcessStart start;
  start.file = FromUtf8(argv[3]);
  start.commandLine = JoinCommandLine(arguments);
  start.elevated = std::strcmp(argv[1], "elevated") == 0;
  start.wait = std::strcmp(argv[2], "wait") == 0;
  std::int32_t exitCode = 0;
  const std::uint32_t result = platform::StartProgram(start, exitCode);
  std::printf("result %u exit %d\n", result, exitCode);
  std::fflush(stdout);
  std::_Exit(0);
}
