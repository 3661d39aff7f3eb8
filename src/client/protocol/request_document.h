// QuickCheck.xml, the request of an update check: the client, the machine and, in quick-check mode,
// the product. Built in memory; CallWebService prints and posts it.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <memory>

#include "info/program_info.h"

namespace freshen {

// The whole document, with the four product elements when `withProgramElements`. None when it
// cannot be created (out of memory). `error` is set to 0 and stays 0.
std::unique_ptr<TiXmlDocument> BuildQuickCheckDocument(const ProgramInfo& info, bool withProgramElements,
                                                       std::int32_t& error);

// The machine's hardware address; without text (and an error logged) when none is found.
void AddMacElement(TiXmlElement& root);

// The system's version, product type, language and bitness.
void AddOsElements(TiXmlElement& root);

// The product's name, version, language and installation date.
void AddProgramElements(TiXmlElement& root, const ProgramInfo& info);

}  // namespace freshen
