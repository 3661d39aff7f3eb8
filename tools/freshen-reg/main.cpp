// freshen-reg: adds, queries and deletes keys and values of the settings store, with the syntax of
// the Windows "reg" tool. Arguments and output are UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "reg_arguments.h"
#include "reg_command.h"
#include "text/convert.h"
#include "text/format.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  std::u16string output, error;
  for (int i = 1; i < argc && error.empty(); ++i) {
    args.push_back(freshen::FromUtf8(argv[i]));
    // A byte that is no UTF-8 would reach the store as U+FFFD: another name or other data than given.
    if (freshen::ToUtf8(args.back()) != argv[i])
      error = freshen::Format(u"ERROR: Invalid syntax: argument %d is not UTF-8 text.", i);
  }
  freshen::reg::RegCommand command;
  int exitCode = 1;
  if (error.empty() && freshen::reg::ParseRegArguments(args, command, error)) {
    exitCode = freshen::reg::RunRegCommand(command, output, error);
  } else {
    error += u"\nType \"freshen-reg /?\" for usage.";
  }
  const std::string out = freshen::ToUtf8(output);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!error.empty()) std::fprintf(stderr, "%s\n", freshen::ToUtf8(error).c_str());
  return exitCode;
}
