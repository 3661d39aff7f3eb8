// The certificate chain's part in the signature check. Some trust providers accept a chain that ends in
// an untrusted root or stops short of one; the chain's own status tells. Revocation that could not be
// checked is the system's policy to judge, which the trust provider has applied already.
#pragma once

#include <windows.h>
#include <wincrypt.h>

namespace freshen::platform {

// True when the chain's error status refuses a signature that the trust provider accepted.
constexpr bool ChainRefusesSignature(DWORD errorStatus) {
  constexpr DWORD kLeftToPolicy = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  return (errorStatus & ~kLeftToPolicy) != CERT_TRUST_NO_ERROR;
}

}  // namespace freshen::platform
