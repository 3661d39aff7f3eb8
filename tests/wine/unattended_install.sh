#!/usr/bin/env bash
# unattended_install.sh HOST_BUILD WINDOWS_CLIENT WINE_RUN PKI_DIR SIGNED_WORKER UNSIGNED_WORKER SIGNED_PROGRAMS
# The unattended install of the Windows build under Wine, with the options of the Linux demo's unattended
# road, against the reference service of the Linux test build (HOST_BUILD) on loopback, which offers a
# newer build and serves the worker: the client fetches the worker, checks its signature, starts it
# through the shell ("runas"), waits for it and ends with its exit code. Then the hostile side: a worker
# that is unsigned, signed by another signer of the trusted CA, or signed under the expected name by a CA
# the prefix does not trust is fetched, refused and removed; nothing starts and the run ends with 9.
# SIGNED_WORKER is the demo worker signed by the build's signer, UNSIGNED_WORKER the plain demo worker,
# SIGNED_PROGRAMS the folder of the test recorder signed by each of the test PKI's signers. The prefix
# trusts the test CA (PKI_DIR/ca.pem).
set -euo pipefail
host="$(cd "$1" && pwd)"; windows_client="$2"; wine_run="$3"; pki="$(cd "$4" && pwd)"
signed_worker="$5"; unsigned_worker="$6"; signed_programs="$7"
run="$(mktemp -d)"
service=""
windows_work=""
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  [ -n "$windows_work" ] && rm -rf "$windows_work"
  rm -rf "$run"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/service.sh"

[ -x "$host/tools/freshen-service/freshen-service" ] ||
  fail "the Linux test build $host has no freshen-service (build it first)"
for file in "$signed_worker" "$unsigned_worker" "$signed_programs/signer.exe" "$signed_programs/othersigner.exe" \
            "$signed_programs/untrustedsigner.exe"; do
  [ -f "$file" ] || fail "$file is missing (build the Windows tests first)"
done

cat > "$run/catalogue.ini" <<'CATALOGUE'
worker = ${BASE}TessikFreshenWorker.exe

[Demo Tool]
build = 1.2.3
build = 1.2.9
CATALOGUE
start_service "$host" "$run" "$pki"

# The client's folders in the build's prefix: its user's temporary folder holds the log and the worker.
point_client_at_service "$wine_run"
worker_folder="$windows_work/Demo Tool 1"
worker="$temp\\Tessik Software\\Tessik Freshen\\Demo Tool 1\\TessikFreshenWorker.exe"
export FRESHEN_TEST_WORKER_SIGNER="Tessik Software Test Signer"

# One unattended install with FILE served as the worker and the worker's exit code CODE (the demo worker
# and the recorder both end with it). Sets `code` (the client's exit code as the shell sees it: 8 bits),
# `log` (the run's log lines without time, level and thread) and `fetched` (the worker's downloads).
install_with() {
  cp "$1" "$run/files/TessikFreshenWorker.exe"
  rm -rf "$windows_work"
  local before
  before="$(grep -c 'GET /Freshen/TessikFreshenWorker.exe 200' "$run/requests" || true)"
  code=0
  FRESHEN_DEMO_WORKER_EXIT_CODE="$2" FRESHEN_TEST_EXIT_CODE="$2" "$wine_run" "$windows_client" \
    -QuickCheck -UpdateSilent -WriteCheckResultToReg -ProgramName "Demo Tool" -ProgramVersion 1.2.3 \
    -InstalledLocation 'C:\Demo Tool' -Language 1033 || code=$?
  fetched=$(( $(grep -c 'GET /Freshen/TessikFreshenWorker.exe 200' "$run/requests" || true) - before ))
  shopt -s nullglob
  local logs=("$windows_work/"*.log)
  shopt -u nullglob
  [ ${#logs[@]} -eq 1 ] || fail "the client wrote ${#logs[@]} logs in $windows_work, not one"
  log="$(tr -d '\r' < "${logs[0]}" | sed -E 's/^[0-9.]+ [0-9:]+ [A-Z]+: Tesfr:\[[0-9a-fA-F]+\] //')"
}
has_line() { grep -qxF -- "$1" <<< "$log"; }
# The number of the first line that begins with TEXT, or nothing.
line_of() { TEXT="$1" awk 'index($0, ENVIRON["TEXT"]) == 1 { print NR; exit }' <<< "$log"; }
stored() {  # the data of the value NAME under KEY, as reg shows it
  "$wine_run" reg query "$1" /v "$2" 2> /dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}

# The road: the signed demo worker runs with the product's command line and ends with 7, which the
# client passes on; its record of its arguments is what it leaves behind.
install_with "$signed_worker" 7
[ "$code" -eq 7 ] || fail "the install ended with $code, not the worker's 7:"$'\n'"$log"
[ "$fetched" -eq 1 ] || fail "the worker was downloaded $fetched times, not once"
[ -f "$worker_folder/arguments.txt" ] || fail "the worker did not run:"$'\n'"$log"
arguments="$(cat "$worker_folder/arguments.txt")"
window="$(sed -n '/^-WindowRec$/{n;p}' <<< "$arguments")"
[[ "$window" =~ ^-?[0-9]+\ -?[0-9]+$ ]] || fail "the worker was given no window position: $arguments"
expected_arguments="QuickCheck
UpdateSilent
WriteCheckResultToReg
-ProgramName
Demo Tool
-ProgramVersion
1.2.3
-InstalledLocation
C:\\Demo Tool\\
-Language
1033
-WindowRec
$window"
[ "$arguments" = "$expected_arguments" ] ||
  fail "the worker ran with"$'\n'"$arguments"$'\n'"and not with"$'\n'"$expected_arguments"
# The steps' lines, in their order on the worker's thread after the check's.
previous=0
for step in "NewProductVersion = 1.2.9" \
            "Downloading from: '${base}TessikFreshenWorker.exe' - to: $worker" \
            "Try start application $worker per UseShellExecute with commandline: QuickCheck UpdateSilent WriteCheckResultToReg -ProgramName \"Demo Tool\" -ProgramVersion 1.2.3 -InstalledLocation \"C:\\Demo Tool\\\\\" -Language 1033 -WindowRec \"$window\" " \
            "ShellExecuteEx successful" \
            "exitCodeApplication 7"; do
  has_line "$step" || fail "the log has no line \"$step\":"$'\n'"$log"
  at="$(line_of "$step")"
  [ "$at" -gt "$previous" ] || fail "the line \"$step\" comes before the step ahead of it:"$'\n'"$log"
  previous=$at
done
has_line "Status: -1" || fail "the update's start was not reported (status -1):"$'\n'"$log"
! grep -q '^ExitCode ' <<< "$log" || fail "the dialog ended the run, not the worker step:"$'\n'"$log"
echo "installed: the signed worker ran with the product's command line and its exit code 7 came back"

# A worker that ends with -1 says that another instance runs: the client ends with -1 (255 for the
# shell) and leaves the calling product the update result 0 with the text that says so.
install_with "$signed_worker" -1
[ "$code" -eq 255 ] || fail "the install ended with $code, not the worker's -1 (255):"$'\n'"$log"
has_line "exitCodeApplication -1" || fail "the log has no line \"exitCodeApplication -1\":"$'\n'"$log"
for stored_key in "$key\\Demo Tool" "$key\\Demo Tool\\1.2.3"; do
  [ "$(stored "$stored_key" UpdateResult)" = 0x0 ] ||
    fail "$stored_key holds the UpdateResult \"$(stored "$stored_key" UpdateResult)\", not 0"
  text="$(stored "$stored_key" UpdateResultString)"
  [ "$text" = "An other instance of the Tessik Freshen is still running." ] ||
    fail "$stored_key holds the UpdateResultString \"$text\""
done
echo "another instance: -1 came back and the text for the calling product is stored"

# The hostile side. Each row: the file served as the worker, and the start of the refusal's reason in
# the line "The worker <path> may not be started: <reason>" ("started" for the control row, the test
# recorder signed by the expected signer, which shows that the recorder's other signatures are what the
# refusals see). Every refused worker was fetched, is removed, and nothing ran.
cases=(
  "started|$signed_programs/signer.exe"
  "the file carries no signature: |$unsigned_worker"
  "the signer is \"Someone Else\", not \"Tessik Software Test Signer\"|$signed_programs/othersigner.exe"
  "the signature does not verify: |$signed_programs/untrustedsigner.exe"
)
for row in "${cases[@]}"; do
  reason="${row%%|*}"; file="${row#*|}"
  name="$(basename "$file")"
  install_with "$file" 7
  [ "$fetched" -eq 1 ] || fail "$name: the worker was downloaded $fetched times, not once:"$'\n'"$log"
  if [ "$reason" = started ]; then
    [ "$code" -eq 7 ] || fail "$name: the install ended with $code, not the worker's 7:"$'\n'"$log"
    [ -f "$worker_folder/arguments.txt" ] || fail "$name: the worker did not run"
    echo "$name: started"
    continue
  fi
  [ "$code" -eq 9 ] || fail "$name: the install ended with $code, not 9 (the worker was not started):"$'\n'"$log"
  [ -n "$(line_of "The worker $worker may not be started: $reason")" ] ||
    fail "$name: the log has no line \"The worker $worker may not be started: $reason...\":"$'\n'"$log"
  for line in "Try start application" "exitCodeApplication"; do
    [ -z "$(line_of "$line")" ] || fail "$name: the log says \"$line\":"$'\n'"$log"
  done
  has_line "ExitCode 9" || fail "$name: the log has no line \"ExitCode 9\":"$'\n'"$log"
  has_line "Status: 1" || fail "$name: the failed worker run was not reported (status 1):"$'\n'"$log"
  [ ! -e "$worker_folder/arguments.txt" ] || fail "$name: the refused worker ran"
  [ ! -e "$worker_folder/TessikFreshenWorker.exe" ] || fail "$name: the refused worker was kept"
  echo "$name: refused ($reason...)"
done
