// Starting a program file, directly or with administrator rights, and waiting for its end. Blocking
// (without a time limit while it waits); callable from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/program_file.h"

namespace freshen::platform {

struct ProcessStart {
  std::u16string file;         // the program; empty: the command line's first argument names it
  std::u16string commandLine;  // the arguments only, quoted by the Windows rules
  bool elevated = false;       // through the elevation helper
  bool wait = false;           // wait for the program's end and read its exit code
  // Without elevation: the opened file that runs (file names it); null: the file at `file` runs.
  const ProgramFile* program = nullptr;
};

// Starts the file with the arguments split from commandLine by the Windows rules, never through a shell;
// elevated, through the helper and the installed launcher (which checks and runs its own copy), returning
// once the helper has ended. 0, or a system error (1223: elevation declined) also set as the thread's
// last error; exitCode is the program's when waited for, else 0.
[[nodiscard]] std::uint32_t StartProgram(const ProcessStart& start, std::int32_t& exitCode);

// True when a start that needs administrator rights must go through the elevation helper here.
bool StartNeedsElevation();

}  // namespace freshen::platform
