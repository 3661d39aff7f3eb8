/*
 * Derives the escaped name and the display title from ProgramName alone, so both must be computed
 * again whenever that name changes.
 */
#include "info/program_name.h"

#include <string_view>
#include <utility>

#include "build_settings.h"
#include "text/format.h"

namespace freshen {

void ComputeEscapedName(ProgramInfo& info) {
  std::u16string escaped;
  escaped.reserve(info.ProgramName.size());
  for (const char16_t c : info.ProgramName) {
    escaped += c;
    if (c == u'&') escaped += u'&';
  }
  info.ProgramNameEscaped = std::move(escaped);
}

void ComputeProgramTitle(ProgramInfo& info) {
  info.ProgramTitle = info.ProgramName;
  for (const char16_t* word : build::kEditionWords) {
    if (info.ProgramName.find(std::u16string_view(word)) != std::u16string::npos) {
      info.ProgramTitle = Format(u"%s %s", info.ProgramName, u"Edition");
      // One match is enough: a name holding two edition words still gets the suffix once.
      return;
    }
  }
}

}  // namespace freshen
