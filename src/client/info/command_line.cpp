/*
 * Turns the command line into CmdLineInfo's members, one token per ParseParam call. A token is the
 * value awaited by the option before it, the name of an option that takes a value, a flag, or, if
 * it is the first one counted, possibly a product folder. Two pieces of state carry over between
 * calls: mPendingOption in the object and a counter shared by the whole process. HasFlagOption
 * walks a finished token list with the same table of value options but stores nothing in a
 * CmdLineInfo.
 */
#include "info/command_line.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/file_system.h"
#include "platform/process_command_line.h"
#include "text/decimal.h"
#include "text/trailing_separator.h"

namespace freshen {
namespace {

// Which value-taking option waits for its value.
enum PendingOption {
  // Has to stay 0, because CmdLineInfo holds the pending option as an int that starts at 0.
  kNone = 0,
  kUpdateIntervalInHours = 1,
  kForceVersion = 2,
  kProgramName = 3,
  kProgramVersion = 4,
  kLanguage = 5,
  kInstalledLocation = 6,
  kFileList = 7,
  kInstallDate = 8,
  kWindowRec = 9,
};

// Compared in this order; the first match wins.
constexpr std::array<std::pair<std::u16string_view, PendingOption>, 9> kValueOptions = {{
    {u"ProgramName", kProgramName},
    {u"ProgramVersion", kProgramVersion},
    {u"InstallDate", kInstallDate},
    {u"Language", kLanguage},
    {u"InstalledLocation", kInstalledLocation},
    {u"UpdateIntervalInHours", kUpdateIntervalInHours},
    {u"ForceVersion", kForceVersion},
    {u"FileList", kFileList},
    {u"WindowRec", kWindowRec},
}};

// Index of the last counted token; -1 means none yet, so the first gets 0. Values count as well,
// the program's own path does not.
int gTokenCounter = -1;

const std::u16string& OwnPath() {
  static const std::u16string path = platform::OwnExecutablePath();
  return path;
}

bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

VersionTriple SplitForceVersion(std::u16string_view value) {
  const std::u16string_view text = Trim(value);
  VersionTriple triple;
  const std::size_t first = text.find(u'.');
  if (first == std::u16string_view::npos) {
    triple.Build = text;
    return triple;
  }
  triple.Major = text.substr(0, first);
  const std::size_t second = text.find(u'.', first + 1);
  // Major is already set here: "5.0" gives Major "5", an empty Minor and Build "5.0".
  if (second == std::u16string_view::npos) {
    triple.Build = text;
    return triple;
  }
  triple.Minor = text.substr(first + 1, second - first - 1);
  triple.Build = text.substr(second + 1);
  return triple;
}

bool HasFlagOption(const std::vector<std::u16string>& tokens, std::u16string_view flag) {
  bool valueFollows = false;
  for (const std::u16string& token : tokens) {
    std::u16string_view name = token;
    if (!name.empty() && platform::IsOptionPrefix(name.front())) name.remove_prefix(1);
    if (!OwnPath().empty() && name == OwnPath()) continue;
    // A value is skipped whatever it says, so in ProgramName QuickCheck the second token is not
    // the flag QuickCheck.
    if (valueFollows) {
      valueFollows = false;
    } else if (std::ranges::any_of(kValueOptions,
                                   [name](const auto& option) { return option.first == name; })) {
      valueFollows = true;
    } else if (name == flag) {
      return true;
    }
  }
  return false;
}

void CmdLineInfo::ResetTokenCounter() { gTokenCounter = -1; }

void CmdLineInfo::ParseParam(const char16_t* param, bool /*flag*/, bool /*last*/) {
  const std::u16string token = param ? param : u"";
  if (!OwnPath().empty() && token == OwnPath()) return;
  ++gTokenCounter;

  // Comes before the name lookups, so a value that equals an option's name is stored as a value:
  // ProgramName Language sets the name to "Language".
  if (mPendingOption != kNone) {
    StoreValue(token);
    mPendingOption = kNone;
    return;
  }
  for (const auto& [name, option] : kValueOptions) {
    if (token == name) {
      mPendingOption = option;
      return;
    }
  }

  // Known flags are recorded here too, as the text is added before they are looked up: QuickCheck
  // Foo gives "QuickCheck Foo ".
  mFlagText += token;
  mFlagText += u' ';
  const std::pair<std::u16string_view, int*> flags[] = {
      {u"IsStubExe", &mProgramInfo.IsStubExe},
      {u"IgnoreVersionCheck", &mIgnoreVersionCheck},
      {u"QuickCheck", &mQuickCheck},
      {u"UpdateCheckSilent", &mUpdateCheckSilent},
      {u"UpdateSilent", &mUpdateSilent},
      {u"WriteCheckResultToReg", &mWriteCheckResultToReg},
      {u"HideUpdateCheckResult", &mHideUpdateCheckResult},
      {u"ForceUpdate", &mForceUpdate},
      {u"OnlyDownload", &mOnlyDownload},
      {u"RestartAfterSelfUpdate", &mRestartAfterSelfUpdate},
  };
  for (const auto& [name, member] : flags) {
    if (token == name) {
      *member = 1;
      return;
    }
  }
  // The explicit option leaves InstalledLocation alone: its own name is no folder.
  if (token == u"UpdateFromVersionV1") {
    mIsUpdateFromVersionV1 = 1;
    return;
  }
  // Version 1 of the client was started with the product's folder as its only argument.
  if (gTokenCounter == 0 && !platform::CreateFolder(token)) {
    // The counter is tested first, so CreateFolder is called for no token but the first counted,
    // and only after no known flag matched. A zero result from it accepts the token as the folder.
    mProgramInfo.InstalledLocation = WithOneTrailingSeparator(token, platform::kPathSeparator);
    mIsUpdateFromVersionV1 = 1;
  }
}

void CmdLineInfo::StoreValue(const std::u16string& token) {
  switch (mPendingOption) {
    case kUpdateIntervalInHours:
      mUpdateIntervalInHours = ParseDecimal(token);
      break;
    case kForceVersion:
      mForceVersion = SplitForceVersion(token);
      break;
    case kProgramName:
      mProgramInfo.ProgramName = token;
      break;
    case kProgramVersion:
      mProgramInfo.ProgramVersion = token;
      break;
    case kLanguage:
      mProgramInfo.Language = ParseDecimal(token);
      break;
    case kInstalledLocation:
      mProgramInfo.InstalledLocation = WithOneTrailingSeparator(token, platform::kPathSeparator);
      break;
    case kFileList: {
      std::u16string_view rest = token;
      while (!rest.empty()) {
        // "a.dll; b.dll;" gives "a.dll" and "b.dll": the pieces are trimmed, and a closing
        // semicolon leaves an empty rest that ends the loop. A repeated FileList adds to the list,
        // where the other options overwrite.
        const std::size_t cut = rest.find(u';');
        const std::u16string_view piece = rest.substr(0, cut);
        if (!piece.empty()) mProgramInfo.FileList.emplace_back(Trim(piece));
        rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
      }
      break;
    }
    case kInstallDate:
      mProgramInfo.InstallDate = token;
      break;
    case kWindowRec:
      mWindowRec = token;
      break;
    default:
      break;
  }
}

}  // namespace freshen
