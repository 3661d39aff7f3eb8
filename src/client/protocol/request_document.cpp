/*
 * Builds the request tree in memory by appending one text element after another to a single root,
 * logging the values along the way. The client's version, the hardware address and the worker's
 * version come first, then the system's facts, and last the product's if they are asked for.
 * Values pass through ToRequestText before they enter the tree, so the document holds 8-bit text,
 * while the log gets the original wide strings. AddMacElement also serves the status report.
 */
#include "protocol/request_document.h"

#include <new>
#include <string>

#include "info/client_version.h"
#include "info/machine_facts.h"
#include "info/version_sources.h"
#include "log/log.h"
#include "protocol/request_text.h"
#include "text/format.h"
#include "transfer/worker_file.h"

namespace freshen {

std::unique_ptr<TiXmlDocument> BuildQuickCheckDocument(const ProgramInfo& info, bool withProgramElements,
                                                       std::int32_t& error) {
  error = 0;
  try {
    LogInfo(u"start to build QuickCheck.xml");
    auto document = std::make_unique<TiXmlDocument>();
    // The document takes ownership of the root as soon as it is linked, before any child is added.
    // If a later allocation throws, unwinding frees the whole partial tree with the document.
    auto* root = new TiXmlElement("QuickCheck");
    document->LinkEndChild(root);

    AppendTextElement(*root, "Version", ToRequestText(ClientVersion));
    LogInfo(u"Version: %s", ClientVersion);

    AddMacElement(*root);

    std::u16string workerVersion;
    if (GetWorkerVersion(info, workerVersion)) {
      AppendTextElement(*root, "FreshenWorkerVersion", ToRequestText(workerVersion));
      LogInfo(u"FreshenWorkerVersion: %s", workerVersion);
    } else {
      // The element is sent even without a worker, only empty, so the request keeps the same
      // sequence of elements.
      AppendTextElement(*root, "FreshenWorkerVersion", {});
      LogInfo(u"FreshenWorker not found");
    }

    AddOsElements(*root);
    if (withProgramElements) AddProgramElements(*root, info);
    LogInfo(u"QuickCheck.xml fertig");
    return document;
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported by the null result alone; the error number is still 0, so
    // callers must test the pointer.
    return nullptr;
  }
}

void AddMacElement(TiXmlElement& root) {
  std::u16string mac;
  // Nonzero means success here, the reverse of the result of CallWebService.
  if (GetMacAddress(mac) != 0) {
    AppendTextElement(root, "MAC", ToRequestText(mac));
    LogInfo(u"Mac: %s", mac);
  } else {
    AppendTextElement(root, "MAC", {});
    LogError(u"Mac konnte nicht ermittelt werden.");
  }
}

void AddOsElements(TiXmlElement& root) {
  OsVersionInfo os;
  GetOsVersionInfo(os);
  AppendTextElement(root, "OsVersion", ToRequestText(OsVersionText(os)));
  LogInfo(u"Os Verison: %d.%d", static_cast<std::int32_t>(os.majorVersion),
          static_cast<std::int32_t>(os.minorVersion));

  const std::u16string type = OsProductTypeText(os.productType);
  AppendTextElement(root, "OsProductType", ToRequestText(type));
  LogInfo(u"Os Type: %s", type);

  const std::u16string language = OsLanguageText();
  AppendTextElement(root, "OsLanguage", ToRequestText(language));
  LogInfo(u"Os Language: %s", language);

  const std::u16string architecture = OsArchitectureText();
  AppendTextElement(root, "OsArchitecture", ToRequestText(architecture));
  // Only the log line is reduced to two cases; anything other than "64" is logged as x32, while
  // the document carries the text as it was returned.
  LogInfo(architecture == u"64" ? u"Os Architexture: x64" : u"Os Architexture: x32");
}

void AddProgramElements(TiXmlElement& root, const ProgramInfo& info) {
  AppendTextElement(root, "ProgramName", ToRequestText(info.ProgramName));
  LogInfo(u"ProgramName: %s", info.ProgramName);
  AppendTextElement(root, "ProgramVersionNumber", ToRequestText(info.ProgramVersion));
  LogInfo(u"ProgramVersionNumber: %s", info.ProgramVersion);
  AppendTextElement(root, "ProgramLanguage", ToRequestText(Format(u"%d", info.Language)));
  LogInfo(u"ProgramLanguage: %d", info.Language);
  AppendTextElement(root, "ProgramInstallDate", ToRequestText(info.InstallDate));
  LogInfo(u"ProgramInstallDate: %s", info.InstallDate);
}

}  // namespace freshen
