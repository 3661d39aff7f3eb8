// The service's answer to a QuickCheck request and the result code it leads to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/updater.h"

namespace freshen {

// The response document held as the text of the answer's root element, as UTF-8; empty when the
// answer is not XML or its root has no text. The answer holds one byte per character (as PostUrl
// gives it); those bytes are read as UTF-8 when the answer says so (a UTF-8 byte-order mark, or a
// declaration naming UTF-8 or no encoding) and as ISO 8859-1 otherwise.
std::string UnwrapServiceAnswer(std::u16string_view answer);

// Reads the response document (UTF-8) into the updater's members, the optional NewProductVersion,
// ChangesUrl and UpgradeInfoUrl included; elements that are missing or have no text, and a document
// that is not XML, leave them unchanged.
void LoadAndReadResponseXML(std::string_view response, QuickCheck& updater);

// The result code of a successful call whose response was read. A server error records the time
// of this check.
std::int32_t DecideResult(const QuickCheck& updater, bool quickCheck);

// The result code of a successful call from the service's answer as the call gave it: unwrapped,
// read and decided; an answer without a response document counts as a server not reached.
std::int32_t ReadServiceAnswer(std::u16string_view answer, QuickCheck& updater, bool quickCheck);

}  // namespace freshen
