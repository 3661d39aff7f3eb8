// A clean product record for every test, with an isolated store, a product folder and the log.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "info/program_record.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {

class ProgramRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { DiscardProgramInfo(); }
  void TearDown() override { DiscardProgramInfo(); }

  // A product folder holding a "VersionInfo.txt" with the given lines.
  std::u16string ProductFolder(const std::string& lines) {
    const std::u16string folder = FromUtf8(mFolder.Path()) + platform::kPathSeparator;
    test::WriteFile(ToUtf8(folder) + "VersionInfo.txt", lines);
    return folder;
  }

  test::IsolatedStore mStore;
  test::TempDir mFolder;
  test::LogCapture mLog;
};

}  // namespace freshen
