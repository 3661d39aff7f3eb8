/*
 * Carries out a parsed RegCommand on the settings store and words the outcome. RunRegCommand picks
 * one function per operation; each opens or creates a SettingsKey, stops at the first result that
 * is not success and hands it to Fail for the message and the exit code. Query walks the keys
 * depth first and appends to the caller's output as it goes, which RunQuery clears again on
 * failure. RunAdd leaves the conversion of type and data to the functions of reg_data.h.
 */
#include "reg_command.h"

#include <vector>

#include "platform/settings_store.h"
#include "reg_data.h"
#include "text/format.h"

namespace freshen::reg {

namespace {

using namespace platform;

constexpr char16_t kDone[] = u"The operation completed successfully.\n";
constexpr char16_t kIndent[] = u"    ";

// Returns 1 whatever the result, so that callers can end with `return Fail(...)`; it must not be
// called with success.
int Fail(std::int32_t result, std::u16string& error) {
  switch (result) {
    case kErrorFileNotFound:
    case kErrorKeyDeleted:
      error = u"ERROR: The system was unable to find the specified registry key or value.";
      break;
    case kErrorAccessDenied:
      error = u"ERROR: Access is denied.";
      break;
    case kErrorInvalidParameter:
      error = u"ERROR: Invalid key name.";
      break;
    case kErrorBadDatabase:
      error = u"ERROR: The settings store is damaged or unreadable.";
      break;
    default:
      error = Format(u"ERROR: The settings store failed with error %d.", result);
      break;
  }
  return 1;
}

// An empty path is the hive itself, where a joining backslash would make a wrong path: "" and `A`
// give `A`, while `A` and `B` give `A\B`.
std::u16string SubPath(const std::u16string& path, const std::u16string& name) {
  return path.empty() ? name : path + u'\\' + name;
}

// On failure the line is empty and `result` tells why, so a caller may append first and test
// afterwards.
std::u16string ValueLine(const SettingsKey& key, const std::u16string& name, std::int32_t& result) {
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
  result = key.QueryValue(name, type, data);
  if (result != kErrorSuccess) return std::u16string();
  return kIndent + (name.empty() ? std::u16string(u"(Default)") : name) + kIndent + TypeName(type) + kIndent +
         DisplayData(type, data) + u'\n';
}

// Names of the values, or of the subkeys, in their enumeration order.
std::int32_t ListNames(const SettingsKey& key, bool subKeys, std::vector<std::u16string>& names) {
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name;
    const std::int32_t result = subKeys ? key.EnumSubKey(index, name) : key.EnumValue(index, name);
    // Running out of items is the normal end, so a key without values or subkeys succeeds with an
    // empty list.
    if (result == kErrorNoMoreItems) return kErrorSuccess;
    if (result != kErrorSuccess) return result;
    names.push_back(std::move(name));
  }
}

class Query {
 public:
  Query(const RegCommand& command, std::u16string& output) : mCommand(command), mOutput(output) {}

  // One key with its values, then its subkeys: by name, or (recursively) each with its values.
  std::int32_t Key(const std::u16string& path, bool top) {
    SettingsKey key;
    std::int32_t result = key.Open(mCommand.hive, path, KeyAccess::Read);
    if (result != kErrorSuccess) return result;
    std::vector<std::u16string> values, subKeys;
    result = ListNames(key, false, values);
    if (result == kErrorSuccess) result = ListNames(key, true, subKeys);
    if (result != kErrorSuccess) return result;

    if (mCommand.valueName) {
      std::u16string line = ValueLine(key, *mCommand.valueName, result);
      // A key that lacks the value is passed over, because a recursive search may still find it
      // further down. If only `A\B` holds X, then `query HKCU\A /v X /s` prints nothing for `A`,
      // prints `A\B` and leaves mFound at 1; RunQuery reports a missing value only when the count
      // is 0.
      if (result == kErrorSuccess) {
        mOutput += KeyLine(path) + line + u'\n';
        ++mFound;
      } else if (result != kErrorFileNotFound) {
        return result;
      }
    } else {
      if (top || mCommand.recursive) mOutput += KeyLine(path);
      for (const std::u16string& name : values) {
        mOutput += ValueLine(key, name, result);
        if (result != kErrorSuccess) return result;
      }
      mOutput += u'\n';
    }
    for (const std::u16string& name : subKeys) {
      if (mCommand.recursive) {
        result = Key(SubPath(path, name), false);
        if (result != kErrorSuccess) return result;
      } else if (!mCommand.valueName) {
        // Without /s the subkeys are only named, and a search for one value does not even name
        // them.
        mOutput += KeyLine(SubPath(path, name));
      }
    }
    return kErrorSuccess;
  }

  int Found() const { return mFound; }

 private:
  std::u16string KeyLine(const std::u16string& path) const {
    return mCommand.rootName + (path.empty() ? std::u16string() : u'\\' + path) + u'\n';
  }

  // Both are references, so the command and the output string have to outlive the Query.
  const RegCommand& mCommand;
  std::u16string& mOutput;
  int mFound = 0;
};

int RunAdd(const RegCommand& command, std::u16string& output, std::u16string& error) {
  std::uint32_t type = kRegSz;
  std::vector<std::uint8_t> data;
  if (command.valueName) {
    if (command.type && !ParseTypeName(*command.type, type)) {
      error = u"ERROR: Unknown type \"" + *command.type +
              u"\"; use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD or REG_BINARY.";
      return 1;
    }
    // Tested for every type, and before the store is touched. An explicitly empty separator is
    // refused too; only leaving /s out selects EncodeData's default.
    if (command.separator && command.separator->size() != 1) {
      error = u"ERROR: Invalid syntax: the separator given with /s is one character.";
      return 1;
    }
    // An empty text is valid data for the other types that can be given, but it is no number.
    if (!command.data && (type == kRegDword || type == kRegQword)) {
      error = u"ERROR: Missing data: " + TypeName(type) + u" needs /d.";
      return 1;
    }
    // The strings made by value_or live until the call ends, which is long enough for the views
    // that EncodeData takes.
    if (!EncodeData(type, command.data.value_or(u""), command.separator.value_or(u""), data, error)) return 1;
  }
  SettingsKey key;
  // Comes after all checks, so that a command with bad data does not leave a new key behind.
  std::int32_t result = key.Create(command.hive, command.path);
  if (result == kErrorSuccess && command.valueName) result = key.SetValue(*command.valueName, type, data);
  if (result != kErrorSuccess) return Fail(result, error);
  output = kDone;
  return 0;
}

int RunQuery(const RegCommand& command, std::u16string& output, std::u16string& error) {
  output = u"\n";
  Query query(command, output);
  std::int32_t result = query.Key(command.path, true);
  if (result == kErrorSuccess && command.valueName && query.Found() == 0) result = kErrorFileNotFound;
  if (result == kErrorSuccess) return 0;
  // Drops the keys already listed, so that a failed query shows only its error.
  output.clear();
  return Fail(result, error);
}

int RunDelete(const RegCommand& command, std::u16string& output, std::u16string& error) {
  std::int32_t result = kErrorSuccess;
  // /ve sets an empty name, which still counts as a name here; otherwise it would delete the whole
  // key instead of its default value.
  if (!command.valueName && !command.allValues) {
    result = DeleteSettingsTree(command.hive, command.path);
  } else {
    SettingsKey key;
    result = key.Open(command.hive, command.path, KeyAccess::AllAccess);
    std::vector<std::u16string> names;
    if (command.valueName) {
      names.push_back(*command.valueName);
    } else if (result == kErrorSuccess) {
      // All names are gathered before the first deletion, since deleting during the enumeration
      // could shift the indexes and skip values.
      result = ListNames(key, false, names);
    }
    // Also guards against a failed Open: a name given with /v is already in the list then, but the
    // loop does not run.
    for (std::size_t i = 0; i < names.size() && result == kErrorSuccess; ++i)
      result = key.DeleteValue(names[i]);
  }
  if (result != kErrorSuccess) return Fail(result, error);
  output = kDone;
  return 0;
}

}  // namespace

int RunRegCommand(const RegCommand& command, std::u16string& output, std::u16string& error) {
  switch (command.operation) {
    case RegOperation::Add:
      return RunAdd(command, output, error);
    case RegOperation::Query:
      return RunQuery(command, output, error);
    case RegOperation::Delete:
      return RunDelete(command, output, error);
    case RegOperation::Help:
      break;
  }
  output = kRegUsage;
  return 0;
}

}  // namespace freshen::reg
