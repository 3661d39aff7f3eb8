// What the protocol tests share: a product adopted as the process-wide record in an isolated store,
// its service address pointed at a loopback service, golden documents, a worker left on disk and
// the log's lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "info/machine_facts.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "text/convert.h"
#include "transfer/paths.h"

namespace freshen::test {

inline constexpr char kQuickCheckPath[] = "/Freshen/TesfrWebservice.asmx/QuickCheck";
inline constexpr char kReportPath[] = "/Freshen/TesfrWebservice.asmx/ReportUpdateStatus";

// A golden file of tests/data, byte for byte.
inline std::string ReadGolden(const std::string& name) {
  const auto path = std::filesystem::path(FRESHEN_TEST_DATA_DIR) / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// The golden document with this machine's facts in place of its @...@ marks, asked of the same
// functions the client asks.
inline std::string MachineDocument(const std::string& name) {
  std::string text = ReadGolden(name);
  std::u16string mac;
  if (GetMacAddress(mac) != 0) {
    ReplaceAll(text, "@MAC@", ToLatin1(mac));
  } else {
    ReplaceAll(text, "<MAC>@MAC@</MAC>", "<MAC />");
  }
  OsVersionInfo os;
  GetOsVersionInfo(os);
  ReplaceAll(text, "@OS_VERSION@", ToLatin1(OsVersionText(os)));
  ReplaceAll(text, "@OS_PRODUCT_TYPE@", ToLatin1(OsProductTypeText(os.productType)));
  ReplaceAll(text, "@OS_LANGUAGE@", ToLatin1(OsLanguageText()));
  ReplaceAll(text, "@OS_ARCHITECTURE@", ToLatin1(OsArchitectureText()));
  return text;
}

// The worker an earlier run left in the product's cache folder: a program file whose version strings
// name ProductVersion 5.0.81.
inline void PlaceWorker(const ProgramInfo& info) {
  std::u16string folder;
  ASSERT_TRUE(GetCacheFolder(info, folder, true));
  WriteFile(ToUtf8(folder) + "TessikFreshenWorker.exe", ReadFile(FRESHEN_WORKER_FILE));
}

// True when the log has a line of this level ("INF", "WAR", "ERR") whose message is exactly `message`.
inline bool HasLogLine(const std::string& log, std::string_view level, std::string_view message) {
  const std::string head = std::string(level) + ": Tesfr:[";
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + start, end - start);
    const std::size_t at = line.find(head);
    if (at != std::string_view::npos) {
      const std::size_t body = line.find("] ", at);
      if (body != std::string_view::npos && line.substr(body + 2) == message) return true;
    }
    start = end + 2;
  }
  return false;
}

// A product adopted as the process-wide record, its settings and user folders isolated, its log
// captured and its service address (DebugUrl_v2) pointed wherever a test says.
class ProtocolTest : public ::testing::Test {
 protected:
  ProtocolTest() {
    mRecord.ProgramName = u"Tool & Co <Pro>";
    mRecord.ProgramVersion = u"14.1.234";
    mRecord.InstalledLocation = FromUtf8(mStore.Root() + "/product/");
    mRecord.InstallDate = u"20240115";
    mRecord.Language = 1031;
  }
  ~ProtocolTest() override { DiscardProgramInfo(); }

  void Adopt() { ASSERT_EQ(AdoptProgramInfo(mRecord), 1); }
  static void PointAt(const std::string& baseUrl) {
    IsolatedStore::PutText(platform::Hive::CurrentUser, SettingsBaseKey, u"DebugUrl_v2",
                           FromUtf8(baseUrl + "Freshen/"));
  }
  // A base address where nothing listens: a service's address after it has stopped.
  static std::string DeadBaseUrl() {
    std::string url;
    {
      LoopbackService gone;
      url = gone.BaseUrl();
    }
    return url;
  }
  std::string Log() const { return mLog.Text(); }

  LogCapture mLog;
  IsolatedStore mStore;
  TrustTestCa mTrust;
  ProgramInfo mRecord;
};

}  // namespace freshen::test
