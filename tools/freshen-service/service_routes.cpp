/*
 * Answers each HTTP request in stages that share the request and response. The pre-routing handler
 * judges method, path and headers; the POST handler then reads the body under a size limit,
 * unpacks the form and its XML document, and answers the call, while the GET handler serves the
 * health check or a file. A refusal at any stage goes through Refuse, whose text is both the
 * client's answer and the reason in the log line. The handlers only read the context, which they
 * hold by reference.
 */
#include "service_routes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "answer_building.h"
#include "answer_envelope.h"
#include "file_serving.h"
#include "form_decoding.h"
#include "log_line.h"
#include "request_reading.h"
#include "text/ascii_case.h"
#include "utc_time.h"

namespace freshen::service {
namespace {

constexpr char kPlainText[] = "text/plain; charset=utf-8";
const std::string kTooLarge = "the body is larger than " + std::to_string(kMaxRequestBody) + " bytes";

void Refuse(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(reason, kPlainText);
}

// The media type of the Content-Type header, without its parameters and blanks.
std::string_view MediaType(std::string_view contentType) {
  // Without a ";" find gives npos and substr keeps the whole value. "text/xml ; charset=utf-8" is
  // cut to "text/xml " and then loses its blank.
  contentType = contentType.substr(0, contentType.find(';'));
  while (!contentType.empty() && contentType.back() == ' ') contentType.remove_suffix(1);
  while (!contentType.empty() && contentType.front() == ' ') contentType.remove_prefix(1);
  return contentType;
}

// What the headers already tell about a call's body: refused (and the answer set) when it is too
// large by its Content-Length or not a form, before a byte of it is read.
bool AcceptableCallBody(const httplib::Request& req, httplib::Response& res) {
  // A body without this header, such as a chunked one, passes here and is measured by ReadCallBody
  // as it arrives.
  if (req.has_header("Content-Length")) {
    const std::string length = req.get_header_value("Content-Length");
    std::size_t size = 0;
    const auto [stop, failure] = std::from_chars(length.data(), length.data() + length.size(), size);
    // "-1", "12abc" and a number too big for size_t all end here with 400; 413 is for a length
    // that can be read and is over the limit.
    if (failure != std::errc() || stop != length.data() + length.size()) {
      Refuse(res, 400, "the Content-Length is not a number");
      return false;
    }
    if (size > kMaxRequestBody) {
      Refuse(res, 413, kTooLarge);
      return false;
    }
  }
  if (!EqualsIgnoringAsciiCase(MediaType(req.get_header_value("Content-Type")),
                               "application/x-www-form-urlencoded")) {
    Refuse(res, 400, "Content-Type must be application/x-www-form-urlencoded");
    return false;
  }
  return true;
}

// Reads the body as it comes, whatever its framing or encoding, and stops as soon as it grows
// over the limit. False when it is refused (the answer is then set).
bool ReadCallBody(const httplib::ContentReader& reader, httplib::Response& res, std::string& body) {
  bool tooLarge = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    // The body never grows past the limit, so the subtraction cannot wrap, as a sum of the sizes
    // could. With 8000 bytes held, 192 more fit exactly and 193 end the reading.
    tooLarge = size > kMaxRequestBody - body.size();
    if (!tooLarge) body.append(data, size);
    return !tooLarge;
  });
  // Tested before `read`, because stopping the reader makes it report failure too, and the client
  // would get 400 instead of 413.
  if (tooLarge) {
    Refuse(res, 413, kTooLarge);
    return false;
  }
  if (!read) {
    Refuse(res, 400, "the body could not be read");
    return false;
  }
  return true;
}

// The document of a web-service call: the form's argument, decoded once more. False when the
// request is refused (the answer is then set).
bool CallDocument(const std::string& body, httplib::Response& res, const std::string& argumentName,
                  std::string& document) {
  const std::optional<std::string> value = FormArgument(body, argumentName);
  if (!value) {
    Refuse(res, 400, "the form has no argument " + argumentName);
    return false;
  }
  document = FormDecode(*value);
  return true;
}

void AnswerQuickCheck(const ServiceContext& context, const std::string& body, httplib::Response& res) {
  std::string document, problem;
  if (!CallDocument(body, res, "QuickCheckXML", document)) return;
  QuickCheckRequest request;
  if (!ReadQuickCheckRequest(document, request, problem)) {
    Refuse(res, 400, "QuickCheckXML: " + problem);
    return;
  }
  // A worker request, without the product elements, is valid as well and arrives here with
  // quickCheck false.
  const QuickCheckAnswer answer = DecideAnswer(context.catalogue, request, context.baseAddress);
  res.set_content(ServiceStringResult(ResponseDocument(answer)), "text/xml; charset=utf-8");
}

void AnswerStatusReport(const ServiceContext& context, const httplib::Request& req, const std::string& body,
                        httplib::Response& res) {
  std::string document, problem;
  if (!CallDocument(body, res, "UpdateStatusXML", document)) return;
  StatusReport report;
  if (!ReadStatusReport(document, report, problem)) {
    Refuse(res, 400, "UpdateStatusXML: " + problem);
    return;
  }
  // Success is answered only after Record returned true, so a client never takes a lost report for
  // a stored one. Without a store the report is still checked in full and a well-formed one
  // accepted.
  if (context.reports && !context.reports->Record(report, UtcTimestamp(), req.remote_addr, problem)) {
    Refuse(res, 500, problem);
    return;
  }
  res.set_content(ServiceStringResult(""), "text/xml; charset=utf-8");
}

void AnswerFile(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
  std::filesystem::path file;
  // With the base path "/Freshen/", a request for "/Freshen/a/b.bin" looks up "a/b.bin". A path
  // outside the base, or a service without a files folder, counts as not found.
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
  // A file that the lookup found but that cannot be opened, for instance because it was removed in
  // between, is a 404 too.
  if (lookup == FileLookup::NotFound || !in) {
    Refuse(res, 404, "not found");
    return;
  }
  std::ostringstream bytes;
  // The whole file is held in memory before it is sent, so simultaneous downloads each cost at
  // least its size. An empty file gives an empty string and still a 200.
  bytes << in.rdbuf();
  if (in.bad()) {
    Refuse(res, 500, "cannot read the file");
    return;
  }
  res.set_content(bytes.str(), "application/octet-stream");
}

// 200 "OK" when the service can do its work: its files folder is there and reports can be stored.
// The reasons of a 503 name no path of the server.
void AnswerHealth(const ServiceContext& context, httplib::Response& res) {
  std::string reason;
  std::error_code failure;
  // The overload with an error code does not throw; a folder that cannot be examined counts as
  // missing.
  if (context.filesRoot && !std::filesystem::is_directory(*context.filesRoot, failure)) {
    Refuse(res, 503, "the files folder is missing");
    return;
  }
  if (context.reports && !context.reports->Usable(reason)) {
    Refuse(res, 503, reason);
    return;
  }
  res.set_content("OK", kPlainText);
}

void LogRequest(const ServiceContext& context, const httplib::Request& req, const httplib::Response& res) {
  // A 404 is treated as ordinary: quiet mode drops its line, and otherwise the line has no reason.
  // A 413 is logged in both modes, with the response body as its reason.
  const bool refused = res.status >= 400 && res.status != 404;
  if (context.quiet && !refused) return;
  std::string line = UtcTimestamp() + " " + req.remote_addr + " " + req.method + " " + req.path + " " +
                     std::to_string(res.status);
  if (refused && !res.body.empty()) line += ": " + res.body;
  WriteLogLine(line);
}

}  // namespace

// basePath must be final before this call, because the addresses compared below are built from it
// once; baseAddress is read anew for each quick check.
void AddServiceRoutes(httplib::Server& server, const ServiceContext& context) {
  const std::string quickCheck = context.basePath + "TesfrWebservice.asmx/QuickCheck";
  const std::string report = context.basePath + "TesfrWebservice.asmx/ReportUpdateStatus";
  // Matches any path, line breaks included, which "." would not. The handlers compare paths as
  // plain strings, so characters special to a regex in the base path need no escaping.
  const std::string anyPath = R"([\s\S]*)";
  // Runs before any body is read: only the two calls may send one.
  server.set_pre_routing_handler([quickCheck, report](const httplib::Request& req, httplib::Response& res) {
    using Outcome = httplib::Server::HandlerResponse;
    // Unhandled lets routing go on, and httplib sends HEAD to the GET handlers; Handled ends it
    // with the answer already set.
    if (req.method == "GET" || req.method == "HEAD") return Outcome::Unhandled;
    if (req.method != "POST" || (req.path != quickCheck && req.path != report)) {
      Refuse(res, 404, "not found");
      return Outcome::Handled;
    }
    return AcceptableCallBody(req, res) ? Outcome::Unhandled : Outcome::Handled;
  });
  // Taking a ContentReader makes httplib leave the body unread until ReadCallBody asks for it, so
  // the limit applies while it arrives.
  server.Post(anyPath, [&context, quickCheck](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
    std::string body;
    if (!ReadCallBody(reader, res, body)) return;
    // The pre-routing handler lets only two POST paths through, so the other one is the status
    // report; a third call must be added in both places.
    if (req.path == quickCheck) {
      AnswerQuickCheck(context, body, res);
    } else {
      AnswerStatusReport(context, req, body, res);
    }
  });
  server.Get(anyPath, [&context, health = context.basePath + "health"](const httplib::Request& req,
                                                                       httplib::Response& res) {
    // Compared first, so a served file named "health" directly below the base path cannot be
    // reached.
    if (req.path == health) {
      AnswerHealth(context, res);
    } else {
      AnswerFile(context, req, res);
    }
  });
  server.set_logger([&context](const httplib::Request& req, const httplib::Response& res) {
    LogRequest(context, req, res);
  });
}

}  // namespace freshen::service
