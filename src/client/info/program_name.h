// The derived name fields of a product record: the escaped name and the display title.
#pragma once

#include "info/program_info.h"

namespace freshen {

// ProgramNameEscaped becomes ProgramName with every "&" doubled.
void ComputeEscapedName(ProgramInfo& info);

// ProgramTitle becomes ProgramName, followed by " Edition" when the name holds one of the build's
// edition words (case-sensitive substring).
void ComputeProgramTitle(ProgramInfo& info);

}  // namespace freshen
