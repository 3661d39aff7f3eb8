/*
 * Turns the argument list into a RegCommand, or into a message for the user. ParseRegArguments
 * first lets AsksForHelp look over the whole line, so that a help switch wins over any syntax
 * error; only then does it take the operation, the key and the switches in that order. SwitchesOf
 * is the one table of what each operation accepts, and both passes read it, so they agree on which
 * words are values. Nothing here touches the store, and type names, separators and data are passed
 * on unchecked.
 */
#include "reg_arguments.h"

#include <algorithm>
#include <string_view>

#include "text/ascii_case.h"
#include "text/trailing_separator.h"

namespace freshen::reg {

// Being const, the array would be local to this file if the included header did not declare it
// extern.
const char16_t kRegUsage[] =
    u"Usage:\n"
    u"  freshen-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    u"  freshen-reg query KEY [/v NAME | /ve] [/s]\n"
    u"  freshen-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    u"  freshen-reg /?      (also -?, /h, -h, --help: this text)\n"
    u"\n"
    u"KEY    HKCU\\path, HKEY_CURRENT_USER\\path, HKLM\\path or HKEY_LOCAL_MACHINE\\path\n"
    u"TYPE   REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY\n"
    u"Switches may also be written with \"-\". Nothing is ever asked; /f is accepted.\n"
    u"Exit code 0 on success, 1 on any error. See freshen-reg(1).\n";

namespace {

// Names are kept in lower case without the leading character, because SwitchNamed lowers the
// argument before it compares.
struct SwitchRule {
  std::u16string_view name;
  bool takesArgument;
};

// A lone "/" or "-" is no switch and ends up as an unexpected argument.
bool IsSwitch(std::u16string_view arg) { return arg.size() > 1 && (arg[0] == u'/' || arg[0] == u'-'); }

// "/?", "-?", "/h", "-h" in any case, and "--help".
bool IsHelp(std::u16string_view arg) {
  if (arg == u"--help") return true;
  return IsSwitch(arg) && arg.size() == 2 && (arg[1] == u'?' || arg[1] == u'h' || arg[1] == u'H');
}

// The switches of each operation; /s separates for add and recurses for query.
std::vector<SwitchRule> SwitchesOf(RegOperation operation) {
  switch (operation) {
    case RegOperation::Add:
      return {{u"v", true}, {u"ve", false}, {u"t", true}, {u"s", true}, {u"d", true}, {u"f", false}};
    case RegOperation::Query:
      return {{u"v", true}, {u"ve", false}, {u"s", false}};
    case RegOperation::Delete:
      return {{u"v", true}, {u"ve", false}, {u"va", false}, {u"f", false}};
    case RegOperation::Help:
      break;
  }
  return {};
}

// The rule of the switch that the argument names, written with "/" or "-" in any case; none for an
// argument that is no switch of the operation.
const SwitchRule* SwitchNamed(const std::vector<SwitchRule>& switches, std::u16string_view arg) {
  if (!IsSwitch(arg)) return nullptr;
  const std::u16string name = AsciiLower(arg.substr(1));
  const auto rule = std::find_if(switches.begin(), switches.end(),
                                 [&name](const SwitchRule& s) { return s.name == name; });
  // Points into the caller's vector, which therefore has to outlive the result.
  return rule == switches.end() ? nullptr : &*rule;
}

// The operation that the word names in any case; Help for any other word.
RegOperation OperationNamed(std::u16string_view word) {
  const std::u16string name = AsciiLower(word);
  if (name == u"add") return RegOperation::Add;
  if (name == u"query") return RegOperation::Query;
  if (name == u"delete") return RegOperation::Delete;
  return RegOperation::Help;
}

// Help is asked for by a help switch where an operation, a key or a switch stands; the word after a
// switch that takes one is that switch's value, whatever it says (a value may be named "/?").
bool AsksForHelp(const std::vector<std::u16string>& args) {
  if (args.empty()) return false;
  if (IsHelp(args[0])) return true;
  // An unknown operation yields an empty table, so no word after it counts as a value.
  const std::vector<SwitchRule> switches = SwitchesOf(OperationNamed(args[0]));
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (IsHelp(args[i])) return true;
    // The key at index 1 is never looked up as a switch. In `add HKCU\A /v /?` the rule of /v
    // skips "/?", which becomes the value's name; in `query HKCU\A /s /?` the switch /s takes
    // nothing, so the usage is shown.
    const SwitchRule* rule = i >= 2 ? SwitchNamed(switches, args[i]) : nullptr;
    if (rule && rule->takesArgument) ++i;
  }
  return false;
}

bool ParseKey(std::u16string_view key, RegCommand& command) {
  // Only the first backslash splits: `HKCU\A\B\` gives the root "hkcu" and the path `A\B`. Without
  // a backslash the whole word is the root and the path is empty, which means the hive itself.
  const std::size_t slash = key.find(u'\\');
  const std::u16string root = AsciiLower(key.substr(0, slash));
  if (root == u"hkcu" || root == u"hkey_current_user") {
    command.hive = platform::Hive::CurrentUser;
    command.rootName = u"HKEY_CURRENT_USER";
  } else if (root == u"hklm" || root == u"hkey_local_machine") {
    command.hive = platform::Hive::LocalMachine;
    command.rootName = u"HKEY_LOCAL_MACHINE";
  } else {
    return false;
  }
  command.path = slash == std::u16string_view::npos
                     ? std::u16string()
                     : std::u16string(WithoutOneTrailingSeparator(key.substr(slash + 1), u'\\'));
  return true;
}

}  // namespace

bool ParseRegArguments(const std::vector<std::u16string>& args, RegCommand& command, std::u16string& error) {
  // Starts from the defaults, so that nothing of an earlier command remains; the default operation
  // is Help, which is what the next line returns.
  command = RegCommand();
  if (AsksForHelp(args)) return true;
  if (args.empty()) {
    error = u"ERROR: Invalid syntax: no operation given.";
    return false;
  }
  command.operation = OperationNamed(args[0]);
  // Real requests for help have already returned, so Help can only mean an unknown word here.
  if (command.operation == RegOperation::Help) {
    error = u"ERROR: Unknown operation \"" + args[0] + u"\"; use add, query or delete.";
    return false;
  }
  if (args.size() < 2) {
    error = u"ERROR: Invalid syntax: no key given.";
    return false;
  }
  if (!ParseKey(args[1], command)) {
    error = u"ERROR: Invalid key name \"" + args[1] + u"\"; it begins with HKCU\\ or HKLM\\.";
    return false;
  }

  const std::vector<SwitchRule> switches = SwitchesOf(command.operation);
  std::vector<std::u16string> seen;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    const SwitchRule* known = SwitchNamed(switches, arg);
    if (!known) {
      error = u"ERROR: Invalid syntax: unexpected argument \"" + arg + u"\".";
      return false;
    }
    const std::u16string name(known->name);
    // Compares the rule's name and not the argument as written, so "/V" followed by "-v" is also a
    // repetition.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      error = u"ERROR: Invalid syntax: " + arg + u" given twice.";
      return false;
    }
    seen.push_back(name);
    std::u16string value;
    if (known->takesArgument) {
      if (i + 1 >= args.size()) {
        error = u"ERROR: Invalid syntax: " + arg + u" needs a value.";
        return false;
      }
      // Taken whatever it looks like: `/d /f` stores the text "/f". AsksForHelp skips the same
      // word, and the two must stay in step.
      value = args[++i];
    }
    if (name == u"v") {
      command.valueName = value;
    } else if (name == u"ve") {
      // An engaged but empty name stands for the default value, while no name at all means the
      // whole key; `/v ""` therefore equals /ve.
      command.valueName = std::u16string();
    } else if (name == u"va") {
      command.allValues = true;
    } else if (name == u"t") {
      command.type = value;
    } else if (name == u"s") {
      if (command.operation == RegOperation::Add) {
        command.separator = value;
      } else {
        command.recursive = true;
      }
    } else if (name == u"d") {
      command.data = value;
    }
  }

  const auto given = [&seen](std::u16string_view name) {
    return std::find(seen.begin(), seen.end(), name) != seen.end();
  };
  // RunDelete would follow valueName and silently ignore allValues if both got through.
  if (int(given(u"v")) + int(given(u"ve")) + int(given(u"va")) > 1) {
    error = u"ERROR: Invalid syntax: /v, /ve and /va exclude each other.";
    return false;
  }
  // Without a value name, add only creates the key, so these switches would have no effect.
  if (command.operation == RegOperation::Add && !command.valueName &&
      (command.type || command.separator || command.data)) {
    error = u"ERROR: Invalid syntax: /t, /s and /d need /v or /ve.";
    return false;
  }
  return true;
}

}  // namespace freshen::reg
