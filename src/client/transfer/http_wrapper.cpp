/*
 * Encodes form values, collects them into one body text and posts that through the session
 * inherited from CInternetSession. AddPostArgument has to run before PostUrl, which takes the body
 * from what has been collected by then. PostUrl goes through connection, request, send, status and
 * body in that order and returns at the first step that fails. The arguments are kept after a
 * post, so a second post sends them again.
 */
#include "transfer/http_wrapper.h"

#include "log/log.h"
#include "text/convert.h"
#include "text/format.h"
#include "transfer/url_parts.h"

namespace freshen {
namespace {

constexpr std::uint16_t kSecurePort = 443;
constexpr std::uint16_t kPlainPort = 80;

bool IsCopiedAsIs(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// The error's text becomes the answer and its number the result; the text is logged as data.
std::int32_t InternetFailure(std::u16string_view step, const InternetError& error, std::u16string& answer) {
  LogError(u"%s%s", step, error.text);
  answer = error.text;
  return error.code;
}

}  // namespace

std::u16string UrlEncode(std::u16string_view text) {
  std::u16string encoded;
  encoded.reserve(text.size());
  for (const char16_t unit : text) {
    if (IsCopiedAsIs(unit)) {
      encoded += unit;
    } else if (unit == u' ') {
      encoded += u'+';
    } else {
      // A line feed is padded to %0a, while a unit above 0xFF takes more digits: U+20AC gives
      // %20ac.
      encoded += Format(u"%%%02x", static_cast<std::uint32_t>(unit));
    }
  }
  return encoded;
}

int CHttpWrapper::AddPostArgument(std::u16string_view name, std::u16string_view value) {
  // The separator goes in front, so the first argument gets none: a with "1", then b with "x y",
  // gives a=1&b=x+y. Names go in as given, only values are encoded.
  if (!mPostArguments.empty()) mPostArguments += u'&';
  mPostArguments += name;
  mPostArguments += u'=';
  mPostArguments += UrlEncode(value);
  return 1;
}

std::int32_t CHttpWrapper::PostUrl(std::u16string_view url, std::u16string& answer) {
  const UrlParts parts = SplitUrl(url);

  InternetError error;
  const std::unique_ptr<CHttpConnection> connection =
      GetHttpConnection(parts.server, parts.secure, parts.secure ? kSecurePort : kPlainPort, error);
  // The error number is looked at before the pointer, so a plain 1 is returned only for a failure
  // that came without a number.
  if (error.code != 0) return InternetFailure(u"extract server and objects failed because: ", error, answer);
  if (!connection) {
    LogError(u"Can´t get an httpConnection");
    return 1;
  }

  const std::unique_ptr<CHttpRequest> request = connection->OpenRequest(u"POST", parts.objectName, error);
  if (error.code != 0) return InternetFailure(u"open request failed because: ", error, answer);
  if (!request) {
    LogError(u"Can´t open Http request.");
    return 1;
  }

  // Without arguments nothing is sent, and the status below cannot be read.
  if (!mPostArguments.empty()) {
    const std::string body = ToLatin1(mPostArguments);
    if (!request->SendRequest("Content-Type: application/x-www-form-urlencoded", body, error)) {
      if (error.code != 0) {
        const std::int32_t result = InternetFailure(u"send the request failed because: ", error, answer);
        LogError(u"%s", error.text);
        return result;
      }
      LogError(u"Can´t send request.");
      return 1;
    }
  }

  std::uint32_t status = 0;
  if (!request->QueryInfoStatusCode(status)) {
    LogError(u"Can´t read status code.");
    return 2;
  }
  // For any other status the body is not read, and answer keeps what the caller had in it.
  if (status != 200) return static_cast<std::int32_t>(status);

  // Each byte becomes the character of the same value, so the answer's 8-bit text comes through whole.
  answer.clear();
  char buffer[4096];
  // Bodies over 4096 bytes arrive in pieces; as bytes are converted one by one, a cut between two
  // pieces cannot split a character.
  for (std::size_t count; (count = request->Read(buffer, sizeof buffer)) > 0;) {
    answer += FromLatin1(std::string_view(buffer, count));
  }
  return 0;
}

}  // namespace freshen
