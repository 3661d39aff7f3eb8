/*
 * Holds the process-wide product record behind an atomic pointer and a re-entrant timed lock. The
 * first read builds it from the client file's own strings, else from a chain of sources; start-up
 * can instead install a record completed from the command line. Discarding clears the pointer but
 * keeps the old object, and the following read resolves afresh.
 */
#include "info/program_record.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "info/installer_products.h"
#include "info/program_name.h"
#include "info/uninstall_registry.h"
#include "info/version_sources.h"
#include "log/log.h"
#include "text/text_catalogue.h"

namespace freshen {
namespace {

constexpr std::chrono::seconds kLockWait{30};

// Records are never freed: a discarded one may still be read through a reference handed out
// earlier, so it is retired instead.
std::atomic<ProgramInfo*> gProgramInfo{nullptr};
std::vector<ProgramInfo*>& Retired() {
  static auto* const retired = new std::vector<ProgramInfo*>();
  return *retired;
}

// The sources after the product's own strings, in order; true at the first that succeeds.
bool RunSourceChain(ProgramInfo& info) {
  // A source that fails may leave fields behind for the next: a VersionInfo.txt holding just a
  // name fails, yet that name can then find the uninstall entry.
  if (ReadVersionInfoFile(info)) return true;
  if (ReadFromRegistry(info)) return true;
  LogError(u"ReadFromRegistry failed");
  if (ReadFromMsiDB(info)) return true;
  LogError(u"ReadFromMsiDB failed");
  if (ReadFromWin32_Products(info)) return true;
  LogError(u"ReadFromWin32_Products failed");
  return false;
}

}  // namespace

std::recursive_timed_mutex& ProgramInfoLock() {
  static auto* const lock = new std::recursive_timed_mutex();
  return *lock;
}

void DiscardProgramInfo() {
  // AdoptProgramInfo calls this while holding the lock, so the lock must be re-entrant.
  std::lock_guard lock(ProgramInfoLock());
  if (ProgramInfo* record = gProgramInfo.exchange(nullptr)) Retired().push_back(record);
}

const ProgramInfo& GetProgramInfo() {
  std::unique_lock lock(ProgramInfoLock(), std::defer_lock);
  if (!lock.try_lock_for(kLockWait)) {
    static const ProgramInfo* const unresolved = new ProgramInfo();
    const ProgramInfo* record = gProgramInfo.load();
    return record ? *record : *unresolved;
  }
  if (const ProgramInfo* record = gProgramInfo.load()) return *record;

  auto* info = new ProgramInfo();
  if (!ReadOwnVersionResource(*info)) {
    GetModulDirectory(info->InstalledLocation);
    if (!RunSourceChain(*info)) info->ProgramName = GetText(info->Language, TXT_UNKNOWN);
  }
  ComputeProgramTitle(*info);
  // Published only once filled in, because a reader that timed out loads the pointer without the
  // lock.
  gProgramInfo = info;
  return *info;
}

int AdoptProgramInfo(const ProgramInfo& commandLine) {
  std::unique_lock lock(ProgramInfoLock(), std::defer_lock);
  if (!lock.try_lock_for(kLockWait)) return 0;
  ProgramInfo info = commandLine;
  // A stub's record is taken as given, one with neither name nor folder identifies nothing, and
  // one with name, version, folder and language is complete; the rest go through the sources.
  if (info.IsStubExe != 0) {
    ComputeEscapedName(info);
    info.InstalledLocation.clear();
  } else if (info.ProgramName.empty() && info.InstalledLocation.empty()) {
    DiscardProgramInfo();
    return 0;
  } else if (!info.ProgramName.empty() && !info.ProgramVersion.empty() && !info.InstalledLocation.empty() &&
             info.Language != 0) {
    ComputeEscapedName(info);
  } else if (!RunSourceChain(info)) {
    DiscardProgramInfo();
    return 0;
  }
  ComputeProgramTitle(info);
  if (!gProgramInfo.load()) gProgramInfo = new ProgramInfo();
  *gProgramInfo.load() = info;
  return 1;
}

}  // namespace freshen
