// The product most tests serve: "Sample Tool" 14.1.234 in /opt/sample/, English.
#pragma once

#include "info/program_info.h"

namespace freshen::test {

ProgramInfo SampleProduct();

// Makes the sample product the process's product record; false when it could not be adopted.
bool AdoptSampleProduct();

}  // namespace freshen::test
