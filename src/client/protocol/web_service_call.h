// The one way the client talks to the update web service: a printed XML document as the single
// argument of a form posted to one method. Runs on the caller's thread; blocks for the whole post.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace freshen {

// The document as the printer gives it: four blanks of indentation per level, "\n" after each line.
std::string PrintDocument(const TiXmlDocument& document);

// Where a method of the service lives: DebugUrl_v2 when set, else the built-in base address, then
// "TesfrWebservice.asmx" and the method path.
std::u16string ServiceAddress(std::u16string_view methodPath);

// Posts the document (form-encoded twice) under `argumentName` to the method; 0 with the service's
// answer in `answer`, else PostUrl's error number. The document stays the caller's.
std::int32_t CallWebService(const TiXmlDocument& document, std::u16string_view argumentName,
                            std::u16string_view methodPath, std::u16string& answer);

}  // namespace freshen
