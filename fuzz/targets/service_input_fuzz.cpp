// What the reference service reads from outside: the form of a call and the document in it, and its
// product catalogue. The first byte chooses; the rest is the request body or the catalogue text.
// Every answer the service builds must read back, through the client's own reading, as the response
// document it wrapped.
#include "answer_building.h"
#include "answer_envelope.h"
#include "catalogue.h"
#include "form_decoding.h"
#include "fuzz_target.h"
#include "protocol/service_answer.h"
#include "request_reading.h"
#include "text/convert.h"

using namespace freshen;
using namespace freshen::service;

namespace {

constexpr char kBase[] = "https://localhost:8443/Freshen/";

const Catalogue& SampleCatalogue() {
  static const Catalogue catalogue = [] {
    Catalogue parsed;
    std::string error;
    fuzz::Require(ParseCatalogue("worker = ${BASE}TessikFreshenWorker.exe\n"
                                 "[Sample Tool]\nbuild = 14.1.300\nbuild = 15.0.10\nchanges-url = ${BASE}changes.html\n",
                                 parsed, error),
                  "the sample catalogue is read");
    return parsed;
  }();
  return catalogue;
}

// The client's parser reads a text with each run of white space as one blank, and none at its ends.
std::string Condensed(std::string_view text) {
  std::string condensed;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !condensed.empty();
      continue;
    }
    if (blank) condensed += ' ';
    blank = false;
    condensed += c;
  }
  return condensed;
}

void AnswerReadsBack(const Catalogue& catalogue, const QuickCheckRequest& request) {
  const std::string document = ResponseDocument(DecideAnswer(catalogue, request, kBase));
  fuzz::Require(UnwrapServiceAnswer(FromLatin1(ServiceStringResult(document))) == Condensed(document),
                "the client reads the service's answer back as the document it wrapped");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchWorld();
  if (size == 0) return 0;
  const std::string_view input = fuzz::Bytes(data + 1, size - 1);
  std::string problem;
  switch (data[0] % 3) {
    case 0: {
      const std::optional<std::string> value = FormArgument(input, "QuickCheckXML");
      QuickCheckRequest request;
      if (value && ReadQuickCheckRequest(FormDecode(*value), request, problem))
        AnswerReadsBack(SampleCatalogue(), request);
      break;
    }
    case 1: {
      const std::optional<std::string> value = FormArgument(input, "UpdateStatusXML");
      StatusReport report;
      if (value) ReadStatusReport(FormDecode(*value), report, problem);
      break;
    }
    default: {
      Catalogue catalogue;
      if (!ParseCatalogue(input, catalogue, problem)) break;
      for (const auto& [name, product] : catalogue.products) {
        for (const std::string& build : product.builds) AnswerReadsBack(catalogue, {true, name, build});
      }
      break;
    }
  }
  return 0;
}
