// The product's facts from the installer's product list, through the installer's functions and
// through the management service's product query. Matched by installation folder, else by name.
#pragma once

namespace freshen {

struct ProgramInfo;

// 1 when the record was filled from a matching installer product. Fields set before a later
// property fails stay set.
int ReadFromMsiDB(ProgramInfo& info);
int ReadFromWin32_Products(ProgramInfo& info);

}  // namespace freshen
