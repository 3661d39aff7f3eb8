#include "request_reading.h"

#include <tinyxml.h>

#include <charconv>
#include <initializer_list>

#include "protocol/bounded_xml.h"
#include "text/convert.h"

namespace freshen::service {
namespace {

// Parses the bytes as ISO 8859-1 and checks the root's name.
bool ParseRequest(std::string_view bytes, const char* rootName, TiXmlDocument& document,
                  std::string& problem) {
  // The parser reads up to a null byte; XML allows none anywhere.
  if (bytes.find('\0') != std::string_view::npos) {
    problem = "not an XML document";
    return false;
  }
  // Bounded nesting: a deeply nested request must not exhaust the stack of the thread that reads it.
  if (!ParseBoundedXml(document, std::string(bytes), TIXML_ENCODING_LEGACY)) {
    problem = "not an XML document";
    return false;
  }
  if (document.RootElement()->ValueStr() != rootName) {
    problem = std::string("the root element is not ") + rootName;
    return false;
  }
  return true;
}

// True when the root has a child of each exact name; else false with the first missing one named.
bool HasChildren(const TiXmlElement& root, std::initializer_list<const char*> names, std::string& problem) {
  for (const char* name : names) {
    if (!root.FirstChildElement(name)) {
      problem = std::string("the element ") + name + " is missing";
      return false;
    }
  }
  return true;
}

// The element's text as UTF-8; empty when it has none.
std::string TextOf(const TiXmlElement& element) {
  const char* text = element.GetText();
  return text ? ToUtf8(FromLatin1(text)) : std::string();
}

bool ParseInt32(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  return !text.empty() && failure == std::errc() && stop == end;
}

}  // namespace

bool ReadQuickCheckRequest(std::string_view document, QuickCheckRequest& request, std::string& problem) {
  TiXmlDocument parsed;
  if (!ParseRequest(document, "QuickCheck", parsed, problem)) return false;
  const TiXmlElement& root = *parsed.RootElement();
  if (!HasChildren(root, {"Version"}, problem)) return false;
  request = QuickCheckRequest();
  // A worker request ends before the product elements.
  if (!root.FirstChildElement("ProgramName")) return true;
  if (!HasChildren(root, {"ProgramVersionNumber"}, problem)) return false;
  request.quickCheck = true;
  request.programName = TextOf(*root.FirstChildElement("ProgramName"));
  request.programVersion = TextOf(*root.FirstChildElement("ProgramVersionNumber"));
  return true;
}

bool ReadStatusReport(std::string_view document, StatusReport& report, std::string& problem) {
  TiXmlDocument parsed;
  if (!ParseRequest(document, "UpdateStatus", parsed, problem)) return false;
  const TiXmlElement& root = *parsed.RootElement();
  if (!HasChildren(root, {"Version", "IsStub", "Status", "UpdateId"}, problem)) return false;

  report = StatusReport();
  const std::string stub = TextOf(*root.FirstChildElement("IsStub"));
  if (stub != "0" && stub != "1") {
    problem = "IsStub is neither 0 nor 1";
    return false;
  }
  report.isStub = stub == "1";
  if (!ParseInt32(TextOf(*root.FirstChildElement("Status")), report.status)) {
    problem = "Status is not a number";
    return false;
  }
  const std::string id = TextOf(*root.FirstChildElement("UpdateId"));
  if (!id.empty()) {
    std::int32_t value = 0;
    if (!ParseInt32(id, value)) {
      problem = "UpdateId is not a number";
      return false;
    }
    report.updateId = value;
  }
  return true;
}

}  // namespace freshen::service
