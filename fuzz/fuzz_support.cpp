/*
 * Gives the fuzz targets their shared setup, raw-input conversions and property check; the setup
 * runs inside a static initializer, so each later call only returns the same folder.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fuzz_target.h"
#include "log/log.h"
#include "support/isolated_store.h"
#include "support/sample_product.h"

namespace freshen::fuzz {

const std::string& ScratchWorld() {
  static const std::unique_ptr<test::IsolatedStore> world = [] {
    std::error_code error;
    // TMPDIR must be set before the store is constructed; a value already present wins.
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error)) setenv("TMPDIR", "/dev/shm", 1);
    auto store = std::make_unique<test::IsolatedStore>();
    std::filesystem::current_path(store->Root());
    Require(test::AdoptSampleProduct(), "the sample product can be adopted");
    GetLog().OpenFile(u"/dev/null");
    return store;
  }();
  return world->Root();
}

std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::u16string Units(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  // Testing i + 1 instead of size() - 1 keeps empty input from wrapping; bytes 41 00 42 give the
  // single unit 0x0041.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return units;
}

void Require(bool condition, const char* property) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", property);
  std::abort();
}

}  // namespace freshen::fuzz
