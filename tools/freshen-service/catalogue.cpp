/*
 * Builds a Catalogue from setting lines. ParseCatalogue gives ReadSettingLines a callback that
 * runs ParseLine, and a product pointer kept across those calls remembers which section is open.
 * ParseLine checks the text, then opens a product or passes the key to ApplyProductKey, or to the
 * catalogue itself while no product is open. A failure travels up as false with a reason, to which
 * LoadCatalogue adds the path.
 */
#include "catalogue.h"

#include <initializer_list>

#include "setting_lines.h"
#include "text/convert.h"

namespace freshen::service {
namespace {

// Joins texts by appending only: "text" + std::string(...) makes GCC 12 warn of overlapping copies
// (-Wrestrict) at -O3, wrongly.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// Digits in parts separated by single dots: the only builds the service can compare.
bool IsBuild(std::string_view text) {
  // Refusing a leading dot here also keeps text[i - 1] below within the text. "14.1.300" passes,
  // "14." and "14..1" do not.
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' ? text[i - 1] == '.' : (c < '0' || c > '9')) return false;
  }
  return true;
}

// Sets a key that may appear once in its place.
bool SetOnce(std::string& field, std::string_view key, std::string_view value, std::string& error) {
  if (!field.empty()) {
    error = std::string(key) + " is given twice";
    return false;
  }
  field = value;
  return true;
}

// Only build may be repeated, each one adding to the list; the other keys go through SetOnce.
bool ApplyProductKey(Product& product, std::string_view key, std::string_view value, std::string& error) {
  if (key == "build") {
    if (!IsBuild(value)) {
      error = Joined({"build must be numbers separated by dots, not \"", value, "\""});
      return false;
    }
    product.builds.emplace_back(value);
    return true;
  }
  if (key == "worker") return SetOnce(product.workerUrl, key, value, error);
  if (key == "changes-url") return SetOnce(product.changesUrl, key, value, error);
  if (key == "upgrade-info-url") return SetOnce(product.upgradeInfoUrl, key, value, error);
  if (key == "server-error") return SetOnce(product.serverError, key, value, error);
  error = Joined({"unknown key \"", key, "\""});
  return false;
}

// Text the answers can carry: UTF-8 without control characters but the tab, which XML cannot hold
// or which the client's parser would read as something else.
bool IsAnswerText(std::string_view line, std::string& error) {
  for (const char c : line) {
    // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char is
    // signed, and would count as control characters.
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F') {
      error = "the line holds a control character";
      return false;
    }
  }
  if (ToUtf8(FromUtf8(line)) != line) {
    error = "the line is not UTF-8 text";
    return false;
  }
  return true;
}

bool ParseLine(std::string_view line, Catalogue& catalogue, Product*& product, std::string& error) {
  if (!IsAnswerText(line, error)) return false;
  if (line.front() == '[') {
    // The line must not be empty. A lone "[" fails this test, so line.size() - 2 below cannot wrap
    // around.
    if (line.back() != ']') {
      error = "a product line must end with \"]\"";
      return false;
    }
    const std::string name(TrimBlanks(line.substr(1, line.size() - 2)));
    if (name.empty()) {
      error = "the product has no name";
      return false;
    }
    const auto [entry, added] = catalogue.products.try_emplace(name);
    if (!added) {
      error = "product \"" + name + "\" is listed twice";
      return false;
    }
    // A std::map does not move its entries, so the pointer stays valid while later products are
    // added.
    product = &entry->second;
    return true;
  }
  if (line.find('=') == std::string_view::npos) {
    error = "expected \"key = value\" or \"[product]\"";
    return false;
  }
  std::string_view key, value;
  if (!SplitSetting(line, key, value, error)) return false;
  // Once a product is open, worker sets that product's address; the default can only be set before
  // the first product line.
  if (product) return ApplyProductKey(*product, key, value, error);
  if (key == "worker") return SetOnce(catalogue.workerUrl, key, value, error);
  error = Joined({"\"", key, "\" belongs to a product; only worker comes before the first product"});
  return false;
}

}  // namespace

bool ParseCatalogue(std::string_view text, Catalogue& catalogue, std::string& error) {
  // Drops whatever the caller's catalogue held. After a failure it may hold the entries read
  // before the bad line.
  catalogue = Catalogue();
  Product* product = nullptr;
  return ReadSettingLines(
      text, [&](std::string_view line, std::string& problem) { return ParseLine(line, catalogue, product, problem); },
      error);
}

bool LoadCatalogue(const std::string& path, Catalogue& catalogue, std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = "cannot read the catalogue " + path;
    return false;
  }
  if (!ParseCatalogue(text, catalogue, error)) {
    error = path + ", " + error;
    return false;
  }
  return true;
}

}  // namespace freshen::service
