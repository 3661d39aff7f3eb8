/*
 * Turns the raw answer of the web service into a result code in three steps. The answer is an XML
 * envelope whose root text is itself an XML document, so parsing happens twice:
 * UnwrapServiceAnswer extracts the inner document as UTF-8, and LoadAndReadResponseXML copies its
 * elements into the updater. DecideResult then looks only at the updater's members, never at the
 * XML. Both parses go through ParseBoundedXml, and ReadServiceAnswer keeps the steps in order.
 */
#include "protocol/service_answer.h"

#include <tinyxml.h>


#include "info/program_record.h"
#include "info/registry_settings.h"
#include "info/version_sources.h"
#include "log/log.h"
#include "protocol/bounded_xml.h"
#include "text/ascii_case.h"
#include "text/convert.h"
#include "text/decimal.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

bool IsUtf8Name(std::string_view encoding) {
  return encoding.empty() || EqualsIgnoringAsciiCase(encoding, "UTF-8") ||
         EqualsIgnoringAsciiCase(encoding, "UTF8");
}

// The parser's own rule: a byte-order mark, or a declaration before the root that names UTF-8 or no
// encoding, makes the root's text UTF-8; otherwise its bytes stand for themselves.
bool ReadAsUtf8(const TiXmlDocument& document, std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return true;
  // Only nodes ahead of the root element are visited, and the first declaration among them settles
  // the matter.
  for (const TiXmlNode* node = document.FirstChild(); node && !node->ToElement();
       node = node->NextSibling()) {
    if (const TiXmlDeclaration* declaration = node->ToDeclaration())
      return IsUtf8Name(declaration->Encoding());
  }
  return false;
}

// The text of the root's direct child of that exact name; nullptr when it is missing or has no text.
const char* ChildText(const TiXmlElement& root, const char* name) {
  const TiXmlElement* child = root.FirstChildElement(name);
  if (!child) return nullptr;
  const char* text = child->GetText();
  // Empty text is treated like a missing element, so an empty element cannot overwrite a member.
  return text && *text ? text : nullptr;
}

}  // namespace

std::string UnwrapServiceAnswer(std::u16string_view answer) {
  // Each character holds one byte of the answer, so this restores the original byte sequence for
  // the parser.
  const std::string bytes = ToLatin1(answer);
  TiXmlDocument outer;
  if (!ParseBoundedXml(outer, bytes, TIXML_DEFAULT_ENCODING)) return {};
  // Needs no null test: a successful ParseBoundedXml guarantees a root element.
  const TiXmlElement* root = outer.RootElement();
  if (!root->GetText()) return {};
  const std::string text = root->GetText();
  // Text not read as UTF-8 is widened byte by byte and encoded anew: the single byte FC becomes
  // U+00FC and then the two bytes C3 BC. Doing the same to text that is already UTF-8 would encode
  // it twice.
  return ReadAsUtf8(outer, bytes) ? text : ToUtf8(FromLatin1(text));
}

void LoadAndReadResponseXML(std::string_view response, QuickCheck& updater) {
  LogInfo(u"start LoadAndReadResponseXML");
  TiXmlDocument document;
  // On failure no member has been touched yet, and DecideResult goes on to judge the values the
  // updater held before.
  if (!ParseBoundedXml(document, std::string(response), TIXML_ENCODING_UTF8)) return;
  const TiXmlElement* root = document.RootElement();

  if (const char* text = ChildText(*root, "ErrorMessage")) {
    LogError(u"QuickCheckResponse.xml contains ServerErrorMessage");
    LogError(u"%s", FromUtf8(text));
    // Reading continues after an error message, so the other members may be filled as well;
    // DecideResult tests this flag first and lets it outweigh them.
    updater.mServerError = 1;
  }
  if (const char* text = ChildText(*root, "FreshenWorkerUrl")) {
    updater.mWorkerUrl = FromUtf8(text);
    LogInfo(u"freshenWorkerUrl = %s", updater.mWorkerUrl);
  }
  if (const char* text = ChildText(*root, "MaxUpdateableProductVersionExistingOnServer")) {
    updater.mMaxUpdateableVersion = FromUtf8(text);
    LogInfo(u"MaxpdateableProductVersionExistingOnServer = %s", updater.mMaxUpdateableVersion);
  }
  if (const char* text = ChildText(*root, "MajorUpgradeProductVersion")) {
    const std::u16string value = FromUtf8(text);
    LogInfo(u"MajorUpgradeProductVersion = %s", value);
    updater.mMajorUpgradeVersion = ParseDecimal(value);
  }
  // Optional elements: the version an update brings and the addresses of the two information pages.
  if (const char* text = ChildText(*root, "NewProductVersion")) {
    updater.mNewVersion = FromUtf8(text);
    LogInfo(u"NewProductVersion = %s", updater.mNewVersion);
  }
  if (const char* text = ChildText(*root, "ChangesUrl")) {
    updater.mChangesUrl = FromUtf8(text);
    LogInfo(u"ChangesUrl = %s", updater.mChangesUrl);
  }
  if (const char* text = ChildText(*root, "UpgradeInfoUrl")) {
    updater.mUpgradeInfoUrl = FromUtf8(text);
    LogInfo(u"UpgradeInfoUrl = %s", updater.mUpgradeInfoUrl);
  }
  LogInfo(u"end LoadAndReadResponseXML");
}

std::int32_t DecideResult(const QuickCheck& updater, bool quickCheck) {
  if (updater.mServerError != 0) {
    LogError(u"ResponseString contains ServerErrorMesage! ");
    // Recording the time makes the next check wait out its interval instead of asking the failing
    // server again at once.
    SetLastUpdateCheckNow(GetProgramInfo());
    return SERVER_ERROR;
  }
  if (quickCheck) {
    // The two offers are independent. With a version text and a major version of 12 the result is
    // UPDATE_AND_UPGRADE_AVAILABLE; with the text alone, UPDATE_AVAILABLE; with 12 alone,
    // UPGRADE_AVAILABLE; with neither, NO_UPDATE.
    const bool upgrade = updater.mMajorUpgradeVersion != 0;
    if (updater.mMaxUpdateableVersion.empty()) return upgrade ? UPGRADE_AVAILABLE : NO_UPDATE;
    return upgrade ? UPDATE_AND_UPGRADE_AVAILABLE : UPDATE_AVAILABLE;
  }
  // Outside quick-check mode the question is which worker to run. An offered address wins over a
  // worker already present, which is looked up only when the server named none.
  if (!updater.mWorkerUrl.empty()) {
    LogInfo(u"New FreshenWorker available from %s", updater.mWorkerUrl);
    return NEW_WORKER_AVAILABLE;
  }
  std::u16string version;
  if (GetWorkerVersion(GetProgramInfo(), version)) {
    LogInfo(u"Use old FreshenWorker.");
    return USE_OLD_WORKER;
  }
  LogError(u"No Freshenr available.");
  return NO_WORKER_AVAILABLE;
}

std::int32_t ReadServiceAnswer(std::u16string_view answer, QuickCheck& updater, bool quickCheck) {
  LogInfo(u"Server response = %s", answer);
  const std::string response = UnwrapServiceAnswer(answer);
  // Covers an envelope that does not parse as well as one without text, since UnwrapServiceAnswer
  // returns an empty string for both.
  if (response.empty()) {
    LogError(u"Length of responseString = 0");
    SetLastUpdateCheckNow(GetProgramInfo());
    return SERVER_NOT_REACHED;
  }
  LoadAndReadResponseXML(response, updater);
  return DecideResult(updater, quickCheck);
}

}  // namespace freshen
