// The update worker's command line: the client's own flag words, then the product's options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace freshen {

class CmdLineInfo;

// Every piece ends with a blank; values come from the resolved product record and the run's options.
std::u16string BuildWorkerCommandLine(const CmdLineInfo& cmdLineInfo);

// The fixed line of the worker stub start: the product, its language and the upgrade's major.0.0.
std::u16string WorkerStubCommandLine(std::u16string_view programName, std::int32_t language,
                                     std::int32_t majorUpgradeVersion);

}  // namespace freshen
