// What every fuzz target shares: the entry point that libFuzzer calls (and the replay program calls
// once per input file), and the scratch world the readers run in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace freshen::fuzz {

// Sets up, once per process, a world the readers may change freely: settings store, user folders and
// working folder in a fresh temporary folder (under TMPDIR, else in memory where the machine has
// /dev/shm), the sample
// product as the process's record, and the log written to /dev/null after every line is formatted.
// Returns the folder, without a trailing "/".
const std::string& ScratchWorld();

// The input's bytes as a string, and as UTF-16 units taken two bytes at a time (little-endian; an odd
// last byte is dropped).
std::string_view Bytes(const std::uint8_t* data, std::size_t size);
std::u16string Units(std::span<const std::uint8_t> bytes);

// Stops the process with a message when a property of the reader does not hold: a fault the
// sanitizers cannot see, found all the same.
void Require(bool condition, const char* property);

}  // namespace freshen::fuzz
