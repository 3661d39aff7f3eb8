/*
 * Wraps a text in a fixed XML envelope, escaping it character by character, so that an XML
 * document given as text arrives as the string's content and not as child elements.
 */
#include "answer_envelope.h"

namespace freshen::service {

std::string ServiceStringResult(std::string_view text) {
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">";
  body.reserve(body.size() + text.size() + sizeof "</string>");
  for (const char c : text) {
    switch (c) {
      case '&':
        body += "&amp;";
        break;
      case '<':
        body += "&lt;";
        break;
      case '>':
        body += "&gt;";
        break;
      case '"':
        body += "&quot;";
        break;
      default:
        body += c;
    }
  }
  return body + "</string>";
}

}  // namespace freshen::service
