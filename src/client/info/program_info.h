// The record of the product a run serves. A plain value: copying it copies every text and the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace freshen {

struct ProgramInfo {
  std::u16string ProgramName;
  std::u16string ProgramTitle;
  std::u16string ProgramNameEscaped;
  std::u16string ProgramVersion;
  std::u16string InstallDate;
  std::u16string InstalledLocation;
  std::u16string ProductGuid;
  std::vector<std::u16string> FileList;
  std::int32_t Language = 0;  // a Windows locale identifier; 0 when none was found
  std::int32_t IsStubExe = 0;
};

}  // namespace freshen
