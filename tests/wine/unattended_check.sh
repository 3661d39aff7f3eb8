#!/usr/bin/env bash
# unattended_check.sh HOST_BUILD WINDOWS_CLIENT WINE_RUN PKI_DIR
# The silent quick check of the Windows build, under Wine, against the reference service that the Linux
# test build (HOST_BUILD) starts on loopback, next to the same check of the Linux client: both must end
# with the same exit code, store the same values and write the same log lines (once the machine's own
# facts, paths, times and ids are set aside). The prefix trusts the test CA (PKI_DIR/ca.pem).
set -euo pipefail
host="$(cd "$1" && pwd)"; windows_client="$2"; wine_run="$3"; pki="$(cd "$4" && pwd)"
run="$(mktemp -d)"
service=""
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/service.sh"

for program in tessik-freshen tools/freshen-service/freshen-service tools/freshen-reg/freshen-reg; do
  [ -x "$host/$program" ] || fail "the Linux test build $host has no $program (build it first)"
done

mkdir -p "$run/files" "$run/product" "$run/home" "$run/config" "$run/cache" "$run/machine"
printf 'worker-bytes' > "$run/files/TessikFreshenWorker.exe"
cp "$(dirname "$0")/../../tools/freshen-service/demo-catalogue.ini" "$run/catalogue.ini"
start_service "$host" "$run" "$pki" --reports "$run/reports.db" --quiet
key='HKCU\Software\Tessik\Tessik Freshen'
arguments=(-QuickCheck -UpdateCheckSilent -WriteCheckResultToReg -ProgramName "Demo Tool" -ProgramVersion 1.2.3
           -Language 1033)

# The Linux client, in a home of its own.
linux_code=0
(
  export HOME="$run/home" XDG_CONFIG_HOME="$run/config" XDG_CACHE_HOME="$run/cache"
  export FRESHEN_TEST_MACHINE_STORE="$run/machine" FRESHEN_TEST_CA_FILE="$pki/ca.pem"
  "$host/tools/freshen-reg/freshen-reg" add "$key" /v DebugUrl_v2 /d "$base" /f > /dev/null
  "$host/tessik-freshen" "${arguments[@]}" -InstalledLocation "$run/product"
) || linux_code=$?
HOME="$run/home" XDG_CONFIG_HOME="$run/config" \
  "$host/tools/freshen-reg/freshen-reg" query "$key\\Demo Tool" > "$run/linux-values" || true

# The Windows client, in the build's prefix: its user's registry and temporary folder.
point_client_at_service "$wine_run"
windows_logs="$windows_work"
rm -rf "$windows_logs"
windows_code=0
"$wine_run" "$windows_client" "${arguments[@]}" -InstalledLocation 'C:\Demo Tool' || windows_code=$?
"$wine_run" reg query "$key\\Demo Tool" 2> /dev/null | tr -d '\r' > "$run/windows-values" || true

echo "exit codes: Linux $linux_code, Windows $windows_code"
[ "$linux_code" -eq 6 ] || fail "the Linux client ended with $linux_code, not 6 (newer build and major upgrade)"
[ "$windows_code" -eq "$linux_code" ] || fail "the Windows client ended with $windows_code, the Linux one with $linux_code"

# Values: the lines of both tools' query output below the key's own line.
values() { grep -E '^ +[^ ]' "$1" | sed -E 's/^ +//; s/ {4}/|/g' | sort; }
values "$run/linux-values" > "$run/linux-values.sorted"
values "$run/windows-values" > "$run/windows-values.sorted"
[ -s "$run/linux-values.sorted" ] || fail "the Linux client stored no values"
if ! diff -u "$run/linux-values.sorted" "$run/windows-values.sorted"; then
  fail "the stored values differ (- Linux, + Windows)"
fi

# Log lines: without time, level column and thread id, with the run's own paths, the machine's address,
# system release and kind and the line ends set aside; sorted, as the threads interleave differently.
log_lines() {
  tr -d '\r' | sed -E 's/^[0-9.]+ [0-9:]+ ([A-Z]+): Tesfr:\[[0-9a-fA-F]+\] /\1 /' \
    | sed -E -e 's#(StartParameter: ).*#\1<command line>#' \
             -e "s#${base}#<base>/#g" -e 's#https://(127\.0\.0\.1|localhost):[0-9]+/#<server>/#g' \
             -e 's#(to: ).*#\1<path>#' \
             -e 's#(Mac: |<MAC>)[0-9A-F:]+#\1<mac>#' -e 's#(Os Verison: |<OsVersion>)[0-9.]+#\1<release>#' \
             -e 's#(Os Type: |<OsProductType>)[A-Za-z]+#\1<kind>#' \
    | sort
}
shopt -s nullglob
linux_logs=("$run/cache/Tessik Software/Tessik Freshen/"*.log)
windows_log_files=("$windows_logs/"*.log)
[ ${#linux_logs[@]} -eq 1 ] || fail "the Linux client wrote ${#linux_logs[@]} logs, not one"
[ ${#windows_log_files[@]} -eq 1 ] || fail "the Windows client wrote ${#windows_log_files[@]} logs in $windows_logs, not one"
log_lines < "${linux_logs[0]}" > "$run/linux-log"
log_lines < "${windows_log_files[0]}" > "$run/windows-log"
if ! diff -u "$run/linux-log" "$run/windows-log"; then
  fail "the log lines differ (- Linux, + Windows)"
fi
echo "same exit code, $(wc -l < "$run/linux-values.sorted") stored values and $(wc -l < "$run/linux-log") log lines"
