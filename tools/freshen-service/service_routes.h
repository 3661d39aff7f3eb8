// The service's answers: the two web-service methods, the health check ("health" below the base
// path) and the served files below the base path, with one log line per request on standard error. A request that may not have a body, or whose
// body is too large or not a form, is refused before its body is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue.h"
#include "report_store.h"

namespace httplib {
class Server;
}

namespace freshen::service {

// The client's documents are small; a bigger body is refused with 413 as soon as it shows. It also
// keeps the nesting the recursive XML parser meets shallow.
constexpr std::size_t kMaxRequestBody = 8192;

// What the handlers read. It must outlive the server; baseAddress may be set after the routes were
// added, as long as it is before the server listens.
struct ServiceContext {
  std::string basePath;     // "/Freshen/"
  std::string baseAddress;  // "https://127.0.0.1:8443/Freshen/", for "${BASE}" in the catalogue
  Catalogue catalogue;
  std::optional<std::filesystem::path> filesRoot;  // canonical; nothing: no file is served
  ReportStore* reports = nullptr;                  // nullptr: reports are logged only
  bool quiet = false;                              // log refused and failed requests only
};

void AddServiceRoutes(httplib::Server& server, const ServiceContext& context);

}  // namespace freshen::service
