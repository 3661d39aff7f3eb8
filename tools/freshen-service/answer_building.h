// What the service answers to a QuickCheck request, decided from the catalogue, and the answer's
// response document (answer_envelope.h wraps it).
#pragma once

#include <string>
#include <string_view>

#include "catalogue.h"
#include "request_reading.h"

namespace freshen::service {

// The response's elements, UTF-8; an empty field leaves its element out.
struct QuickCheckAnswer {
  std::string errorMessage;
  std::string workerUrl;
  std::string maxUpdateableVersion;  // the newest build of the installed major version, when newer
  std::string newVersion;            // the version that update brings
  std::string changesUrl;
  std::string majorUpgradeVersion;  // the highest major version above the installed one
  std::string upgradeInfoUrl;
};

// Decides the answer. `baseAddress` (the service's own address, ending in the base path) replaces
// "${BASE}" in the catalogue's addresses. A worker request and an unknown product get the worker
// address only; a product marked with a server error gets the error and the worker address.
QuickCheckAnswer DecideAnswer(const Catalogue& catalogue, const QuickCheckRequest& request,
                              std::string_view baseAddress);

// The response document, root QuickCheckResponse, printed on one line (UTF-8).
std::string ResponseDocument(const QuickCheckAnswer& answer);

}  // namespace freshen::service
