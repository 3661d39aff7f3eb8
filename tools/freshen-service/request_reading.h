// The two documents the client posts, QuickCheck.xml and UpdateStatus.xml, read from the text of
// their form argument: ISO 8859-1 bytes, no declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace freshen::service {

struct QuickCheckRequest {
  bool quickCheck = false;     // the product elements are there: a quick check, not a worker request
  std::string programName;     // UTF-8; empty when the element has no text
  std::string programVersion;  // UTF-8; empty when the element has no text
};

struct StatusReport {
  bool isStub = false;
  std::int32_t status = 0;
  std::optional<std::int32_t> updateId;  // nothing when the element has no text
};

// False with a short reason when the text is not such a document or lacks an element the client
// always sends.
bool ReadQuickCheckRequest(std::string_view document, QuickCheckRequest& request, std::string& problem);
bool ReadStatusReport(std::string_view document, StatusReport& report, std::string& problem);

}  // namespace freshen::service
