#!/usr/bin/env python3
"""Cold start and memory of the orvane program next to Debian's Chromium in --app mode, both
opening the same spa page from a fixture server, under one Xvfb; then orvane's memory after long
use.

For each run: a new temporary HOME (orvane: its settings file names the fixture server; Chromium:
a new --user-data-dir), the time from spawn until the page's load event reaches the server, then,
after the page has settled, the proportional set size (Pss of /proc/<pid>/smaps_rollup) summed
over the program and every process it started (orvane: WebKitWebProcess, WebKitNetworkProcess;
Chromium: zygotes, renderers, GPU and utility processes). Runs alternate between the contenders;
the table shows medians and each one's ratio to Chromium's. Orvane runs as a user starts it, with
no engine variables.

The growth check then starts orvane once more, reads its memory, opens and closes 50 receipt
windows (the page opens them, they close themselves once loaded) and 20 settings windows (closed
as a window manager's close button does), reloads the page 50 times, and reads the memory again:
it should come back to within 10 % of the start. Both readings are medians of three, a second
apart; private memory (not shared with any other process) is shown next to PSS, which other
programs mapping the same libraries lower.

Needs Xvfb, xdotool and, for the Chromium column, `apt-get install chromium`.

    tests/bench/startup_memory.py build-dir/bin/orvane [--runs 7] [--settle 3]
        [--chromium /usr/bin/chromium] [--with-no-compositing] [--no-growth]

--with-no-compositing adds orvane with WEBKIT_DISABLE_COMPOSITING_MODE=1 (as the end-to-end tests
run it) as a third contender.
"""

import argparse
import json
import os
import pathlib
import queue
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
from test_program import close_window  # noqa: E402

SETTINGS_TITLE = "Cài đặt ứng dụng Orvane"
RECEIPT_TITLE = "Hóa đơn"

# A back-office page of modest size: styles, a table and a script that reports its load event,
# then takes orders from the benchmark (/lenh) for the growth check.
ROWS = "".join("<tr><td>%d</td><td>Khách %d</td><td>Gội đầu dưỡng sinh</td><td>%d.000 đ</td></tr>"
               % (n, n, 150 + n) for n in range(1, 61))
PAGE = """<!doctype html><html lang="vi"><head><meta charset="utf-8"><title>Quản lý spa</title>
<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;width:100%%}
td{border:1px solid #ccc;padding:4px}</style></head><body><h1>Lịch hẹn hôm nay</h1>
<table>%s</table><script>
async function obey() {
  for (;;) {
    let order = '';
    try {
      order = await (await fetch('/lenh', {method: 'POST'})).text();
    } catch (e) {
      await new Promise(done => setTimeout(done, 200));
    }
    if (order === 'hoa-don') window.open('/hoa-don', '_blank');
    else if (order === 'cai-dat') OrvaneDesktop.openSettings().catch(() => {});
    else if (order === 'tai-lai') { location.reload(); return; }
  }
}
window.addEventListener('load', () => {
  fetch('/da-tai', {method: 'POST', body: location.href});
  if (window.OrvaneDesktop) obey();
});
</script></body></html>""" % ROWS

RECEIPT = """<!doctype html><html lang="vi"><head><meta charset="utf-8"><title>%s</title>
<style>body{font-family:monospace;width:72mm}</style></head><body><h2>Spa Sen</h2>
<p>Gội đầu dưỡng sinh .... 150.000 đ</p><p>Massage chân ..... 200.000 đ</p>
<p><b>Tổng cộng ...... 350.000 đ</b></p><script>
window.addEventListener('load', async () => {
  await fetch('/hoa-don-tai', {method: 'POST'});
  window.close();
});
</script></body></html>""" % RECEIPT_TITLE


class Fixture:
    """The spa page, the receipt page, the load reports and the order channel to the page."""

    def __init__(self, server):
        self.loaded = threading.Event()
        self.receipt = threading.Event()
        self.at = None
        self.orders = queue.Queue()
        server.add_page("/backoffice", PAGE)
        server.add_page("/hoa-don", RECEIPT)
        server.add_route("/da-tai", self._record_load)
        server.add_route("/hoa-don-tai", self._record_receipt)
        server.add_route("/lenh", self._next_order)

    def _record_load(self, request):
        if self.at is None:
            self.at = time.monotonic()
            self.loaded.set()
        return 204, {}, b""

    def _record_receipt(self, request):
        self.receipt.set()
        return 204, {}, b""

    def _next_order(self, request):
        # Answered empty now and then, so a page that went away leaves no thread waiting long.
        try:
            order = self.orders.get(timeout=0.5)
        except queue.Empty:
            order = ""
        return 200, {"Content-Type": "text/plain"}, order.encode()

    def reset(self):
        self.at = None
        self.loaded.clear()
        self.receipt.clear()
        while not self.orders.empty():
            self.orders.get_nowait()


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
    found, pending = {}, [root]
    while pending:
        pid = pending.pop()
        if pid in names:
            found[pid] = names[pid]
            pending.extend(children.get(pid, []))
    return found


def smaps_kib(pid):
    """Proportional and private (unshared) memory of one process, in KiB."""
    figures = {}
    try:
        for line in pathlib.Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
            name, _, rest = line.partition(":")
            if name in ("Pss", "Private_Clean", "Private_Dirty"):
                figures[name] = int(rest.split()[0])
    except (OSError, ValueError):
        pass
    return figures.get("Pss", 0), figures.get("Private_Clean", 0) + figures.get("Private_Dirty", 0)


def memory_of(root):
    """Summed PSS and summed private memory in KiB, and a short text per process. Other programs
    that map the same libraries lower PSS; private memory is this program's alone."""
    processes = descendants(root)
    memory = {pid: smaps_kib(pid) for pid in processes}
    return (sum(pss for pss, _ in memory.values()), sum(own for _, own in memory.values()),
            sorted("%s %.1f MiB" % (processes[pid], memory[pid][0] / 1024)
                   for pid in processes))


def settled_memory(root, settle):
    """(PSS, private) in KiB after `settle` seconds: the median of three readings a second apart,
    so that one garbage collection in the engine does not decide the figure."""
    time.sleep(settle)
    readings = []
    for n in range(3):
        if n:
            time.sleep(1)
        readings.append(memory_of(root)[:2])
    return tuple(statistics.median(r[i] for r in readings) for i in (0, 1))


def orvane_command(program, server, home, env, extra_env):
    settings = home / ".config" / SETTINGS
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"server_address": server.origin, "receipt_printer": None,
                                    "print_directly": True}), encoding="utf-8")
    env.update(extra_env)
    return [program]


def chromium_command(chromium, server, home, env):
    profile = home / "chromium-profile"
    profile.mkdir()
    return [chromium, "--app=" + server.url("/backoffice"), "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--user-data-dir=" + str(profile)]


class Started:
    """A contender started in a fresh HOME on the fixture page, up to its load event."""

    def __init__(self, name, command_of, server, fixture, display, timeout):
        self.name = name
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="orvane-bench-"))
        self.display = display
        env = desktop_environment(user_folders(self.home, self.home / "runtime",
                                               self.home / "tmp"), display)
        command = command_of(server, self.home, env)
        fixture.reset()
        started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, cwd=self.home,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        if not fixture.loaded.wait(timeout):
            self.close()
            raise RuntimeError("%s: the page did not report its load within %d s"
                               % (name, timeout))
        self.load_ms = (fixture.at - started) * 1000

    def close(self):
        kill_group(self.process)
        shutil.rmtree(self.home, ignore_errors=True)

    def windows_named(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                               env={**os.environ, "DISPLAY": self.display},
                               capture_output=True, text=True, timeout=30)
        return [int(x) for x in found.stdout.split()]

    def wait_windows(self, title, present, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("%s ended with %s" % (self.name, self.process.returncode))
            found = self.windows_named(title)
            if bool(found) == present:
                return found
            time.sleep(0.05)
        raise RuntimeError("%s: window %r still %s after %d s" % (
            self.name, title, "missing" if present else "there", timeout))


def measure(name, command_of, server, fixture, display, options):
    run = Started(name, command_of, server, fixture, display, options.timeout)
    try:
        time.sleep(options.settle)
        pss, _, processes = memory_of(run.process.pid)
        return {"load_ms": run.load_ms, "pss_kib": pss, "processes": processes}
    finally:
        run.close()


def growth(program, server, fixture, display, options):
    """Memory at the start and after opening and closing windows and reloading, as one user
    session would: ((PSS, private) KiB at the start, the same after the last phase and a settle,
    [(phase, seconds, (PSS, private) right after it)], processes at the end)."""
    run = Started("orvane", lambda *a: orvane_command(program, *a, {}), server, fixture, display,
                  options.timeout)
    try:
        start = settled_memory(run.process.pid, options.settle)
        phases = []

        def phase(label, count, step):
            began = time.monotonic()
            for _ in range(count):
                step()
            seconds = time.monotonic() - began
            phases.append((label % count, seconds, memory_of(run.process.pid)[:2]))

        def receipt_window():
            fixture.receipt.clear()
            fixture.orders.put("hoa-don")
            if not fixture.receipt.wait(options.timeout):
                raise RuntimeError("a receipt window did not load")
            run.wait_windows(RECEIPT_TITLE, present=False)

        def settings_window():
            fixture.orders.put("cai-dat")
            close_window(display, run.wait_windows(SETTINGS_TITLE, present=True)[0])
            run.wait_windows(SETTINGS_TITLE, present=False)

        def reload():
            fixture.loaded.clear()
            fixture.at = None
            fixture.orders.put("tai-lai")
            if not fixture.loaded.wait(options.timeout):
                raise RuntimeError("the page did not load again after a reload")

        phase("%d receipt windows", options.receipts, receipt_window)
        phase("%d settings windows", options.settings_windows, settings_window)
        phase("%d reloads", options.reloads, reload)
        after = settled_memory(run.process.pid, options.settle)
        processes = memory_of(run.process.pid)[2]
        return start, after, phases, processes
    finally:
        run.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the built orvane program")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between the load report and the memory reading")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--with-no-compositing", action="store_true")
    parser.add_argument("--no-growth", action="store_true")
    parser.add_argument("--receipts", type=int, default=50)
    parser.add_argument("--settings-windows", type=int, default=20)
    parser.add_argument("--reloads", type=int, default=50)
    options = parser.parse_args()

    program = os.path.abspath(options.program)
    contenders = []
    if os.access(options.chromium, os.X_OK):
        contenders.append(("chromium --app",
                           lambda *a: chromium_command(options.chromium, *a)))
    else:
        print("Chromium not found at %s; measuring orvane only." % options.chromium)
    contenders.append(("orvane", lambda *a: orvane_command(program, *a, {})))
    if options.with_no_compositing:
        contenders.append(("orvane no-comp", lambda *a: orvane_command(
            program, *a, {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})))

    results = {name: [] for name, _ in contenders}
    xvfb, display = start_xvfb()
    try:
        with FixtureServer() as server:
            fixture = Fixture(server)
            for run in range(1, options.runs + 1):
                for name, command_of in contenders:
                    figures = measure(name, command_of, server, fixture, display, options)
                    results[name].append(figures)
                    print("run %d  %-15s load %7.0f ms   PSS %7.1f MiB   (%s)" % (
                        run, name, figures["load_ms"], figures["pss_kib"] / 1024,
                        ", ".join(figures["processes"])), flush=True)
            grown = None if options.no_growth else growth(program, server, fixture, display,
                                                          options)
    finally:
        stop_process(xvfb)

    medians = {name: (statistics.median(r["load_ms"] for r in runs),
                      statistics.median(r["pss_kib"] / 1024 for r in runs))
               for name, runs in results.items()}
    reference = medians.get("chromium --app")
    print()
    print("%-15s %6s %22s %7s %22s %7s" % ("", "runs", "start to load (ms)", "ratio",
                                          "PSS settled (MiB)", "ratio"))
    for name, runs in results.items():
        loads = [r["load_ms"] for r in runs]
        memory = [r["pss_kib"] / 1024 for r in runs]
        load, pss = medians[name]
        print("%-15s %6d %10.0f [%4.0f-%4.0f] %7s %10.1f [%4.0f-%4.0f] %7s" % (
            name, len(runs), load, min(loads), max(loads),
            "%.2f" % (load / reference[0]) if reference else "-",
            pss, min(memory), max(memory),
            "%.2f" % (pss / reference[1]) if reference else "-"))
    print("medians [lowest-highest] of %d interleaved runs each, PSS read %.1f s after the load;"
          " ratios against Chromium's medians" % (options.runs, options.settle))

    if grown:
        start, after, phases, processes = grown
        print()
        print("growth (medians of three readings from %.1f s after the load, then after the last"
              " phase):" % options.settle)
        for what, index in (("PSS", 0), ("private", 1)):
            change = (after[index] - start[index]) / start[index] * 100
            print("  %-8s %7.1f -> %7.1f MiB  %+6.1f %%  (%s)" % (
                what, start[index] / 1024, after[index] / 1024, change,
                "within 10 %" if change <= 10 else "MORE THAN 10 %"))
        for label, seconds, (pss, own) in phases:
            print("  %-22s %4.0f s, right after: PSS %.1f MiB, private %.1f MiB" % (
                label, seconds, pss / 1024, own / 1024))
        print("  at the end: %s" % ", ".join(processes))


if __name__ == "__main__":
    main()
