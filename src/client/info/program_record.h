// The process-wide record of the product a run serves. Read everywhere through GetProgramInfo;
// start-up hands the command line's record to AdoptProgramInfo first.
#pragma once

#include <mutex>

#include "info/program_info.h"

namespace freshen {

// Guards the creation, resolution and replacement of the record; re-entrant; waits are bounded.
std::recursive_timed_mutex& ProgramInfoLock();

// The record, resolved from the product's sources on first use. When the lock cannot be had in 30
// seconds before any record exists, an empty record that stays empty is returned.
const ProgramInfo& GetProgramInfo();

// Completes the command line's record where it lacks facts and makes it the process-wide record:
// 1 on success; 0 (and no record) when nothing identifies the product or the lock times out.
int AdoptProgramInfo(const ProgramInfo& commandLine);

// Drops the process-wide record, so that the next GetProgramInfo resolves it anew.
void DiscardProgramInfo();

}  // namespace freshen
