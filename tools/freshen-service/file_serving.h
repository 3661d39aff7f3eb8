// The files the service serves below its base path (the worker, the folder Banner): only regular
// files inside the files folder, whatever the request's path says.
#pragma once

#include <filesystem>
#include <string_view>

namespace freshen::service {

enum class FileLookup { Found, NotFound, Refused };

// Finds the file that `relative` (the decoded request path after the base path; runs of "/" count
// as one) names inside `root`, which must be canonical. Refused for a "." or ".." part, a backslash
// or null byte, or a file that lies outside root once symbolic links are followed.
FileLookup FindServedFile(const std::filesystem::path& root, std::string_view relative,
                          std::filesystem::path& file);

}  // namespace freshen::service
