/*
 * Turns a catalogue and one request into the fields of an answer, and those fields into XML text.
 * DecideAnswer fills the answer step by step and returns as soon as nothing more can be decided,
 * so the fields it has not reached stay empty. ResponseDocument relies on that, because an empty
 * field yields no element. Neither function changes the catalogue or keeps state between calls.
 */
#include "answer_building.h"

#include <tinyxml.h>

#include "version_order.h"

namespace freshen::service {
namespace {

std::string ExpandBase(std::string text, std::string_view baseAddress) {
  static constexpr std::string_view kPlaceholder = "${BASE}";
  // The search resumes behind the inserted address, so an address that itself held the placeholder
  // would not be expanded again and the loop still ends.
  for (auto at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + baseAddress.size())) {
    text.replace(at, kPlaceholder.size(), baseAddress);
  }
  return text;
}

// The last digit always stays: "014" gives "14" and "000" gives "0".
std::string WithoutLeadingZeros(std::string_view number) {
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return std::string(number);
}

void AddElement(TiXmlElement& root, const char* name, const std::string& text) {
  if (text.empty()) return;
  // LinkEndChild hands each node to its parent, so root frees them all when it is destroyed.
  auto* element = new TiXmlElement(name);
  element->LinkEndChild(new TiXmlText(text));
  root.LinkEndChild(element);
}

}  // namespace

QuickCheckAnswer DecideAnswer(const Catalogue& catalogue, const QuickCheckRequest& request,
                              std::string_view baseAddress) {
  QuickCheckAnswer answer;
  // A request that is no quick check gets the end iterator and then takes the same path as an
  // unknown product.
  const auto entry =
      request.quickCheck ? catalogue.products.find(request.programName) : catalogue.products.end();
  const Product* product = entry == catalogue.products.end() ? nullptr : &entry->second;
  answer.workerUrl = ExpandBase(
      product && !product->workerUrl.empty() ? product->workerUrl : catalogue.workerUrl, baseAddress);
  if (!product) return answer;
  if (!product->serverError.empty()) {
    answer.errorMessage = product->serverError;
    return answer;
  }
  // Without its version the installed product cannot be placed among the builds.
  if (request.programVersion.empty()) return answer;

  const std::string_view major = MajorPart(request.programVersion);
  const std::string* newest = nullptr;  // of the installed major version
  std::string_view highestMajor;
  // With 14.1.200 installed and the builds 14.1.300, 15.0.1 and 16.2.0, newest ends as 14.1.300
  // and highestMajor as 16. Builds of a lower major version match neither test.
  for (const std::string& build : product->builds) {
    const std::string_view buildMajor = MajorPart(build);
    const int order = CompareVersions(buildMajor, major);
    if (order == 0 && (!newest || CompareVersions(build, *newest) > 0)) newest = &build;
    if (order > 0 && (highestMajor.empty() || CompareVersions(buildMajor, highestMajor) > 0))
      highestMajor = buildMajor;
  }
  // The update and the major upgrade are decided separately, so an answer can carry either, both
  // or neither.
  if (newest && CompareVersions(*newest, request.programVersion) > 0) {
    answer.maxUpdateableVersion = *newest;
    answer.newVersion = *newest;
    answer.changesUrl = ExpandBase(product->changesUrl, baseAddress);
  }
  if (!highestMajor.empty()) {
    answer.majorUpgradeVersion = WithoutLeadingZeros(highestMajor);
    answer.upgradeInfoUrl = ExpandBase(product->upgradeInfoUrl, baseAddress);
  }
  return answer;
}

std::string ResponseDocument(const QuickCheckAnswer& answer) {
  TiXmlElement root("QuickCheckResponse");
  AddElement(root, "ErrorMessage", answer.errorMessage);
  AddElement(root, "FreshenWorkerUrl", answer.workerUrl);
  AddElement(root, "MaxUpdateableProductVersionExistingOnServer", answer.maxUpdateableVersion);
  AddElement(root, "NewProductVersion", answer.newVersion);
  AddElement(root, "ChangesUrl", answer.changesUrl);
  AddElement(root, "MajorUpgradeProductVersion", answer.majorUpgradeVersion);
  AddElement(root, "UpgradeInfoUrl", answer.upgradeInfoUrl);
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  root.Accept(&printer);
  return printer.Str();
}

}  // namespace freshen::service
