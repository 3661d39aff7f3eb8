#!/usr/bin/env bash
# install-test.sh <folder of the .deb files>: installs the Debian packages onto this machine, runs the
# installed client's unattended quick check against the installed reference service on loopback, and
# purges them again, checking that nothing is left behind. Before that, the client package must refuse
# store and trust folders that someone other than root prepared, and lintian must find no error in
# them. Needs root (or sudo without a password); without, it says SKIPPED and why. Ends with PASSED,
# SKIPPED or FAILED.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
debs="$(cd "${1:?usage: install-test.sh <folder of the .deb files>}" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    exec sudo -n "$0" "$@"
  fi
  echo "Package test SKIPPED: it installs packages onto this machine and needs root or sudo without a password"
  exit 0
fi

client_deb="$(ls "$debs"/tessik-freshen_*.deb)"
maker_deb="$(ls "$debs"/tessik-freshen-maker-tools_*.deb)"
store=/var/lib/tessik-freshen
trust=/etc/tessik-freshen
ca_name=tessik-freshen-package-test
ca_file="/usr/local/share/ca-certificates/$ca_name.crt"
bundle=/etc/ssl/certs/ca-certificates.crt
export DEBIAN_FRONTEND=noninteractive

fail() { echo "Package test FAILED: $*" >&2; exit 1; }
ok() { echo "  ok: $*"; }

for package in tessik-freshen tessik-freshen-maker-tools; do
  if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
    fail "$package is on this machine already; purge it first (the test would remove it)"
  fi
done
for path in "$store" "$trust" "$ca_file"; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path exists already; remove it first"
done

work="$(mktemp -d)"
chmod 0755 "$work"  # apt-get reads the packages as its unprivileged user
service=""
cleanup() {
  [ -z "$service" ] || { kill "$service" 2>/dev/null; wait "$service" 2>/dev/null || true; }
  dpkg --purge tessik-freshen tessik-freshen-maker-tools >/dev/null 2>&1 || true
  rm -rf "$store" "$trust"
  if [ -e "$ca_file" ]; then
    rm -f "$ca_file"
    update-ca-certificates --fresh >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$client_deb" "$maker_deb" "$work/"
client_deb="$work/$(basename "$client_deb")"
maker_deb="$work/$(basename "$maker_deb")"

echo "== Debian's checks of the packages"
# Warnings are shown; an error fails the test.
lintian_ok=yes
lintian --fail-on error --tag-display-limit 0 "$client_deb" "$maker_deb" >"$work/lintian.log" 2>&1 || lintian_ok=no
grep -v '^running with root' "$work/lintian.log" | sed 's/^/  /' || true
[ "$lintian_ok" = yes ] || fail "lintian finds errors"
ok "lintian finds no error"

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
mode_of() { stat -c '%U:%G %a' "$1"; }

echo "== Store and trust folders prepared by someone else"
# Each row: what is there before the install, whether the package must refuse it, and what of it must
# outlive the purge of an accepting package.
rows=(
  "store folder writable by everyone|mkdir -m 0777 $store|refuse"
  "store folder of another user|mkdir -m 0755 $store && chown nobody $store|refuse"
  "store folder as a link|mkdir -m 0755 $work/elsewhere && ln -s $work/elsewhere $store|refuse"
  "database of another user in a sound store folder|mkdir -m 0755 $store && touch $store/machine.db && chown nobody $store/machine.db|refuse"
  "trust folder writable by its group|mkdir -m 0775 $trust|refuse"
  "store folder of root that nobody else may read|mkdir -m 0700 $store|accept"
  "the maker's certificate in the trust folder|mkdir -m 0755 $trust && install -m 0644 /dev/null $trust/worker-ca.pem|accept|$trust/worker-ca.pem"
)
for row in "${rows[@]}"; do
  IFS='|' read -r what setup expected kept <<<"$row"
  bash -c "$setup"
  before="$(find "$store" "$trust" -printf '%p %u %m\n' 2>/dev/null | sort || true)"
  if dpkg -i "$client_deb" >"$work/dpkg.log" 2>&1; then outcome=accept; else outcome=refuse; fi
  [ "$outcome" = "$expected" ] || { cat "$work/dpkg.log" >&2; fail "$what: the package did $outcome, expected $expected"; }
  if [ "$outcome" = refuse ]; then
    installed tessik-freshen && fail "$what: refused, yet the package counts as installed"
    grep -q 'tessik-freshen: refusing to install' "$work/dpkg.log" || fail "$what: no reason given"
    after="$(find "$store" "$trust" -printf '%p %u %m\n' 2>/dev/null | sort || true)"
    [ "$before" = "$after" ] || fail "$what: the refused install changed the folder"
  else
    [ "$(mode_of "$store")" = "root:root 755" ] || fail "$what: store folder left $(mode_of "$store")"
  fi
  dpkg --purge tessik-freshen >/dev/null 2>&1 || true
  [ -z "$kept" ] || [ -f "$kept" ] || fail "$what: the purge removed $kept"
  rm -rf "$store" "$trust"
  ok "$what: ${expected%e}ed"
done

echo "== Installing the packages"
# Every path the packages hold that the machine does not have yet must be gone after the purge.
new_paths=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || new_paths+=("$path")
done < <(for deb in "$client_deb" "$maker_deb"; do dpkg-deb --fsys-tarfile "$deb" | tar -t; done \
           | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' | sort -u)
bundle_count() { grep -c 'BEGIN CERTIFICATE' "$bundle"; }
count_before="$(bundle_count)"
apt-get install -y -q "$client_deb" "$maker_deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "apt-get install"; }
installed tessik-freshen && installed tessik-freshen-maker-tools || fail "the packages are not installed"
ok "installed $(basename "$client_deb") and $(basename "$maker_deb")"
[ "$(mode_of "$store")" = "root:root 755" ] || fail "store folder is $(mode_of "$store"), not root:root 755"
[ "$(mode_of "$trust")" = "root:root 755" ] || fail "trust folder is $(mode_of "$trust"), not root:root 755"
[ "$(mode_of "$store/workers")" = "root:root 700" ] || fail "workers folder is $(mode_of "$store/workers")"
ok "store, trust and worker folders are root's, 755, 755 and 700"
for program in tessik-freshen freshen-reg freshen-info freshen-service freshen-sign; do
  [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
done
[ -x /usr/libexec/tessik-freshen/freshen-launch-worker ] || fail "the worker launcher is not installed"
page="$(man -w tessik-freshen 2>/dev/null)" || fail "man -w tessik-freshen finds no manual"
dpkg -L tessik-freshen | grep -qxF "$page" || fail "man -w tessik-freshen gives $page, not the package's"
while IFS= read -r manual; do
  name="$(basename "$manual" .gz)"
  [ "$(man -w "${name##*.}" "${name%.*}" 2>/dev/null)" = "$manual" ] || fail "man does not find $manual"
done < <(dpkg -L tessik-freshen tessik-freshen-maker-tools | grep '^/usr/share/man/man./')
ok "man -w tessik-freshen: $page, and every manual of the packages is found"

echo "== The installed client's unattended quick check against the installed service"
bash "$root/tests/pki/make-test-pki.sh" "$work/pki" >/dev/null
cp "$work/pki/ca.pem" "$ca_file"
update-ca-certificates >/dev/null 2>&1 || fail "update-ca-certificates"
mkdir -p "$work/files" "$work/product" "$work/home"
cp "$root/tools/freshen-service/demo-catalogue.ini" "$work/catalogue.ini"
/usr/bin/freshen-service --cert "$work/pki/server.pem" --key "$work/pki/server.key" --port 0 \
  --port-file "$work/port" --catalogue "$work/catalogue.ini" --files "$work/files" \
  --reports "$work/reports.db" --quiet >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/service.log" >&2; fail "the installed service did not start"; }
base="https://localhost:$(cat "$work/port")/Freshen/"

# The user's own settings, logs and display stay out of it; the proxy variables too.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY \
    -u ALL_PROXY -u all_proxy -u no_proxy -u NO_PROXY \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" "$@"
}
product_key='HKCU\Software\Tessik\Tessik Freshen\Demo Tool'
run /usr/bin/freshen-reg add 'HKCU\Software\Tessik\Tessik Freshen' /v DebugUrl_v2 /d "$base" /f >/dev/null
set +e
run /usr/bin/tessik-freshen -QuickCheck -UpdateCheckSilent -WriteCheckResultToReg -ProgramName "Demo Tool" \
  -ProgramVersion 1.2.3 -InstalledLocation "$work/product" -Language 1033 -UpdateIntervalInHours 24
code=$?
set -e
[ "$code" -eq 6 ] || fail "the quick check ended with $code, not 6 (a newer build and a major upgrade)"
ok "exit code 6: a newer build and a major upgrade are available"
for key in "$product_key" "$product_key\\1.2.3"; do
  run /usr/bin/freshen-reg query "$key" /v UpdateResult | grep -q 'UpdateResult *REG_DWORD *0x1$' \
    || fail "$key holds no UpdateResult 1"
  run /usr/bin/freshen-reg query "$key" /v UpdateResultString | grep -q 'UpdateResultString *REG_SZ *[^ ]' \
    || fail "$key holds no UpdateResultString"
done
ok "UpdateResult 1 and UpdateResultString stored under the product and the version"
run /usr/bin/freshen-reg query 'HKLM\Software\Tessik\Tessik Freshen\Demo Tool\1.2.3' /v LastUpdateCheck \
  | grep -q 'LastUpdateCheck *REG_SZ *0$' || fail "the root run did not reset LastUpdateCheck to 0"
[ "$(mode_of "$store/machine.db")" = "root:root 644" ] || fail "machine.db is $(mode_of "$store/machine.db")"
# Users read the machine-wide store and cannot write it.
mkdir -p "$work/nobody" && chown nobody "$work/nobody"
as_nobody() { env XDG_CONFIG_HOME="$work/nobody" HOME="$work/nobody" setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
as_nobody /usr/bin/freshen-reg query 'HKLM\Software\Tessik\Tessik Freshen\Demo Tool\1.2.3' /v LastUpdateCheck \
  >/dev/null || fail "another user cannot read the machine-wide store"
if as_nobody /usr/bin/freshen-reg add 'HKLM\Software\Tessik\Tessik Freshen\Demo Tool\1.2.3' /v LastUpdateCheck \
     /d 99999999999 /f >/dev/null 2>&1; then
  fail "another user wrote the machine-wide store"
fi
ok "LastUpdateCheck reset in the machine-wide store (root:root 644): other users read it, cannot write it"

kill "$service"; wait "$service" 2>/dev/null || true; service=""
rm -f "$ca_file"
update-ca-certificates --fresh >/dev/null 2>&1 || fail "update-ca-certificates --fresh"

echo "== Purging the packages"
dpkg --purge tessik-freshen tessik-freshen-maker-tools >"$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
left=()
for path in "${new_paths[@]}" "$store" "$trust" "$ca_file" "/etc/ssl/certs/$ca_name.pem"; do
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
ca_line="$(sed -n 2p "$work/pki/ca.pem")"
if grep -qF "$ca_line" "$bundle" || [ "$(bundle_count)" != "$count_before" ]; then
  fail "the system's certificate bundle is not as before"
fi
for package in tessik-freshen tessik-freshen-maker-tools; do
  dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package"
done
ok "nothing left: ${#new_paths[@]} packaged paths, the store, the trust folder, the test CA"
echo "Package test PASSED"
