// The run's options as the calling product gives them on the command line. No token is ever
// rejected: unknown names only land in mFlagText, a missing value leaves its member unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command_line_info.h"
#include "info/program_info.h"

namespace freshen {

struct VersionTriple {
  std::u16string Major;
  std::u16string Minor;
  std::u16string Build;
};

// Trims white space and splits at the first two dots; without a second dot the build is the whole text.
VersionTriple SplitForceVersion(std::u16string_view value);

// True when the tokens carry the flag as an option of its own, not as the value of a value option;
// read as CmdLineInfo reads them, without its side effects. For choices made before the real parse.
bool HasFlagOption(const std::vector<std::u16string>& tokens, std::u16string_view flag);

class CmdLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const char16_t* param, bool flag, bool last) override;

  // The token counter is process-wide; a process that parses a second command line resets it first.
  static void ResetTokenCounter();

  int mForceUpdate = 0;
  int mRestartAfterSelfUpdate = 0;
  int mIsUpdateFromVersionV1 = 0;
  int mIgnoreVersionCheck = 0;
  int mWriteCheckResultToReg = 0;
  int mUpdateCheckSilent = 0;
  int mUpdateSilent = 0;
  int mQuickCheck = 0;
  int mHideUpdateCheckResult = 0;
  int mOnlyDownload = 0;
  VersionTriple mForceVersion;
  std::int32_t mUpdateIntervalInHours = 0;
  std::u16string mWindowRec;
  int mPendingOption = 0;
  ProgramInfo mProgramInfo;
  std::u16string mFlagText;

 private:
  void StoreValue(const std::u16string& token);
};

}  // namespace freshen
