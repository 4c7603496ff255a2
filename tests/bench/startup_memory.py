#!/usr/bin/env python3
"""Cold start and memory of the orvane program next to Debian's Chromium in --app mode, both
opening the same spa page from a fixture server, under one Xvfb; orvane's memory after long use;
and the offline page's start with the server down next to Chromium opening the same page file.

Both run as a user starts them: no engine variables, the accessibility bridge as it comes. Each
start happens twice over: with a session bus (one dbus-daemon for the whole run, its
accessibility bus already started, as a desktop session has them) and with none at all.

For each start: a new temporary HOME (orvane: its settings file names the fixture server;
Chromium: a new --user-data-dir), the time from spawn until the page's load event reaches the
server, then, after the page has settled, the proportional set size (Pss) and the private memory
(Private_Clean + Private_Dirty of /proc/<pid>/smaps_rollup: not shared with any other process)
summed over the program and every process it started (orvane: WebKitWebProcess,
WebKitNetworkProcess; Chromium: zygotes, renderers, GPU and utility processes). Runs alternate
between the contenders; the tables show medians and each one's ratio to Chromium's.

The private memory's dirty part (what the processes wrote: heaps, stacks, relocated library data)
stays until they free it; its clean part (library pages only these processes map) the kernel may
drop at any time and read again when next used. A kernel that reclaims cold pages by itself (DAMON
on some virtual machines) drops orvane's clean pages within seconds and at random, so a single
reading can come out 40 MiB low; the medians hold, and the dirty column does not move with it.

The growth check starts orvane once more, reads its memory, then twice over opens and closes 50
receipt windows (a click in the page opens each, they close themselves once loaded) and 20 settings windows
(closed as a window manager's close button does) and reloads the page 50 times, reading the
memory after each round: the first round should stay within 10 % of the start, the second should
add next to nothing to the first. Readings are medians of three, a second apart.

The offline check stores offline data for orvane (with the test tool store_offline_data, found
beside the program), stops the server and starts orvane, which opens its offline order page;
Chromium opens the same page (giao-dien/ served from 127.0.0.1, as its modules load from no
file), where the page says it runs only in the program. Both are timed from spawn until the screen stops changing: the screen is read every
few milliseconds for 2.5 seconds and the time is that of the first reading from which on it
matches the last one (a blinking caret aside).

The machine may be shared: the load average before and after is printed, and --nice raises the
contenders' priority alike (root only) so that other work on the machine disturbs them less.

Needs Xvfb, xdotool, dbus-daemon and, for the Chromium column, `apt-get install chromium`.

    tests/bench/startup_memory.py build-dir/bin/orvane [--runs 9] [--settle 3]
        [--chromium /usr/bin/chromium] [--also NAME=PROGRAM ...] [--nice N]
        [--no-growth] [--no-offline] [--rounds 2]

--also adds another orvane build as a contender (to compare a change against the build before
it); --with-no-compositing adds orvane with WEBKIT_DISABLE_COMPOSITING_MODE=1 (as the end-to-end
tests run it).
"""

import argparse
import ctypes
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
from harness import (SCREEN, SETTINGS, FixtureServer, desktop_environment,  # noqa: E402
                     kill_group, start_session_bus, start_xvfb, stop_process, user_folders)
from test_offline_page import DATA as OFFLINE_DATA  # noqa: E402
from test_program import close_window  # noqa: E402

PAGES = pathlib.Path(__file__).resolve().parent.parent.parent / "giao-dien"
SETTINGS_TITLE = "Cài đặt ứng dụng Orvane"
MAIN_TITLE = "Orvane"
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
    if (order === 'cai-dat') OrvaneDesktop.openSettings().catch(() => {});
    else if (order === 'tai-lai') { location.reload(); return; }
  }
}
// Receipts open from the user's click, as at the front desk: the program opens no window a page
// asks for on its own more than a few times in a row.
document.addEventListener('click', () => window.open('/hoa-don', '_blank'));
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
    """Proportional, private (unshared) and private dirty memory of one process, in KiB."""
    figures = {}
    try:
        for line in pathlib.Path("/proc/%d/smaps_rollup" % pid).read_text().splitlines():
            name, _, rest = line.partition(":")
            if name in ("Pss", "Private_Clean", "Private_Dirty"):
                figures[name] = int(rest.split()[0])
    except (OSError, ValueError):
        pass
    dirty = figures.get("Private_Dirty", 0)
    return figures.get("Pss", 0), figures.get("Private_Clean", 0) + dirty, dirty


def memory_of(root):
    """Summed PSS, private and private dirty memory in KiB, and a short text per process. Other
    programs that map the same libraries lower PSS; private memory is this program's alone."""
    processes = descendants(root)
    memory = {pid: smaps_kib(pid) for pid in processes}
    return (*(sum(figures[i] for figures in memory.values()) for i in range(3)),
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


class SessionBus:
    """One session bus for the whole run, with its accessibility bus already started: what a
    desktop session offers every program it starts."""

    def __init__(self):
        self.process, self.address = start_session_bus(dict(os.environ))
        # The first program to ask would otherwise wait for the accessibility bus to start.
        subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                       env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)

    def close(self):
        kill_group(self.process)


def user_environment(home, display, bus):
    """What a user's desktop hands a program it starts: the harness's folders and display, the
    accessibility bridge left on, and the session bus when there is one."""
    env = desktop_environment(user_folders(home, home / "runtime", home / "tmp"), display)
    env.pop("NO_AT_BRIDGE", None)
    if bus is not None:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    return env


def write_settings(home, origin):
    settings = home / ".config" / SETTINGS
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"server_address": origin, "receipt_printer": None,
                                    "print_directly": True}), encoding="utf-8")


def orvane_command(program, extra_env):
    def command(server, home, env):
        write_settings(home, server.origin)
        env.update(extra_env)
        return [program]
    return command


def chromium_arguments(chromium, home, address):
    profile = home / "chromium-profile"
    profile.mkdir()
    return [chromium, "--app=" + address, "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--user-data-dir=" + str(profile)]


def chromium_command(chromium):
    def command(server, home, env):
        return chromium_arguments(chromium, home, server.url("/backoffice"))
    return command


def spawn(command, env, home, priority):
    def raise_priority():
        if priority:
            os.nice(-priority)
    return subprocess.Popen(command, env=env, cwd=home, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True, preexec_fn=raise_priority)


class Started:
    """A contender started in a fresh HOME on the fixture page, up to its load event."""

    def __init__(self, name, command_of, server, fixture, display, bus, options):
        self.name = name
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="orvane-bench-"))
        self.display = display
        env = user_environment(self.home, display, bus)
        command = command_of(server, self.home, env)
        fixture.reset()
        started = time.monotonic()
        self.process = spawn(command, env, self.home, options.nice)
        if not fixture.loaded.wait(options.timeout):
            self.close()
            raise RuntimeError("%s: the page did not report its load within %d s"
                               % (name, options.timeout))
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


def measure(name, command_of, server, fixture, display, bus, options):
    run = Started(name, command_of, server, fixture, display, bus, options)
    try:
        time.sleep(options.settle)
        pss, own, dirty, processes = memory_of(run.process.pid)
        return {"load_ms": run.load_ms, "pss_kib": pss, "private_kib": own, "dirty_kib": dirty,
                "processes": processes}
    finally:
        run.close()


def growth(program, server, fixture, display, bus, options):
    """Memory at the start and after each round of opening and closing windows and reloading, as
    one user session would: ((PSS, private) KiB at the start, [(PSS, private) after each round
    and a settle], [(round, phase, seconds, (PSS, private) right after it)], processes at the
    end)."""
    run = Started("orvane", orvane_command(program, {}), server, fixture, display, bus, options)
    try:
        start = settled_memory(run.process.pid, options.settle)
        rounds, phases = [], []

        def phase(number, label, count, step):
            began = time.monotonic()
            for _ in range(count):
                step()
            seconds = time.monotonic() - began
            phases.append((number, label % count, seconds, memory_of(run.process.pid)[:2]))

        main_window = run.wait_windows(MAIN_TITLE, present=True)[0]
        receipts = [0]

        def receipt_window():
            receipts[0] += 1
            fixture.receipt.clear()
            # On top first: a window an earlier contender left behind would take the click.
            subprocess.run(["xdotool", "windowraise", str(main_window), "mousemove", "--window",
                            str(main_window), "300", "200", "click", "1"],
                           env={**os.environ, "DISPLAY": display}, check=True, timeout=30)
            if not fixture.receipt.wait(options.timeout):
                raise RuntimeError("receipt window %d did not load" % receipts[0])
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

        for number in range(1, options.rounds + 1):
            phase(number, "%d receipt windows", options.receipts, receipt_window)
            phase(number, "%d settings windows", options.settings_windows, settings_window)
            phase(number, "%d reloads", options.reloads, reload)
            rounds.append(settled_memory(run.process.pid, options.settle))
        processes = memory_of(run.process.pid)[3]
        return start, rounds, phases, processes
    finally:
        run.close()


# ---- The screen, read through Xlib, to tell when a page has settled ----------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Samples of the screen: every 8th pixel of every 8th row, enough to see a page being drawn
    and cheap to compare."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                       ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = self.x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.connection)
        width, height, _ = SCREEN.split("x")
        self.width, self.height = int(width), int(height)

    def sample(self):
        image = self.x11.XGetImage(self.connection, self.root, 0, 0, self.width, self.height,
                                   0xFFFFFFFF, 2)  # all planes, ZPixmap
        if not image:
            raise RuntimeError("cannot read the screen")
        try:
            info = image.contents
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            # The right edge is left out: a scrollbar shown at first fades out seconds later.
            width = (info.width - 24) * info.bits_per_pixel // 8
            rows = [data[row * info.bytes_per_line:row * info.bytes_per_line + width:32]
                    for row in range(0, info.height, 8)]
            return b"".join(rows)
        finally:
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)

    def close(self):
        self.x11.XCloseDisplay(self.connection)


def difference(a, b):
    """The share of sampled pixels that differ."""
    return sum(x != y for x, y in zip(a, b)) / max(len(a), 1)


def time_to_settled(screen, process, started, watch_s):
    """Reads the screen until `watch_s` seconds after the spawn at `started`; gives the time in ms
    of the first reading from which on every reading matches the last one (under 0.2 % of the
    samples differ: a blinking caret aside). The watch ends before the offline page redraws a
    line of its header about three seconds after the start."""
    readings = []
    while time.monotonic() - started < watch_s:
        if process.poll() is not None:
            raise RuntimeError("the program ended with %s" % process.returncode)
        readings.append((time.monotonic(), screen.sample()))
        time.sleep(0.004)
    settled = readings[-1][1]
    first = None
    for at, sample in readings:
        if difference(sample, settled) < 0.002:
            if first is None:
                first = at
        else:
            first = None
    return (first - started) * 1000


def offline_start(name, store_tool, chromium, server, page, display, bus, options):
    """One start on the offline page with the server down: orvane on its stored data, or
    Chromium on the page at the address `page`. Gives ms from spawn to the settled screen."""
    home = pathlib.Path(tempfile.mkdtemp(prefix="orvane-bench-"))
    env = user_environment(home, display, bus)
    if name == "orvane":
        write_settings(home, server.origin)
        subprocess.run([store_tool, json.dumps(OFFLINE_DATA), "thu.ngan", "0"], env=env,
                       check=True, timeout=30, stdout=subprocess.DEVNULL)
        command = [options.program]
    else:
        command = chromium_arguments(chromium, home, page)
    screen = Screen(display)
    try:
        started = time.monotonic()
        process = spawn(command, env, home, options.nice)
        try:
            return time_to_settled(screen, process, started, options.offline_watch)
        finally:
            kill_group(process)
    finally:
        screen.close()
        shutil.rmtree(home, ignore_errors=True)


# ---- Report ------------------------------------------------------------------------------------

def ratio(value, reference):
    return "%.2f" % (value / reference) if reference else "-"


def print_starts(label, results, options):
    reference = None
    if "chromium --app" in results:
        runs = results["chromium --app"]
        reference = tuple(statistics.median(r[key] for r in runs)
                          for key in ("load_ms", "private_kib", "dirty_kib", "pss_kib"))
    print()
    print("%s: medians [lowest-highest] of %d interleaved runs; memory %.1f s after the load;"
          " ratios against Chromium" % (label, options.runs, options.settle))
    print("%-16s %22s %6s %22s %6s %22s %6s %22s %6s" % (
        "", "start to load (ms)", "ratio", "private (MiB)", "ratio", "of it dirty (MiB)", "ratio",
        "PSS (MiB)", "ratio"))
    for name, runs in results.items():
        columns = []
        for index, (key, scale) in enumerate((("load_ms", 1), ("private_kib", 1024),
                                              ("dirty_kib", 1024), ("pss_kib", 1024))):
            values = [r[key] / scale for r in runs]
            middle = statistics.median(values)
            columns.append("%10.1f [%4.0f-%4.0f] %6s" % (
                middle, min(values), max(values),
                ratio(middle * scale, reference[index] if reference else None)))
        print("%-16s %s" % (name, " ".join(columns)))


def print_growth(grown, options):
    start, rounds, phases, processes = grown
    print()
    print("growth, with a session bus (medians of three readings %.1f s after the load and"
          " after each round):" % options.settle)
    before = start
    for number, after in enumerate(rounds, 1):
        for what, index in (("private", 1), ("PSS", 0)):
            change = (after[index] - start[index]) / start[index] * 100
            step = (after[index] - before[index]) / before[index] * 100
            print("  round %d %-8s %7.1f -> %7.1f MiB  %+6.1f %% from the start, %+6.1f %% in"
                  " this round" % (number, what, start[index] / 1024, after[index] / 1024,
                                   change, step))
        before = after
    for number, label, seconds, (pss, own) in phases:
        print("  round %d %-22s %4.0f s, right after: private %.1f MiB, PSS %.1f MiB" % (
            number, label, seconds, own / 1024, pss / 1024))
    print("  at the end: %s" % ", ".join(processes))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the built orvane program")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between the load report and the memory reading")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PROGRAM",
                        help="another orvane build to start alongside")
    parser.add_argument("--nice", type=int, default=0,
                        help="raise the contenders' priority by this much (root only)")
    parser.add_argument("--with-no-compositing", action="store_true")
    parser.add_argument("--no-bus-runs", action="store_true",
                        help="leave out the starts without a session bus")
    parser.add_argument("--no-growth", action="store_true")
    parser.add_argument("--no-offline", action="store_true")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--receipts", type=int, default=50)
    parser.add_argument("--settings-windows", type=int, default=20)
    parser.add_argument("--reloads", type=int, default=50)
    parser.add_argument("--offline-watch", type=float, default=2.5,
                        help="seconds the screen is read after an offline start")
    parser.add_argument("--store-tool", help="store_offline_data (default: beside the program)")
    options = parser.parse_args()

    options.program = os.path.abspath(options.program)
    store_tool = options.store_tool or os.path.join(os.path.dirname(options.program),
                                                    "store_offline_data")
    chromium = options.chromium if os.access(options.chromium, os.X_OK) else None
    contenders = []
    if chromium:
        contenders.append(("chromium --app", chromium_command(chromium)))
    else:
        print("Chromium not found at %s; measuring orvane only." % options.chromium)
    contenders.append(("orvane", orvane_command(options.program, {})))
    for also in options.also:
        name, _, program = also.partition("=")
        contenders.append((name, orvane_command(os.path.abspath(program), {})))
    if options.with_no_compositing:
        contenders.append(("orvane no-comp", orvane_command(
            options.program, {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})))

    print("machine: %d processors, load average %.1f %.1f %.1f at the start" % (
        (os.cpu_count() or 0,) + os.getloadavg()), flush=True)
    xvfb, display = start_xvfb()
    bus = SessionBus()
    try:
        with FixtureServer() as server:
            fixture = Fixture(server)
            settings = [("with a session bus", bus)]
            if not options.no_bus_runs:
                settings.append(("without a session bus", None))
            tables = []
            for label, used_bus in settings:
                results = {name: [] for name, _ in contenders}
                for run in range(1, options.runs + 1):
                    for name, command_of in contenders:
                        figures = measure(name, command_of, server, fixture, display, used_bus,
                                          options)
                        results[name].append(figures)
                        print("%s, run %d  %-15s load %7.0f ms  private %7.1f MiB (dirty %.1f)"
                              "  PSS %7.1f MiB  (%s)" % (label, run, name, figures["load_ms"],
                                                         figures["private_kib"] / 1024,
                                                         figures["dirty_kib"] / 1024,
                                                         figures["pss_kib"] / 1024,
                                              ", ".join(figures["processes"])), flush=True)
                tables.append((label, results))
            grown = None if options.no_growth else growth(options.program, server, fixture,
                                                          display, bus, options)
            offline = {}
            if not options.no_offline:
                server.stop()
                names = (["chromium"] if chromium else []) + ["orvane"]
                with FixtureServer() as pages:
                    pages.add_files(PAGES)
                    for run in range(1, options.runs + 1):
                        for name in names:
                            ms = offline_start(name, store_tool, chromium, server,
                                               pages.url("/mat-mang.html"), display, bus, options)
                            offline.setdefault(name, []).append(ms)
                            print("offline page, run %d  %-9s settled at %.0f ms" % (run, name, ms),
                                  flush=True)
                server.resume()
    finally:
        bus.close()
        stop_process(xvfb)

    for label, results in tables:
        print_starts(label, results, options)
    if grown:
        print_growth(grown, options)
    if offline:
        print()
        print("offline page with the server down, spawn to a settled screen (ms), medians of %d"
              " runs:" % options.runs)
        reference = None
        for name in offline:
            values = offline[name]
            middle = statistics.median(values)
            if name == "chromium":
                reference = middle
            print("  %-9s %7.0f [%4.0f-%4.0f]  ratio %s" % (
                name, middle, min(values), max(values), ratio(middle, reference)))
    print()
    print("load average %.1f %.1f %.1f at the end" % os.getloadavg())


if __name__ == "__main__":
    main()
