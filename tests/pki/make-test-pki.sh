#!/usr/bin/env bash
# Makes the certificates of the test build: a test CA that the test build trusts, a second CA that nobody
# trusts, TLS server certificates for the loopback service (good ones and broken ones: untrusted, for another
# host, expired, self-signed), and code-signing certificates for the worker.
# Usage: make-test-pki.sh <output folder> [openssl program]
# Idempotent: a complete set made by this same script is kept as it is; otherwise the whole set is made
# anew in a scratch folder and moved into place, so the folder never holds a mixed or partial set.
set -euo pipefail

out="${1:?usage: make-test-pki.sh <output folder> [openssl program]}"
openssl="${2:-openssl}"
days=9000

files=(ca.pem ca.key server.pem server.key untrusted-ca.pem untrusted-ca.key untrusted-server.pem
       untrusted-server.key wronghost-server.pem wronghost-server.key expired-server.pem expired-server.key
       selfsigned-server.pem selfsigned-server.key signer.pem signer.key othersigner.pem othersigner.key
       untrustedsigner.pem untrustedsigner.key)

stamp="$out/.made-by"
fingerprint="$("$openssl" dgst -sha256 -r "$0" | cut -d' ' -f1)"

complete=1
for f in "${files[@]}"; do
  [ -s "$out/$f" ] || complete=0
done
if [ "$complete" = 1 ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ]; then
  # Keep the set; refresh the times so the build sees its outputs as current.
  for f in "${files[@]}"; do touch "$out/$f"; done
  exit 0
fi

mkdir -p "$out"
work="$(mktemp -d "$out/.making.XXXXXX")"
trap 'rm -rf "$work"' EXIT

key() {
  "$openssl" genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/$1.key"
}

# Both CAs carry the same name: the untrusted one stands for an impostor.
ca() {
  key "$1"
  "$openssl" req -x509 -new -key "$work/$1.key" -subj "/CN=Tessik Freshen Test CA" -days "$days" \
    -sha256 -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out "$work/$1.pem"
}

# leaf <name> <issuing CA> <subject> <extensions> [expired]
# An expired leaf was valid for the year 2000 only: issued through a throw-away `openssl ca` set-up,
# the one way openssl 3.0 sets both dates of a certificate.
leaf() {
  local name="$1" issuer="$2" subject="$3" extensions="$4" expired="${5:-}"
  key "$name"
  "$openssl" req -new -key "$work/$name.key" -subj "$subject" -out "$work/$name.csr"
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "subjectKeyIdentifier=hash" \
    "authorityKeyIdentifier=keyid,issuer" "$extensions" >"$work/$name.ext"
  if [ -n "$expired" ]; then
    local db="$work/$name.db"
    mkdir "$db"
    : >"$db/index.txt"
    "$openssl" rand -hex 16 >"$db/serial"
    printf '%s\n' "[ca]" "default_ca=issuer" "[issuer]" "database=$db/index.txt" "serial=$db/serial" \
      "new_certs_dir=$db" "default_md=sha256" "policy=any" "unique_subject=no" "[any]" "commonName=supplied" \
      >"$db/ca.cnf"
    "$openssl" ca -batch -notext -config "$db/ca.cnf" -cert "$work/$issuer.pem" -keyfile "$work/$issuer.key" \
      -startdate 20000101000000Z -enddate 20001231000000Z -extfile "$work/$name.ext" \
      -in "$work/$name.csr" -out "$work/$name.pem" 2>/dev/null
    rm -rf "$db"
  else
    "$openssl" x509 -req -in "$work/$name.csr" -CA "$work/$issuer.pem" -CAkey "$work/$issuer.key" \
      -set_serial "0x$("$openssl" rand -hex 16)" -days "$days" -sha256 -extfile "$work/$name.ext" \
      -out "$work/$name.pem" 2>/dev/null
  fi
  rm -f "$work/$name.csr" "$work/$name.ext"
}

# A server certificate that signs itself, for the right names.
selfsigned() {
  key "$1"
  "$openssl" req -x509 -new -key "$work/$1.key" -subj "/CN=localhost" -days "$days" -sha256 \
    -addext "basicConstraints=critical,CA:FALSE" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -addext "keyUsage=critical,digitalSignature,keyEncipherment" -addext "extendedKeyUsage=serverAuth" \
    -out "$work/$1.pem"
}

tls='keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth'
codesign='keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning'

ca ca
ca untrusted-ca
leaf server ca "/CN=localhost" "subjectAltName=DNS:localhost,IP:127.0.0.1
$tls"
leaf untrusted-server untrusted-ca "/CN=localhost" "subjectAltName=DNS:localhost,IP:127.0.0.1
$tls"
leaf wronghost-server ca "/CN=wrong.example" "subjectAltName=DNS:wrong.example
$tls"
leaf expired-server ca "/CN=localhost" "subjectAltName=DNS:localhost,IP:127.0.0.1
$tls" expired
selfsigned selfsigned-server
leaf signer ca "/CN=Tessik Software Test Signer" "$codesign"
leaf othersigner ca "/CN=Someone Else" "$codesign"
leaf untrustedsigner untrusted-ca "/CN=Tessik Software Test Signer" "$codesign"

for f in "${files[@]}"; do mv -f "$work/$f" "$out/$f"; done
printf '%s\n' "$fingerprint" >"$stamp"
