// The framework's command-line class: it receives the process's tokens one at a time.
#pragma once

#include <string>
#include <vector>

namespace freshen {

class CCommandLineInfo {
 public:
  virtual ~CCommandLineInfo() = default;
  // One token, with one leading option prefix already removed (then `flag` is true).
  virtual void ParseParam(const char16_t* param, bool flag, bool last) = 0;
};

// Feeds the tokens in order, removing one leading option prefix from each (platform::IsOptionPrefix).
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::u16string>& tokens);

// Feeds the process's own tokens after the first one (the program file).
void ParseCommandLine(CCommandLineInfo& info);

}  // namespace freshen
