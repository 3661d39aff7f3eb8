// A stand-in for the maker's update web service: an HTTPS server on 127.0.0.1 that answers only the
// requests a test announced, records every request, and can misbehave on demand. Problems it sees
// (unexpected requests, unreadable service calls, announced requests that never came) fail the
// running test when the service is destroyed, on the test's own thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_env.h"

namespace freshen::test {

struct HttpRequest {
  std::string method{};
  std::string path{};    // as sent, without the query
  std::string target{};  // as sent, with the query
  std::string body{};
  std::multimap<std::string, std::string> headers{};

  // The first value of the header with this name, compared without regard to case; empty if none.
  std::string Header(const std::string& name) const;
};

struct HttpAnswer {
  int status = 200;
  std::string body{};
  std::string contentType = "text/xml; charset=utf-8";
  // DropConnection closes the connection once the request is read, without any answer. Stall keeps
  // the connection open without an answer until the service is destroyed, then closes it.
  enum class Misbehaviour { None, DropConnection, Stall } misbehaviour = Misbehaviour::None;
};

// For `times`: requests that may come any number of times, none included (status reports that a
// process ending at once may never send).
inline constexpr int kAnyNumber = -1;

class LoopbackService {
 public:
  // Trusted: signed by the test CA for localhost and 127.0.0.1. Untrusted: the same names, signed by a
  // CA nobody trusts. WrongHost: signed by the test CA for wrong.example only.
  enum class Certificate { Trusted, Untrusted, WrongHost };

  explicit LoopbackService(Certificate certificate = Certificate::Trusted);  // on a free port
  ~LoopbackService();  // stops, then fails the test for every problem and unmet expectation
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  std::string BaseUrl() const;  // "https://localhost:<port>/"
  int Port() const;

  // Expects `times` requests with this method and exact path; each gets `answer`. A request takes the
  // first expectation, in the order added, that still wants it; one that none wants is answered 404
  // and fails the test.
  void Expect(const std::string& method, const std::string& path, HttpAnswer answer, int times = 1);

  // Expects `times` calls of a web-service method: a POST of a form whose single argument
  // `argumentName` holds a form-encoded XML document (the form is decoded, then the value once more).
  // The document must be well-formed; it is kept for ServiceDocuments(). The answer is the service's
  // string result: `responseDocument` (UTF-8) escaped inside a <string> root, as an ASP.NET-style
  // service writes it. A call the service cannot read is answered 500 and fails the test.
  void ExpectServiceCall(const std::string& path, const std::string& argumentName,
                         const std::string& responseDocument, int times = 1);

  // Expects `times` GET requests of path, each answered with these bytes (application/octet-stream).
  void ExpectFile(const std::string& path, const std::string& bytes, int times = 1);

  std::vector<HttpRequest> Requests() const;          // every request, in arrival order
  std::vector<std::string> ServiceDocuments() const;  // the documents of the service calls, in order

 private:
  class Impl;
  std::unique_ptr<Impl> mImpl;
};

// The answer body an ASP.NET-style service gives for a method that returns `text` (UTF-8).
std::string ServiceStringResult(std::string_view text);

// Makes the client trust the test CA while it lives (FRESHEN_TEST_CA_FILE names ca.pem).
class TrustTestCa {
 public:
  TrustTestCa();

 private:
  ScopedEnv mCaFile;
};

// Absolute path of a file of the build's test PKI (ca.pem, server.pem, signer.key, ...).
std::string TestPkiFile(const std::string& name);

// Form decoding as the service does it: "+" becomes a blank, "%" with two hex digits (either case)
// the byte of that code; anything else, a "%" without two hex digits too, stays as it is. It inverts
// the client's UrlEncode byte for byte for every text of units up to U+00FF (ISO 8859-1), which is
// all the client's 8-bit documents can hold. A wider unit, which UrlEncode writes with three or four
// hex digits, cannot be told from an escape followed by letters or digits ("%e4a" is both "äa" and
// U+0E4A); it comes back as the byte of its first two digits followed by the remaining digits.
std::string FormDecode(std::string_view text);

// Splits a form body at "&" and each argument at its first "="; both sides decoded by FormDecode.
std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view body);

}  // namespace freshen::test
