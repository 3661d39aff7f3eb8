// Uninstall entries arranged in an isolated store, with the log captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "info/uninstall_registry.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"

namespace freshen {

// One uninstall entry to arrange: key is the name of its subkey, and an empty location or name
// leaves that value out, as an empty date does.
struct UninstallEntry {
  std::u16string key;
  std::u16string location;
  std::u16string name;
  std::u16string date;  // empty: no value
};

class UninstallRegistryTest : public ::testing::Test {
 protected:
  // Writes only the fields that are set, so a test can arrange an entry that lacks a value. An
  // entry needs at least one of them, since nothing is written for it otherwise.
  static void Add(const UninstallEntry& entry) {
    const std::u16string path = std::u16string(UninstallKey) + u"\\" + entry.key;
    if (!entry.location.empty())
      test::IsolatedStore::PutText(platform::Hive::LocalMachine, path, u"InstallLocation", entry.location);
    if (!entry.name.empty())
      test::IsolatedStore::PutText(platform::Hive::LocalMachine, path, u"DisplayName", entry.name);
    if (!entry.date.empty())
      test::IsolatedStore::PutText(platform::Hive::LocalMachine, path, u"InstallDate", entry.date);
  }

  test::IsolatedStore mStore;
  test::LogCapture mLog;
};

}  // namespace freshen
