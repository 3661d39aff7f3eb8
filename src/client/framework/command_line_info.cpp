/*
 * Turns ready-made tokens into ParseParam calls in their original order, marking the final one.
 */
#include "framework/command_line_info.h"

#include "platform/process_command_line.h"

namespace freshen {

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::u16string>& tokens) {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::u16string& token = tokens[i];
    const bool flag = !token.empty() && platform::IsOptionPrefix(token[0]);
    // A token that is just the prefix still arrives, as empty text with flag true.
    const std::u16string param = flag ? token.substr(1) : token;
    info.ParseParam(param.c_str(), flag, i + 1 == tokens.size());
  }
}

void ParseCommandLine(CCommandLineInfo& info) {
  std::vector<std::u16string> args = platform::ProcessArguments();
  // An empty list has no program name to drop.
  if (!args.empty()) args.erase(args.begin());
  ParseCommandLine(info, args);
}

}  // namespace freshen
