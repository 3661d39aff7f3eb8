// The command line of freshen-reg: an operation, a key and switches written with "/" or "-".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace freshen::reg {

enum class RegOperation { Help, Add, Query, Delete };

struct RegCommand {
  RegOperation operation = RegOperation::Help;
  platform::Hive hive = platform::Hive::CurrentUser;
  std::u16string rootName;                  // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"
  std::u16string path;                      // below the hive, as written, without a trailing backslash
  std::optional<std::u16string> valueName;  // /v NAME, or the empty name for /ve
  bool allValues = false;                   // /va
  std::optional<std::u16string> type;       // /t
  std::optional<std::u16string> separator;  // /s of add
  std::optional<std::u16string> data;       // /d
  bool recursive = false;                   // /s of query
};

// Parses the arguments after the program's name; false with a message for the user.
bool ParseRegArguments(const std::vector<std::u16string>& args, RegCommand& command, std::u16string& error);

// The usage text.
extern const char16_t kRegUsage[];

}  // namespace freshen::reg
