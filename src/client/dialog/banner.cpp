/*
 * Keeps one banner bitmap per product and major version in the cache folder and hands it to the
 * header strip. BannerThreadMain fetches the file and LoadBanner looks for it, so both must build
 * the name through BannerFileName. In memory they share gBannerDownloading, which is set before
 * the download and cleared after it, under BannerStateLock.
 */
#include "dialog/banner.h"

#include "build_settings.h"
#include "dialog/dialog_resources.h"
#include "dialog/wiz_track_wnd.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "platform/download.h"
#include "text/format.h"
#include "text/text_catalogue.h"
#include "transfer/download_file.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

bool gBannerDownloading = false;

void SetBannerDownloading(bool downloading) {
  std::lock_guard lock(BannerStateLock());
  gBannerDownloading = downloading;
}

// The result goes into both a file name and a web address. If MakeSafeName leaves "Foo Bar" as it
// is, major version 7 gives Banner_Foo_Bar_7.bmp.
std::u16string BannerName(const ProgramInfo& info) {
  std::u16string name = MakeSafeName(info.ProgramName);
  for (char16_t& c : name)
    if (c == u' ') c = u'_';
  return name;
}

// Minor and build are dropped, so updates within a major version share one banner file.
std::u16string MajorVersion(const ProgramInfo& info) {
  std::u16string major, minor, build;
  SplitVersion(info.ProgramVersion, major, minor, build);
  return major;
}

}  // namespace

// Allocated and not deleted, so the detached banner thread can still take the lock while static
// objects are destroyed at process exit.
std::recursive_mutex& BannerStateLock() {
  static auto* const lock = new std::recursive_mutex();
  return *lock;
}

bool IsBannerDownloading() {
  std::lock_guard lock(BannerStateLock());
  return gBannerDownloading;
}

std::u16string BannerFileName(const ProgramInfo& info) {
  return Format(u"Banner_%s_%s.bmp", BannerName(info), MajorVersion(info));
}

std::u16string BannerAddress(const ProgramInfo& info, const std::u16string& baseUrl) {
  return Format(u"%s/Banner/Banner_%s_%s.bmp", baseUrl, BannerName(info), MajorVersion(info));
}

int BannerThreadMain() {
  const ProgramInfo& info = GetProgramInfo();
  if (info.ProgramName.empty()) return -1;
  if (info.ProgramName == GetText(info.Language, TXT_UNKNOWN)) return -1;
  std::u16string folder;
  if (!GetCacheFolder(info, folder, true)) return -1;
  const std::u16string fileName = BannerFileName(info);
  // A cached banner ends the thread without a request, so a picture changed on the server is not
  // fetched while the file exists.
  if (FileExists(folder + fileName)) return 0;

  // Must come before the download creates the file, or LoadBanner could find a partial file with
  // the flag still clear.
  SetBannerDownloading(true);
  std::u16string base = GetDebugBannerDownloadUrl(info);
  if (!base.empty())
    LogWarning(u"Banner: Changed url to DEBUG-URL: %s", base);
  else
    base = build::kServiceBaseUrl;
  const bool downloaded =
      DownloadFile(folder, BannerAddress(info, base), fileName, false, nullptr, platform::MaxBannerSize());
  SetBannerDownloading(false);
  return downloaded ? 0 : -1;
}

void LoadBanner(CWizTrackWnd& header) {
  const ProgramInfo& info = GetProgramInfo();
  std::u16string folder;
  GetCacheFolder(info, folder, true);
  const std::u16string path = folder + BannerFileName(info);
  // The file first, then the flag: while the thread downloads, a partial file is never shown.
  if (!FileExists(path) || IsBannerDownloading()) {
    LogWarning(u"Banner: Use Default");
    header.SetBannerBitmap(CurrentWindowBackend().LoadBitmapResource(IDB_DEFAULT_BANNER));
    return;
  }
  LogInfo(u"Banner: Use bannerFileNameWithPath");
  // A file that holds no picture gives a strip without one.
  header.SetBannerBitmap(CurrentWindowBackend().LoadBitmapFile(path));
}

}  // namespace freshen
