// The update worker's command line: the client's own flag words, then the product's options.
#pragma once

#include <string>

namespace freshen {

class CmdLineInfo;

// Every piece ends with a blank; values come from the resolved product record and the run's options.
std::u16string BuildWorkerCommandLine(const CmdLineInfo& cmdLineInfo);

}  // namespace freshen
