#include "service_routes.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

#include "answer_building.h"
#include "file_serving.h"
#include "form_decoding.h"
#include "request_reading.h"
#include "utc_time.h"

namespace freshen::service {
namespace {

constexpr char kPlainText[] = "text/plain; charset=utf-8";

// One line, whatever the request put into it: control characters become "?".
void WriteLogLine(std::string line) {
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void Refuse(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason, kPlainText);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The media type of the Content-Type header, without its parameters and blanks.
std::string_view MediaType(std::string_view contentType) {
  contentType = contentType.substr(0, contentType.find(';'));
  while (!contentType.empty() && contentType.back() == ' ') contentType.remove_suffix(1);
  while (!contentType.empty() && contentType.front() == ' ') contentType.remove_prefix(1);
  return contentType;
}

// The document of a web-service call: the form's argument, decoded once more. False when the
// request is refused (the answer is then set).
bool CallDocument(const httplib::Request& req, httplib::Response& res, const std::string& argumentName,
                  std::string& document) {
  if (!EqualsIgnoringCase(MediaType(req.get_header_value("Content-Type")),
                          "application/x-www-form-urlencoded")) {
    Refuse(res, 400, "Content-Type must be application/x-www-form-urlencoded");
    return false;
  }
  const std::optional<std::string> value = FormArgument(req.body, argumentName);
  if (!value) {
    Refuse(res, 400, "the form has no argument " + argumentName);
    return false;
  }
  document = FormDecode(*value);
  return true;
}

void AnswerQuickCheck(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
  std::string document, problem;
  if (!CallDocument(req, res, "QuickCheckXML", document)) return;
  QuickCheckRequest request;
  if (!ReadQuickCheckRequest(document, request, problem)) {
    Refuse(res, 400, "QuickCheckXML: " + problem);
    return;
  }
  const QuickCheckAnswer answer = DecideAnswer(context.catalogue, request, context.baseAddress);
  res.set_content(ServiceStringResult(ResponseDocument(answer)), "text/xml; charset=utf-8");
}

void AnswerStatusReport(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
  std::string document, problem;
  if (!CallDocument(req, res, "UpdateStatusXML", document)) return;
  StatusReport report;
  if (!ReadStatusReport(document, report, problem)) {
    Refuse(res, 400, "UpdateStatusXML: " + problem);
    return;
  }
  if (context.reports && !context.reports->Record(report, UtcTimestamp(), req.remote_addr, problem)) {
    Refuse(res, 500, problem);
    return;
  }
  res.set_content(ServiceStringResult(""), "text/xml; charset=utf-8");
}

void AnswerFile(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
  std::filesystem::path file;
  const FileLookup lookup =
      context.filesRoot && req.path.starts_with(context.basePath)
          ? FindServedFile(*context.filesRoot, std::string_view(req.path).substr(context.basePath.size()),
                           file)
          : FileLookup::NotFound;
  if (lookup == FileLookup::Refused) {
    Refuse(res, 403, "the path leaves the files folder");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  if (lookup == FileLookup::NotFound || !in) {
    Refuse(res, 404, "not found");
    return;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    Refuse(res, 500, "cannot read the file");
    return;
  }
  res.set_content(bytes.str(), "application/octet-stream");
}

void LogRequest(const ServiceContext& context, const httplib::Request& req, const httplib::Response& res) {
  const bool refused = res.status >= 400 && res.status != 404;
  if (context.quiet && !refused) return;
  std::string line = UtcTimestamp() + " " + req.remote_addr + " " + req.method + " " + req.path + " " +
                     std::to_string(res.status);
  if (refused && !res.body.empty()) line += ": " + res.body;
  WriteLogLine(line);
}

}  // namespace

void AddServiceRoutes(httplib::Server& server, const ServiceContext& context) {
  const std::string methods = context.basePath + "TesfrWebservice.asmx";
  const std::string anyPath = R"([\s\S]*)";
  server.Post(anyPath, [&context, methods](const httplib::Request& req, httplib::Response& res) {
    if (req.path == methods + "/QuickCheck") {
      AnswerQuickCheck(context, req, res);
    } else if (req.path == methods + "/ReportUpdateStatus") {
      AnswerStatusReport(context, req, res);
    } else {
      Refuse(res, 404, "not found");
    }
  });
  server.Get(anyPath, [&context](const httplib::Request& req, httplib::Response& res) {
    AnswerFile(context, req, res);
  });
  server.set_logger([&context](const httplib::Request& req, const httplib::Response& res) {
    LogRequest(context, req, res);
  });
}

}  // namespace freshen::service
