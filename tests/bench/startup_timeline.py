#!/usr/bin/env python3
"""Where a cold start of orvane spends its time: for each start, the moments (ms after spawn)
at which the program's own code first starts a thread (its libraries are linked by then), the
engine's network and web processes are started, the page's request reaches the server and the
page reports its load event. Read from the kernel's scheduler tracepoints (`perf record`, so
root), which cost the programs next to nothing, unlike a profiler.

Programs are started alternately, as startup_memory.py starts them (fresh HOME, session bus,
accessibility on); the table shows medians over the runs. On a shared machine a change of 20 ms
needs 15 or more runs to show.

    tests/bench/startup_timeline.py NAME=build-dir/bin/orvane [NAME=PROGRAM ...] [--runs 15]
"""

import argparse
import os
import signal
import statistics
import subprocess
import tempfile
import time

import startup_memory as bench
from harness import FixtureServer, start_xvfb, stop_process

MOMENTS = ("linked", "network process", "web process", "page request", "load event")


class Requests(list):
    """The fixture server's request log, with the moment each request came."""

    def append(self, request):
        super().append((time.monotonic(), request.path))


def scheduler_events(data, started):
    """(ms after `started`, process name, event) for every exec and fork that perf recorded."""
    text = subprocess.run(["perf", "script", "-i", data, "-F", "comm,pid,tid,time,event"],
                          capture_output=True, text=True, check=True).stdout
    for line in text.splitlines():
        fields = line.split()
        stamp = next((f for f in fields if f.endswith(":") and f[:-1].replace(".", "").isdigit()),
                     None)
        if stamp is None:
            continue
        yield (float(stamp[:-1]) - started) * 1000, fields[0], fields[-1].rstrip(":")


def one_start(program, server, fixture, display, bus, options):
    handle, data = tempfile.mkstemp(prefix="orvane-timeline-", suffix=".data")
    os.close(handle)
    perf = subprocess.Popen(["perf", "record", "-q", "-a", "-k", "CLOCK_MONOTONIC", "-o", data,
                             "-e", "sched:sched_process_exec,sched:sched_process_fork"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        server.requests = Requests()
        started = time.monotonic()
        run = bench.Started("orvane", bench.orvane_command(program, {}), server, fixture, display,
                            bus, options)
        run.close()
    finally:
        perf.send_signal(signal.SIGINT)
        perf.wait()
    moments = {"load event": run.load_ms}
    requested = [at for at, path in server.requests if path == "/backoffice"]
    if requested:
        moments["page request"] = (requested[0] - started) * 1000
    for ms, name, event in scheduler_events(data, started):
        if ms < 0:
            continue
        # The kernel keeps 15 characters of a process's name.
        if event == "sched:sched_process_fork" and name == os.path.basename(program)[:15]:
            moments.setdefault("linked", ms)
        elif event == "sched:sched_process_exec" and name.startswith("WebKitNetworkPr"):
            moments.setdefault("network process", ms)
        elif event == "sched:sched_process_exec" and name.startswith("WebKitWebProces"):
            moments.setdefault("web process", ms)
    os.unlink(data)
    return moments


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--nice", type=int, default=0)
    options = parser.parse_args()
    programs = [(name, os.path.abspath(path))
                for name, _, path in (p.partition("=") for p in options.programs)]
    results = {name: {moment: [] for moment in MOMENTS} for name, _ in programs}
    xvfb, display = start_xvfb()
    bus = bench.SessionBus()
    try:
        with FixtureServer() as server:
            fixture = bench.Fixture(server)
            for _ in range(options.runs):
                for name, program in programs:
                    for moment, ms in one_start(program, server, fixture, display, bus,
                                                options).items():
                        results[name][moment].append(ms)
    finally:
        bus.close()
        stop_process(xvfb)
    print("medians of %d interleaved starts, ms after spawn" % options.runs)
    print("%-12s" % "" + "".join("%17s" % moment for moment in MOMENTS))
    for name, moments in results.items():
        print("%-12s" % name + "".join(
            "%17.1f" % statistics.median(values) if values else "%17s" % "-"
            for values in moments.values()))


if __name__ == "__main__":
    main()
