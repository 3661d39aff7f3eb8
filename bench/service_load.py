#!/usr/bin/env python3
"""Bounded load on the reference service's instances, on loopback only: a fixed number of quick
checks and status reports, spread over the instances in turn, from a fixed number of threads, each
request on its own TLS connection as the client makes it. Stops at the count or at the time limit,
whichever comes first. Prints requests per second and latency percentiles per kind, and writes the
update ids of the acknowledged reports (one per line) to the file given with --acknowledged."""
import argparse
import socket
import ssl
import sys
import threading
import time
import urllib.parse

PATH = "/Freshen/TesfrWebservice.asmx/"


def form(name, document):
    # The client's form: the document form-encoded twice.
    return name + "=" + urllib.parse.quote_plus(urllib.parse.quote_plus(document))


def check_form():
    return form("QuickCheckXML", "<QuickCheck><Version>5.0.78</Version><ProgramName>Demo Tool</ProgramName>"
                "<ProgramVersionNumber>1.2.3</ProgramVersionNumber></QuickCheck>")


def report_form(update_id):
    return form("UpdateStatusXML", "<UpdateStatus><Version>5.0.78</Version><MAC /><IsStub>0</IsStub>"
                f"<Status>1</Status><UpdateId>{update_id}</UpdateId></UpdateStatus>")


def post(context, port, method, body, timeout):
    request = (f"POST {PATH}{method} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\n"
               f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n{body}").encode("ascii")
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as raw:
        with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
            tls.sendall(request)
            answer = b""
            while chunk := tls.recv(65536):
                answer += chunk
    return int(answer.split(b" ", 2)[1])


def percentile(sorted_values, fraction):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(fraction * len(sorted_values)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports", required=True, help="the instances' ports, separated by commas")
    parser.add_argument("--ca", required=True)
    parser.add_argument("--checks", type=int, default=1000)
    parser.add_argument("--reports", type=int, default=1000)
    parser.add_argument("--threads", type=int, default=32)
    parser.add_argument("--limit", type=float, default=120, help="seconds for the whole run")
    parser.add_argument("--acknowledged", required=True)
    args = parser.parse_args()
    ports = [int(port) for port in args.ports.split(",")]
    context = ssl.create_default_context(cafile=args.ca)
    # Checks and reports interleaved; job i goes to instance i mod the count.
    jobs = []
    for i in range(max(args.checks, args.reports)):
        if i < args.checks:
            jobs.append(("check", None))
        if i < args.reports:
            jobs.append(("report", i + 1))
    lock = threading.Lock()
    next_job = [0]
    results = []  # (kind, seconds, status or None)
    acknowledged = []
    deadline = time.monotonic() + args.limit

    def work():
        while True:
            with lock:
                index = next_job[0]
                next_job[0] += 1
            if index >= len(jobs) or time.monotonic() >= deadline:
                return
            kind, update_id = jobs[index]
            body = check_form() if kind == "check" else report_form(update_id)
            method = "QuickCheck" if kind == "check" else "ReportUpdateStatus"
            start = time.monotonic()
            try:
                status = post(context, ports[index % len(ports)], method, body,
                              max(1.0, deadline - start))
            except (OSError, ValueError, IndexError):
                status = None
            took = time.monotonic() - start
            with lock:
                results.append((kind, took, status))
                if kind == "report" and status == 200:
                    acknowledged.append(update_id)

    began = time.monotonic()
    threads = [threading.Thread(target=work) for _ in range(args.threads)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.monotonic() - began
    with open(args.acknowledged, "w") as out:
        out.writelines(f"{update_id}\n" for update_id in sorted(acknowledged))

    print(f"{len(results)} of {len(jobs)} requests in {elapsed:.2f} s to {len(ports)} address(es), "
          f"{args.threads} at a time: {len(results) / elapsed:.0f} requests/s")
    print(f"{'kind':8} {'sent':>6} {'200':>6} {'other':>6} {'failed':>6} {'p50 ms':>8} {'p90 ms':>8} "
          f"{'p99 ms':>8} {'max ms':>8}")
    for kind in ("check", "report"):
        mine = [r for r in results if r[0] == kind]
        times = sorted(r[1] * 1000 for r in mine)
        ok = sum(1 for r in mine if r[2] == 200)
        failed = sum(1 for r in mine if r[2] is None)
        print(f"{kind:8} {len(mine):6} {ok:6} {len(mine) - ok - failed:6} {failed:6} "
              f"{percentile(times, 0.5):8.1f} {percentile(times, 0.9):8.1f} {percentile(times, 0.99):8.1f} "
              f"{(times[-1] if times else float('nan')):8.1f}")
    return 0 if len(results) == len(jobs) else 1


if __name__ == "__main__":
    sys.exit(main())
