// The product catalogue: which builds the service offers, where the worker is, and which products
// answer with a server error. Read once at start from a UTF-8 text file (format in README.md).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace freshen::service {

struct Product {
  std::vector<std::string> builds;  // the newest build of each major version ("14.1.300")
  std::string workerUrl;            // empty: the catalogue's default worker
  std::string changesUrl;
  std::string upgradeInfoUrl;
  std::string serverError;  // not empty: every check of the product answers with this error
};

struct Catalogue {
  std::string workerUrl;                    // the worker of every product that names none
  std::map<std::string, Product> products;  // by ProgramName, compared exactly
};

// False with "line N: reason" when the text is not a catalogue.
bool ParseCatalogue(std::string_view text, Catalogue& catalogue, std::string& error);

// Reads and parses the file; false with the reason when it cannot.
bool LoadCatalogue(const std::string& path, Catalogue& catalogue, std::string& error);

}  // namespace freshen::service
