// The client's own stored values: debugging switches, check time, ignored versions and the outcome
// left for the calling product. Reads that fail give the documented defaults; writes that fail
// change nothing; none reports failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace freshen {

struct ProgramInfo;

inline constexpr std::u16string_view SettingsBaseKey = u"Software\\Tessik\\Tessik Freshen";
std::u16string ProductSettingsKey(const ProgramInfo& info);
std::u16string VersionSettingsKey(const ProgramInfo& info);

// One REG_SZ value of any length, up to its first null character; false when absent or of another type.
bool ReadSettingText(const platform::SettingsKey& key, std::u16string_view name, std::u16string& text);

std::uint32_t IsDebugMode();

// Never for a stub build's record.
void SetLastUpdateCheck(const ProgramInfo& info, std::int64_t seconds);
void SetLastUpdateCheckNow(const ProgramInfo& info);

// In both the product key and the version key.
void WriteUpdateResult(const ProgramInfo& info, std::uint32_t flag, std::u16string_view text);
void DeleteUpdateResult(const ProgramInfo& info);

// The product's value, else the base key's, else empty; the banner address falls back to DebugUrl_v2.
std::u16string GetDebugUrl(const ProgramInfo& info);
std::u16string GetDebugBannerDownloadUrl(const ProgramInfo& info);

std::u16string GetIgnoreProductVersionUpdate(const ProgramInfo& info);  // "-1" when absent
void SetIgnoreProductVersionUpdate(const ProgramInfo& info, std::u16string_view version);
std::int32_t GetIgnoreProductMajorVersionUpgrade(const ProgramInfo& info);  // -1 when absent
void SetIgnoreProductMajorVersionUpgrade(const ProgramInfo& info, std::int32_t major);

}  // namespace freshen
