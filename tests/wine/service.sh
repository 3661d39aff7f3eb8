# service.sh, sourced by the Wine tests: the reference service of the Linux test build on loopback, and
# the Windows client's settings and folders in the build's prefix. The caller defines `fail`.
# shellcheck shell=bash disable=SC2034  # the variables set here are the callers'

# start_service HOST_BUILD RUN PKI_DIR [SERVICE OPTIONS...]: starts HOST_BUILD's freshen-service on a
# free port of localhost (Wine refuses the certificate's IP address, 12038, where Windows accepts it;
# the service puts its own address into the worker's URL) with RUN/catalogue.ini and the files of
# RUN/files, its request lines in RUN/requests. Sets `service` (its process id; the caller stops it)
# and `base` (the web service's base address).
start_service() {
  local host="$1" run="$2" pki="$3"
  shift 3
  mkdir -p "$run/files"
  rm -f "$run/port"
  "$host/tools/freshen-service/freshen-service" --cert "$pki/server.pem" --key "$pki/server.key" \
    --listen localhost --port 0 --port-file "$run/port" --catalogue "$run/catalogue.ini" --files "$run/files" \
    "$@" > /dev/null 2> "$run/requests" &
  service=$!
  for _ in $(seq 1 100); do [ -s "$run/port" ] && break; sleep 0.1; done
  [ -s "$run/port" ] || fail "the reference service did not start"
  base="https://localhost:$(cat "$run/port")/Freshen/"
}

# stop_service: stops the service that start_service started, if it runs.
stop_service() {
  if [ -n "${service:-}" ]; then
    kill "$service" 2> /dev/null && wait "$service" 2> /dev/null
    service=""
  fi
  return 0
}

# point_client_at_service WINE_RUN: the client's values in the prefix's user registry cleared and its
# service address set to `base`. Sets `key` (the client's registry key), `temp` (the user's temporary
# folder as Windows names it) and `windows_work` (the client's work folder there, as Linux names it).
point_client_at_service() {
  key='HKCU\Software\Tessik\Tessik Freshen'
  "$1" reg delete 'HKCU\Software\Tessik' /f > /dev/null 2>&1 || true
  "$1" reg add "$key" /v DebugUrl_v2 /d "$base" /f > /dev/null
  temp="$("$1" cmd /c echo %TEMP% | tr -d '\r')"
  windows_work="$("$1" winepath -u "$temp" | tr -d '\r')/Tessik Software/Tessik Freshen"
}
