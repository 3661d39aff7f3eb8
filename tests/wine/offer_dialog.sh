#!/usr/bin/env bash
# offer_dialog.sh HOST_BUILD WINDOWS_CLIENT WINE_RUN PKI_DIR SIGNED_WORKER DESKTOP ANSWER SCREENSHOTS
# The Windows client's dialog under Wine as a person meets it, in English, German and Japanese, against
# the reference service of the Linux test build (HOST_BUILD) on loopback: the interactive quick check
# (no silent option) runs on a desktop of its own (DESKTOP, freshen-test-desktop) on the test display,
# where ANSWER (freshen-test-dialog-answer) takes the dialog's screenshot into
# SCREENSHOTS/<look>-<language>.png, checks the picture, the texts against the catalogue and that the
# dialog's fonts draw all their characters (Japanese through the prefix's font links), and answers it.
# The update offer: Install fetches the signed worker (SIGNED_WORKER), which starts through the shell,
# and the run ends with 0 as on Linux. The paid upgrade offer: "install now" and Continue start the
# worker stub, the worker that an earlier worker step left in the product's cache folder, without the
# shell and without waiting, and the run ends with 0. The prefix trusts the test CA (PKI_DIR/ca.pem).
set -euo pipefail
host="$(cd "$1" && pwd)"; windows_client="$2"; wine_run="$3"; pki="$(cd "$4" && pwd)"
signed_worker="$5"; desktop="$6"; answer="$7"; screenshots="$8"
run="$(mktemp -d)"
service=""
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/service.sh"
cleanup() {
  stop_service
  rm -rf "$run"
}
trap cleanup EXIT

[ -x "$host/tools/freshen-service/freshen-service" ] ||
  fail "the Linux test build $host has no freshen-service (build it first)"
for file in "$signed_worker" "$desktop" "$answer"; do
  [ -f "$file" ] || fail "$file is missing (build the Windows tests first)"
done
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: the test needs the Windows tests' display"
mkdir -p "$screenshots" "$run/files"
cp "$signed_worker" "$run/files/TessikFreshenWorker.exe"
export FRESHEN_TEST_WORKER_SIGNER="Tessik Software Test Signer"
windows_path() { "$wine_run" winepath -w "$1" | tr -d '\r'; }
client="$(windows_path "$windows_client")"

# serve BUILDS...: the service anew with the product's builds; the client's settings point at it and
# its work folder starts empty.
serve() {
  stop_service
  {
    echo 'worker = ${BASE}TessikFreshenWorker.exe'
    echo '[Demo Tool]'
    for build in "$@"; do echo "build = $build"; done
    echo 'changes-url = https://www.tessik.example/demo-tool/changes'
    echo 'upgrade-info-url = https://www.tessik.example/demo-tool/2'
  } > "$run/catalogue.ini"
  start_service "$host" "$run" "$pki"
  point_client_at_service "$wine_run"
}

# answer_dialog LOOK LANGUAGE NAME [ANSWER OPTIONS...]: one interactive run answered by ANSWER. Sets
# `code` (the run's exit code as the shell sees it), `output` (ANSWER's lines) and `log` (the run's
# log lines without time, level and thread).
answer_dialog() {
  local look="$1" language="$2" name="$3"
  shift 3
  rm -f "$windows_work/"*.log "$windows_work/Demo Tool 1/arguments.txt"
  code=0
  output="$("$wine_run" "$desktop" --name "FreshenOffer$name" "$answer" --look "$look" --language "$language" \
    --shot "$(windows_path "$screenshots/$look-$name.png")" "$@" \
    --wait-for "$temp\\Tessik Software\\Tessik Freshen\\Demo Tool 1\\arguments.txt" -- \
    "$client" -QuickCheck -ProgramName "Demo Tool" -ProgramVersion 1.2.3 -InstalledLocation 'C:\Demo Tool' \
    -Language "$language" 2>&1)" || code=$?
  shopt -s nullglob
  local logs=("$windows_work/"*.log)
  shopt -u nullglob
  [ ${#logs[@]} -eq 1 ] || fail "$look-$name: the client wrote ${#logs[@]} logs, not one:"$'\n'"$output"
  log="$(tr -d '\r' < "${logs[0]}" | sed -E 's/^[0-9.]+ [0-9:]+ [A-Z]+: Tesfr:\[[0-9a-fA-F]+\] //')"
}
has_line() { grep -qxF -- "$1" <<< "$log"; }
worker_arguments() { cat "$windows_work/Demo Tool 1/arguments.txt" 2> /dev/null || true; }

languages=("1033 en" "1031 de" "1041 ja")

# The update offer: Install. The worker is fetched, checked and started through the shell, and the run
# ends at once with 0, as the Linux client does.
serve 1.2.3 1.2.9
worker="$temp\\Tessik Software\\Tessik Freshen\\Demo Tool 1\\TessikFreshenWorker.exe"
for entry in "${languages[@]}"; do
  language="${entry% *}"; name="${entry#* }"
  answer_dialog offer "$language" "$name" --offered 1.2.9
  [ "$code" -eq 0 ] || fail "offer-$name: the run ended with $code, not 0:"$'\n'"$output"$'\n'"$log"
  for line in "Status: -1" "ShellExecuteEx successful" "exitCodeApplication 0"; do
    has_line "$line" || fail "offer-$name: the log has no line \"$line\":"$'\n'"$log"
  done
  grep -qF "Try start application $worker per UseShellExecute with commandline: QuickCheck " <<< "$log" ||
    fail "offer-$name: the worker was not started through the shell:"$'\n'"$log"
  arguments="$(worker_arguments)"
  [[ "$arguments" == *$'\n-Language\n'"$language"$'\n'* ]] ||
    fail "offer-$name: the worker did not run with the run's language: $arguments"
  echo "offer-$name: $(grep '^screenshot:' <<< "$output"); Install started the worker, exit code 0"
done

# The paid upgrade offer: "install now" and Continue start the worker stub, which the offers above left in
# the product's cache folder, and the run ends with 0. The English run is in debug mode: its message
# boxes, the stub's among them, are confirmed as they come.
serve 1.2.3 2.0.0
for entry in "${languages[@]}"; do
  language="${entry% *}"; name="${entry#* }"
  [ "$name" = en ] && "$wine_run" reg add "$key" /v Debug /t REG_DWORD /d 1 /f > /dev/null
  [ -f "$windows_work/Demo Tool 1/TessikFreshenWorker.exe" ] || fail "upgrade-$name: no worker in the cache folder"
  answer_dialog upgrade "$language" "$name" --title "Demo Tool" --major 2
  [ "$code" -eq 0 ] || fail "upgrade-$name: the run ended with $code, not 0:"$'\n'"$output"$'\n'"$log"
  stub_line="-IsStubExe -ProgramName \"Demo Tool\" -Language $language -ProgramVersion \"2.0.0\" -ForceUpdate"
  for line in "Try start application $worker per CreateProcess with commandline: \"$worker\" $stub_line" \
              "CreateProcess successful" "Status: 8" "ExitCode 0"; do
    has_line "$line" || fail "upgrade-$name: the log has no line \"$line\":"$'\n'"$log"
  done
  expected=$'-IsStubExe\n-ProgramName\nDemo Tool\n-Language\n'"$language"$'\n-ProgramVersion\n2.0.0\n-ForceUpdate'
  [ "$(worker_arguments)" = "$expected" ] ||
    fail "upgrade-$name: the stub ran with"$'\n'"$(worker_arguments)"$'\n'"and not with"$'\n'"$expected"
  if [ "$name" = en ]; then
    "$wine_run" reg delete "$key" /v Debug /f > /dev/null
    boxes="$(sed -n 's/^message box: //p' <<< "$output" | tr -d '\r')"
    [ "$boxes" = $'TessikFreshen start\nTessikFreshenWorkerStub starting ...\nTessikFreshen end' ] ||
      fail "upgrade-$name: the debug mode's message boxes were"$'\n'"$boxes"
  fi
  echo "upgrade-$name: $(grep '^screenshot:' <<< "$output"); \"install now\" and Continue started the worker stub, exit code 0"
done
echo "screenshots: $screenshots"
