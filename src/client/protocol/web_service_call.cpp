/*
 * Sends one XML document to a method of the update service and hands back the answer.
 * CallWebService prints the document, encodes it as a form argument and posts it to the address
 * that ServiceAddress puts together. The system error is logged and cleared after each step, but
 * only PostUrl's number decides the outcome.
 */
#include "protocol/web_service_call.h"

#include "build_settings.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "platform/system_error.h"
#include "text/convert.h"
#include "transfer/http_wrapper.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

// Logs the system error a step left behind, if any, and clears it; the step's own result decides.
void LogLeftSystemError(std::u16string_view format) {
  // Read before the logging calls, which could change the system's last error themselves.
  const std::uint32_t code = platform::LastSystemError();
  if (code == 0) return;
  LogError(format, FormatSystemError(), static_cast<std::int32_t>(code));
  platform::SetLastSystemError(0);
}

}  // namespace

std::string PrintDocument(const TiXmlDocument& document) {
  TiXmlPrinter printer;
  document.Accept(&printer);
  return printer.Str();
}

std::u16string ServiceAddress(std::u16string_view methodPath) {
  std::u16string base = GetDebugUrl(GetProgramInfo());
  if (base.empty()) base = build::kServiceBaseUrl;
  // Nothing is inserted between the parts, so the base and the method path must bring their own
  // slashes.
  return base + u"TesfrWebservice.asmx" + std::u16string(methodPath);
}

std::int32_t CallWebService(const TiXmlDocument& document, std::u16string_view argumentName,
                            std::u16string_view methodPath, std::u16string& answer) {
  const std::u16string printed = FromLatin1(PrintDocument(document));
  LogInfo(u"%s", PrintedLines{printed});

  const std::u16string url = ServiceAddress(methodPath);
  LogInfo(u"url to Webserver: %s", url);

  // An error left by earlier work would otherwise be logged as if creating the wrapper had caused
  // it.
  platform::SetLastSystemError(0);
  CHttpWrapper wrapper;
  LogLeftSystemError(u"After Create CHttpWrapper: \"%s\" (%d)");

  wrapper.AddPostArgument(argumentName, UrlEncode(printed));
  LogLeftSystemError(u"After AddPostArgument: \"%s\" (%d)");

  const std::int32_t result = wrapper.PostUrl(url, answer);
  LogLeftSystemError(u"After PostUrl: \"%s\" (%d)");

  if (result != 0) {
    LogError(u"%s result = %d", methodPath, result);
  } else {
    LogInfo(u"%s result = %d", methodPath, result);
  }
  return result;
}

}  // namespace freshen
