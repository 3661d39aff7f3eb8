// Whole files as bytes, for tests that arrange or inspect files. Paths are UTF-8 strings on every
// platform; FsPath and PathText convert them to and from std::filesystem.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace freshen::test {

std::filesystem::path FsPath(const std::string& utf8);
std::string PathText(const std::filesystem::path& path);

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file with these bytes, creating missing folders.
void WriteFile(const std::string& path, const std::string& bytes);
// The names in a folder, a link's own name included; none when there is no such folder.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace freshen::test
