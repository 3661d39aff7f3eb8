// The banner of the product and major version: fetched once into the cache folder by a background
// thread, shown by the dialog's header strip, with the built-in picture as fallback.
#pragma once

#include <mutex>
#include <string>

namespace freshen {

class CWizTrackWnd;
struct ProgramInfo;

// Guards the downloading flag; re-entrant, waited for without limit. The flag lives beside it, not
// in the dialog, so the thread may clear it after the dialog has gone.
std::recursive_mutex& BannerStateLock();
bool IsBannerDownloading();

// The banner file's path in the product's cache folder and its address under the base.
std::u16string BannerFileName(const ProgramInfo& info);
std::u16string BannerAddress(const ProgramInfo& info, const std::u16string& baseUrl);

// The banner thread's body: 0 when the file is there or was fetched, -1 otherwise.
int BannerThreadMain();

// Picks the fetched banner when it is complete, else the default, and hands it to the strip.
void LoadBanner(CWizTrackWnd& header);

}  // namespace freshen
