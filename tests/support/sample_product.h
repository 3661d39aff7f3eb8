// The product most tests serve: "Sample Tool" 14.1.234, English, installed in /opt/sample/ (in
// C:\Program Files\Sample\ where the path separator is a backslash).
#pragma once

#include "info/program_info.h"

namespace freshen::test {

ProgramInfo SampleProduct();

// Makes the sample product the process's product record; false when it could not be adopted.
bool AdoptSampleProduct();

}  // namespace freshen::test
