// The code-signature check of a program file before the client starts it. Blocking, any thread.
// On Linux the signature is appended to the file (linux/signed_file.h: payload, DER of a detached
// CMS SignedData over it, 8-byte little-endian DER length, magic "TFSIGv1\0").
#pragma once

#include <string>

#include "platform/program_file.h"

namespace freshen::platform {

// True when the open file carries a valid signature of the expected signer that chains to the trust
// store. On refusal, `reason` tells why (for the log).
[[nodiscard]] bool VerifyCodeSignature(const ProgramFile& file, std::u16string& reason);

// The same for the file at the path, opened as ProgramFile opens it.
[[nodiscard]] bool VerifyCodeSignature(const std::u16string& path, std::u16string& reason);

}  // namespace freshen::platform
