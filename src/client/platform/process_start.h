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

// Starts the file with the arguments split from commandLine by the Windows rules (SplitCommandLine),
// never through a shell. Elevated, the elevation helper runs the installed worker launcher, which
// copies the file where only the administrator can write, checks the copy's signature and runs the
// copy; this returns once the helper has ended, whether the program was waited for or not. Returns 0
// or a system error code (1223 when the user declined the elevation) and then also sets the thread's
// last system error; exitCode is the program's exit code when waited for, else 0.
std::uint32_t StartProgram(const ProcessStart& start, std::int32_t& exitCode);

// True when a start that needs administrator rights must go through the elevation helper here.
bool StartNeedsElevation();

}  // namespace freshen::platform
