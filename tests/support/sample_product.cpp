/*
 * Builds the sample product's record and puts it in place of the process's current one, with the
 * install folder written for the platform's path separator.
 */
#include "support/sample_product.h"

#include "info/program_record.h"
#include "platform/file_system.h"

namespace freshen::test {

ProgramInfo SampleProduct() {
  ProgramInfo info;
  info.ProgramName = u"Sample Tool";
  info.ProgramVersion = u"14.1.234";
  info.InstalledLocation =
      platform::kPathSeparator == u'\\' ? u"C:\\Program Files\\Sample\\" : u"/opt/sample/";
  info.Language = 1033;
  return info;
}

bool AdoptSampleProduct() {
  DiscardProgramInfo();
  return AdoptProgramInfo(SampleProduct()) == 1;
}

}  // namespace freshen::test
