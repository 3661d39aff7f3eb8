// The product facts kept in files that other programs write: "VersionInfo.txt" in the installation
// folder, and the version strings of a program file (the section table, and the program file that
// holds it). The first byte chooses the reader; the rest is the file.
#include <filesystem>
#include <fstream>

#include "fuzz_target.h"
#include "info/version_sources.h"
#include "linux/version_section.h"
#include "text/convert.h"
#include "transfer/paths.h"

using namespace freshen;

namespace {

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The product's cache folder, made from the names the file gave, stays inside the client's own.
void CheckCacheFolder(const ProgramInfo& info) {
  std::u16string root, folder;
  fuzz::Require(GetTempFolder(root), "the temporary folder is known");
  root += u"Tessik Freshen";
  fuzz::Require(GetCacheFolder(info, folder, false), "the cache folder is known");
  const std::filesystem::path relative =
      std::filesystem::path(ToUtf8(folder)).lexically_normal().lexically_relative(ToUtf8(root));
  fuzz::Require(!relative.empty() && *relative.begin() != "..", "the cache folder stays inside the client's");
  std::filesystem::remove_all(ToUtf8(root));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& scratch = fuzz::ScratchWorld();
  if (size == 0) return 0;
  const std::string_view file = fuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      WriteFile(scratch + "/VersionInfo.txt", file);
      ProgramInfo info;
      info.InstalledLocation = FromUtf8(scratch) + u"/";
      ReadVersionInfoFile(info);
      CheckCacheFolder(info);
      break;
    }
    case 1: {
      platform::VersionResource table;
      if (!version_section::ParseTable({data + 1, size - 1}, table))
        fuzz::Require(table.Translations.empty(), "a refused table leaves nothing behind");
      break;
    }
    default: {
      const std::u16string path = FromUtf8(scratch) + u"/program";
      WriteFile(ToUtf8(path), file);
      std::u16string text;
      if (!QueryVersionString(path, u"ProductVersion", text))
        fuzz::Require(text.empty(), "a missing string reads as empty");
      break;
    }
  }
  return 0;
}
