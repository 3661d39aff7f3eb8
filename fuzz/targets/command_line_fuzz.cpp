// The caller's command line: the text split by the Windows rules, then read as the client reads its
// options (the version-1 form included). The input is the text as UTF-16LE.
#include <filesystem>

#include "framework/command_line_info.h"
#include "fuzz_target.h"
#include "info/command_line.h"
#include "platform/file_system.h"
#include "text/command_line_text.h"

using namespace freshen;

namespace {

// The version-1 form makes a folder of the first token: in the scratch folder only, never elsewhere.
bool StaysInScratch(std::u16string_view token) {
  if (!token.empty() && token.front() == u'-') token.remove_prefix(1);
  return token.empty() || (token.front() != u'/' && token.find(u"..") == std::u16string_view::npos);
}

void ClearFolder(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path work = [] {
    const std::filesystem::path folder = fuzz::ScratchWorld() + "/work";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    return folder;
  }();
  const std::u16string text = fuzz::Units({data, size});
  if (text.find(u'\0') != std::u16string::npos) return 0;  // no real command line holds one
  const std::vector<std::u16string> tokens = SplitCommandLine(text);
  fuzz::Require(SplitCommandLine(JoinCommandLine(tokens)) == tokens, "joined arguments split back unchanged");
  for (const std::u16string& token : tokens)
    fuzz::Require(SplitCommandLine(QuoteArgument(token)) == std::vector{token}, "a quoted argument stays one");
  if (!tokens.empty() && !StaysInScratch(tokens.front())) return 0;

  CmdLineInfo::ResetTokenCounter();
  CmdLineInfo options;
  ParseCommandLine(options, tokens);
  const std::pair<std::u16string_view, int> flags[] = {
      {u"QuickCheck", options.mQuickCheck},
      {u"UpdateCheckSilent", options.mUpdateCheckSilent},
      {u"UpdateSilent", options.mUpdateSilent},
      {u"HideUpdateCheckResult", options.mHideUpdateCheckResult},
      {u"WriteCheckResultToReg", options.mWriteCheckResultToReg},
  };
  for (const auto& [name, value] : flags)
    fuzz::Require(HasFlagOption(tokens, name) == (value == 1), "the early look at a flag agrees with the parse");
  fuzz::Require(options.mProgramInfo.InstalledLocation.empty() ||
                    options.mProgramInfo.InstalledLocation.back() == platform::kPathSeparator,
                "an installed location ends with a separator");
  ClearFolder(work);
  return 0;
}
