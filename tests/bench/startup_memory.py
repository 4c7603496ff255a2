#!/usr/bin/env python3
"""Cold start and memory of the orvane program next to Debian's Chromium in --app mode, both
opening the same spa page from a fixture server, under one Xvfb.

For each run: a new temporary HOME (orvane: its settings file names the fixture server; Chromium:
a new --user-data-dir), the time from spawn until the page's load event reaches the server, then,
after the page has settled, the proportional set size (Pss of /proc/<pid>/smaps_rollup) summed
over the program and every process it started (orvane: WebKitWebProcess, WebKitNetworkProcess;
Chromium: zygotes, renderers, GPU and utility processes). Runs alternate between the two; the
table shows medians. Needs Xvfb and, for the second column, `apt-get install chromium`.

    tests/bench/startup_memory.py build-dir/src/orvane [--runs 5] [--settle 5]
        [--chromium /usr/bin/chromium] [--no-compositing]

--no-compositing sets WEBKIT_DISABLE_COMPOSITING_MODE=1 for orvane, as the end-to-end tests do;
by default orvane runs as a user would start it.
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from harness import (SETTINGS, FixtureServer, desktop_environment,  # noqa: E402
                     kill_group, start_xvfb, stop_process, user_folders)

# A back-office page of modest size: styles, a table and a script that reports its load event.
ROWS = "".join("<tr><td>%d</td><td>Khách %d</td><td>Gội đầu dưỡng sinh</td><td>%d.000 đ</td></tr>"
               % (n, n, 150 + n) for n in range(1, 61))
PAGE = """<!doctype html><html lang="vi"><head><meta charset="utf-8"><title>Quản lý spa</title>
<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;width:100%%}
td{border:1px solid #ccc;padding:4px}</style></head><body><h1>Lịch hẹn hôm nay</h1>
<table>%s</table><script>
window.addEventListener('load', () => fetch('/da-tai', {method: 'POST', body: location.href}));
</script></body></html>""" % ROWS


class LoadClock:
    """Records when the page's load report arrives at the fixture server."""

    def __init__(self, server):
        self._arrived = threading.Event()
        self.at = None
        server.add_page("/backoffice", PAGE)
        server.add_route("/da-tai", self._record)

    def _record(self, request):
        if self.at is None:
            self.at = time.monotonic()
            self._arrived.set()
        return 204, {}, b""

    def reset(self):
        self.at = None
        self._arrived.clear()

    def wait(self, timeout):
        return self._arrived.wait(timeout)


def process_role(entry):
    """Chromium names every process "chromium"; its --type says which one it is."""
    try:
        # It may rewrite its command line as one text, so split at spaces as well.
        arguments = (entry / "cmdline").read_bytes().replace(b"\0", b" ").split()
    except OSError:
        return ""
    for argument in arguments:
        if argument.startswith(b"--type="):
            return ":" + argument[len(b"--type="):].decode(errors="replace")
    return ""


def descendants(root):
    """The process `root` and everything it started, still alive, as {pid: name}."""
    children = {}
    names = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The name sits in parentheses and may hold spaces; the parent follows the state.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        pid = int(entry.name)
        names[pid] = name + process_role(entry)
        children.setdefault(parent, []).append(pid)
    found, queue = {}, [root]
    while queue:
        pid = queue.pop()
        if pid in names:
            found[pid] = names[pid]
            queue.extend(children.get(pid, []))
    return found


def pss_kib(pid):
    try:
        for line in pathlib.Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def orvane_command(program, server, home, env, options):
    settings = home / ".config" / SETTINGS
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"server_address": server.origin, "receipt_printer": None,
                                    "print_directly": True}), encoding="utf-8")
    if options.no_compositing:
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    return [program]


def chromium_command(chromium, server, home, env, options):
    profile = home / "chromium-profile"
    profile.mkdir()
    return [chromium, "--app=" + server.url("/backoffice"), "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--user-data-dir=" + str(profile)]


def measure(name, command_of, server, clock, display, options):
    home = pathlib.Path(tempfile.mkdtemp(prefix="orvane-bench-"))
    try:
        env = desktop_environment(user_folders(home, home / "runtime", home / "tmp"), display)
        command = command_of(server, home, env, options)
        clock.reset()
        started = time.monotonic()
        process = subprocess.Popen(command, env=env, cwd=home, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            if not clock.wait(options.timeout):
                raise RuntimeError("%s: the page did not report its load within %d s"
                                   % (name, options.timeout))
            load_ms = (clock.at - started) * 1000
            time.sleep(options.settle)
            processes = descendants(process.pid)
            memory = {pid: pss_kib(pid) for pid in processes}
        finally:
            kill_group(process)
        return {"load_ms": load_ms, "pss_kib": sum(memory.values()),
                "processes": sorted("%s %.1f MiB" % (processes[pid], memory[pid] / 1024)
                                    for pid in processes)}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the built orvane program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds between the load report and the memory reading")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--no-compositing", action="store_true")
    options = parser.parse_args()

    program = os.path.abspath(options.program)
    contenders = [("orvane", lambda *a: orvane_command(program, *a))]
    if os.access(options.chromium, os.X_OK):
        contenders.append(("chromium --app", lambda *a: chromium_command(options.chromium, *a)))
    else:
        print("Chromium not found at %s; measuring orvane only." % options.chromium)

    results = {name: [] for name, _ in contenders}
    xvfb, display = start_xvfb()
    try:
        with FixtureServer() as server:
            clock = LoadClock(server)
            for run in range(1, options.runs + 1):
                for name, command_of in contenders:
                    figures = measure(name, command_of, server, clock, display, options)
                    results[name].append(figures)
                    print("run %d  %-15s load %7.0f ms   PSS %7.1f MiB   (%s)" % (
                        run, name, figures["load_ms"], figures["pss_kib"] / 1024,
                        ", ".join(figures["processes"])), flush=True)
    finally:
        stop_process(xvfb)

    print()
    print("%-15s %6s %22s %22s" % ("", "runs", "start to load (ms)", "PSS settled (MiB)"))
    for name, runs in results.items():
        loads = [r["load_ms"] for r in runs]
        memory = [r["pss_kib"] / 1024 for r in runs]
        print("%-15s %6d %10.0f [%4.0f-%4.0f] %10.1f [%4.0f-%4.0f]" % (
            name, len(runs), statistics.median(loads), min(loads), max(loads),
            statistics.median(memory), min(memory), max(memory)))
    print("medians [lowest-highest] of %d runs each, PSS read %.1f s after the load%s" % (
        options.runs, options.settle,
        "; orvane without compositing" if options.no_compositing else ""))


if __name__ == "__main__":
    main()
