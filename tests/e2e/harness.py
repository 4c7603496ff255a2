"""End-to-end harness: one program under its own Xvfb, with a temporary HOME and a fixture
HTTP server on 127.0.0.1. Python 3 standard library only.

    from harness import Session

    with Session("/path/to/program", env={"EXTRA": "1"}, name="ten-bai-thu") as s:
        s.server.add_page("/spa.html", "<!doctype html>" + s.server.report_script() + "...")
        s.write_file(s.config_home / "com.kelvaro.orvane.desktop" / "cai-dat.json", "{...}")
        s.start()                               # Xvfb is already up; this starts the program
        value = s.wait_report("ket-qua")        # what a page sent with report("ket-qua", value)
        s.assert_running()
        code = s.wait_exit(timeout=10)

    s = open_session(self, "/path/to/program")  # in a unittest.TestCase: entered now, left
                                                # when the test cleans up

Session
    root, home, config_home, data_home, cache_home, tmp    pathlib.Path folders of this run
    display                                                 ":N" of the private Xvfb
    server                                                  the FixtureServer
    start(args=())        starts the program in HOME with HOME/XDG_*/TMPDIR/DISPLAY set, on the
                          session's own D-Bus session bus
    stop()                ends the started program; start() may then run it again in the same
                          folders, display and server
    pid                   the started program's process id
    wait_report(key, timeout=30) -> value                  fails with a screenshot on time-out
                                                            or when the program has ended
    wait_exit(timeout=15) -> exit code                      (negative: killed by that signal)
    output() -> str       the program's stdout and stderr so far
    screenshot(label) -> path of a PNG of the whole screen
    write_file(path, text_or_bytes)                         creates parent folders
    xdotool(*args, check=True) -> CompletedProcess          xdotool on this display (text output
                                                            captured, 30 s time-out)
    focus(window)         gives the window the X input focus (no window manager runs)
    keys(*names)          presses keys one after another ("Tab", "ctrl+a", "Return")
    click(window, x, y)   a left click at window coordinates
    type_into_field(text) selects the focused field's text and types `text` over it, then reads
                          the field back (ctrl+a, ctrl+c) and types again until it holds `text`:
                          a loaded machine can drop the first keys that reach a new page
    clipboard(text=None)  sets the X clipboard to text, or reads it (None when it is empty)
    page_text(window) -> the page's visible text: a click on the margin, select all, copy
    wait_text(window, wanted, timeout=20) -> that text once it holds `wanted`; fails with a
                          screenshot on time-out
    windows_named(title) -> [window id]                     visible windows titled exactly so
    visible_windows() -> [window id]                        every visible window with a title
    wait_windows(title, timeout=30) -> [window id]          at least one; fails with a screenshot
                                                            on time-out or when the program ends
    wait_windows_gone(title, timeout=15) -> [window id]     those still there when none are left
                                                            or the time is up
    click(window_id, x, y)  a real mouse click at x, y inside the window (the user's own gesture)
    record_hand_offs(schemes=HAND_OFF_SCHEMES) -> path of a file that gets one line for every
                          address the program hands to the desktop: a recording script is made
                          the user's default handler of those schemes (XDG files)
    hand_offs() -> [address]  what reached that recorder so far
    hand_off_environments() -> ["NAME=value …"]  which of PROGRAM_SET_VARIABLES each hand-off
                          got ("" when none)
    read_settings() -> the program's settings file (config_home / SETTINGS) parsed, or None
    wait_settings(wanted, timeout=15)                       fails when the file does not come to
                                                            hold `wanted` in time
  Leaving the block kills the program (its whole process group), the session bus with what it
  started on demand (the accessibility bus), Xvfb and the server. When the block ends with an
  exception, a screenshot and the program's output are saved first into $ORVANE_E2E_ARTIFACTS
  (default ./e2e-artifacts).

FixtureServer (also usable alone: `with FixtureServer() as server:`)
    FixtureServer(host="127.0.0.1")   any loopback address: "127.0.0.2" plays another site
    origin                 "http://HOST:PORT";  url(path) -> origin + path
    add_page(path, text, content_type="text/html; charset=utf-8", status=200, headers=None)
    add_files(folder)      each file of the folder at "/" + its name, with its type
    add_route(path, function(request) -> (status, headers_dict, body_bytes))  for dynamic answers
    requests               list of Request(method, path, headers, body) in arrival order
    reports                {key: value} received on POST /report
    wait_report(key, timeout) -> value   (TimeoutError when it does not come)
    report_script()        a <script> defining report(key, value) -> Promise, which POSTs
                           {"key": key, "value": value} to this server's /report (text/plain,
                           no preflight; answers carry Access-Control-Allow-Origin: *)
    page(title, body, head="") -> an HTML page: <title> (none when title is None), head, then
                           report_script() in its head; body in its body
    stop()                 stops listening: new connections are refused (open ones may finish)
    resume()               listens again on the same port, with the same routes and records
FOLLOW_SCRIPT              a <script> for a page's head: pause(ms) -> Promise, and follow(address),
                           which clicks a link to the address as a user would
  Unknown paths answer 404.

Also, for programs run outside a Session (the benchmarks):
    start_xvfb(log=None) -> (process, ":N")  a private Xvfb of SCREEN size, its messages to log
    user_folders(home, runtime, tmp) -> {variable: path}   makes HOME/.config, .local/share,
                           .cache, the runtime folder (mode 0700) and tmp
    desktop_environment(folders, display) -> env   those folders, DISPLAY, PATH, C.UTF-8, GTK on
                           X11 without the accessibility bus
    start_session_bus(env) -> (process, address)   a D-Bus session bus in a process group of its
                           own, so that kill_group ends it with the services it started
    kill_group(process)    ends a process started with start_new_session=True and all it started
    stop_process(process, timeout=10)     terminates, kills after timeout s, reaps
"""

import collections
import json
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

Request = collections.namedtuple("Request", "method path headers body")

SCREEN = "1366x900x24"

SETTINGS = "com.kelvaro.orvane.desktop/cai-dat.json"

HAND_OFF_SCHEMES = ("http", "https", "mailto", "tel", "ftp")
# What the program sets for itself or the web engine where the machine draws in software (the
# tests' machine), and none of which the tests set themselves.
PROGRAM_SET_VARIABLES = ("GDK_GL", "__EGL_VENDOR_LIBRARY_FILENAMES")

FOLLOW_SCRIPT = """<script>
const pause = ms => new Promise(done => setTimeout(done, ms));
function follow(address) {
  const link = document.createElement('a');
  link.href = address;
  document.body.append(link);
  link.click();
}
</script>"""


def artifacts_dir():
    folder = pathlib.Path(os.environ.get("ORVANE_E2E_ARTIFACTS", "e2e-artifacts"))
    folder.mkdir(parents=True, exist_ok=True)
    return folder


class FixtureServer:
    def __init__(self, host="127.0.0.1"):
        self._lock = threading.Condition()
        self._routes = {}
        self.requests = []
        self.reports = {}
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self, status, headers, body):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.send_header("Cache-Control", "no-store")
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                path = self.path.split("?", 1)[0]
                request = Request(self.command, self.path, dict(self.headers), body)
                with server._lock:
                    server.requests.append(request)
                if self.command == "OPTIONS":
                    return self._answer(204, {"Access-Control-Allow-Methods": "GET, POST"}, b"")
                if path == "/report" and self.command == "POST":
                    try:
                        sent = json.loads(body.decode("utf-8"))
                        key, value = sent["key"], sent.get("value")
                    except (ValueError, KeyError, TypeError):
                        return self._answer(400, {}, b"bad report")
                    with server._lock:
                        server.reports[key] = value
                        server._lock.notify_all()
                    return self._answer(204, {}, b"")
                route = server._routes.get(path)
                if route is None:
                    return self._answer(404, {"Content-Type": "text/plain"}, b"not found")
                status, headers, payload = route(request)
                self._answer(status, headers, payload)

            do_GET = do_POST = do_HEAD = do_OPTIONS = _handle

        class Server(ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a page that goes away mid-request is not the test's business

        self._server_class, self._handler_class = Server, Handler
        self._http = None
        self._host = host
        self._listen(0)
        self.origin = "http://%s:%d" % (host, self._http.server_address[1])

    def _listen(self, port):
        self._http = self._server_class((self._host, port), self._handler_class)
        self._thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        if self._http is not None:
            self._http.shutdown()
            self._http.server_close()
            self._http = None

    def resume(self):
        if self._http is None:
            self._listen(int(self.origin.rsplit(":", 1)[1]))

    def url(self, path):
        return self.origin + path

    def add_route(self, path, function):
        self._routes[path] = function

    def add_page(self, path, text, content_type="text/html; charset=utf-8", status=200,
                 headers=None):
        body = text.encode("utf-8") if isinstance(text, str) else bytes(text)
        all_headers = {"Content-Type": content_type}
        all_headers.update(headers or {})
        self.add_route(path, lambda request: (status, all_headers, body))

    def add_files(self, folder):
        """Serves each file of `folder` at "/" + its name, with its type."""
        types = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
                 ".css": "text/css; charset=utf-8", ".png": "image/png"}
        for file in pathlib.Path(folder).iterdir():
            self.add_page("/" + file.name, file.read_bytes(),
                          types.get(file.suffix, "application/octet-stream"))

    def report_script(self):
        return ("<script>window.report = function (key, value) { return fetch(%s, "
                "{method: 'POST', headers: {'Content-Type': 'text/plain'}, "
                "body: JSON.stringify({key: key, value: value === undefined ? null : value})}); };"
                "</script>" % json.dumps(self.url("/report")))

    def page(self, title, body, head=""):
        return ("<!doctype html><html><head><meta charset='utf-8'>%s%s%s</head><body>%s"
                "</body></html>" % ("" if title is None else "<title>%s</title>" % title, head,
                                    self.report_script(), body))

    def wait_report(self, key, timeout, still_waiting=lambda: True):
        deadline = time.monotonic() + timeout
        with self._lock:
            while key not in self.reports:
                left = deadline - time.monotonic()
                if left <= 0 or not still_waiting():
                    raise TimeoutError("no report %r within %.0f s" % (key, timeout))
                self._lock.wait(min(left, 0.2))
            return self.reports[key]

    def close(self):
        self.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_xvfb(log=None):
    read_end, write_end = os.pipe()
    messages = open(log, "ab") if log else subprocess.DEVNULL
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=messages)
    os.close(write_end)
    if log:
        messages.close()
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        process.kill()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number.decode().strip()


def user_folders(home, runtime, tmp):
    folders = {
        "HOME": home,
        "XDG_CONFIG_HOME": home / ".config",
        "XDG_DATA_HOME": home / ".local" / "share",
        "XDG_CACHE_HOME": home / ".cache",
        "XDG_RUNTIME_DIR": runtime,
        "TMPDIR": tmp,
    }
    for folder in folders.values():
        folder.mkdir(parents=True, exist_ok=True)
    runtime.chmod(0o700)
    return folders


def desktop_environment(folders, display):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update((name, str(folder)) for name, folder in folders.items())
    env.update({"DISPLAY": display, "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
    return env


def open_session(test, program, env=None, name=None):
    """A Session entered for a unittest.TestCase and left when it cleans up; named after the
    test method unless `name` says otherwise."""
    s = Session(program, env=env, name=name or test.id().rsplit(".", 1)[-1])
    test.addCleanup(s.__exit__, None, None, None)
    s.__enter__()
    return s


class Session:
    def __init__(self, program, env=None, name=None):
        self.program = str(program)
        self.extra_env = dict(env or {})
        self.name = name or pathlib.Path(self.program).name
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="orvane-e2e-"))
        self.home = self.root / "home"
        self.tmp = self.root / "tmp"
        self.runtime = self.root / "runtime"
        self._folders = user_folders(self.home, self.runtime, self.tmp)
        self.config_home = self._folders["XDG_CONFIG_HOME"]
        self.data_home = self._folders["XDG_DATA_HOME"]
        self.cache_home = self._folders["XDG_CACHE_HOME"]
        self.server = None
        self.display = None
        self._xvfb = None
        self._bus = None
        self._bus_address = None
        self._process = None
        self._log_path = self.root / "program.log"
        self._xvfb_log = self.root / "xvfb.log"
        self._hand_off_log = self.root / "da-mo.txt"

    # ---- life cycle ---------------------------------------------------------------------

    def __enter__(self):
        try:
            self.server = FixtureServer()
            self._xvfb, self.display = start_xvfb(self._xvfb_log)
            # Without a bus of its own the program's libraries may have one started for the
            # display (dbus-launch), with the accessibility bus on it: both outlive the session.
            self._bus, self._bus_address = start_session_bus(
                desktop_environment(self._folders, self.display))
        except BaseException:
            self._teardown()
            raise
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None:
            self._save_artifacts("failed")
        self._teardown()
        return False

    def environment(self):
        env = desktop_environment(self._folders, self.display)
        env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        env["DBUS_SESSION_BUS_ADDRESS"] = self._bus_address
        env.update(self.extra_env)
        return env

    def start(self, args=()):
        if self._process is not None:
            raise RuntimeError("the program has already been started")
        log = open(self._log_path, "ab")  # a restarted program adds to the same log
        self._process = subprocess.Popen([self.program, *args], env=self.environment(),
                                         cwd=self.home, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        return self

    def stop(self):
        if self._process is not None:
            kill_group(self._process)
            self._process = None

    def write_file(self, path, content):
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, str):
            path.write_text(content, encoding="utf-8")
        else:
            path.write_bytes(content)
        return path

    # ---- waiting ------------------------------------------------------------------------

    @property
    def pid(self):
        return self._process.pid

    def running(self):
        return self._process is not None and self._process.poll() is None

    def wait_report(self, key, timeout=30):
        try:
            return self.server.wait_report(key, timeout, still_waiting=self.running)
        except TimeoutError:
            if key in self.server.reports:
                return self.server.reports[key]
            shot = self._save_artifacts("no-report-" + key)
            state = "running" if self.running() else "ended with %s" % self._process.returncode
            raise AssertionError("no report %r within %s s (program %s; screenshot %s)\n%s" % (
                key, timeout, state, shot, self.output()[-4000:]))

    def wait_exit(self, timeout=15):
        try:
            return self._process.wait(timeout)
        except subprocess.TimeoutExpired:
            shot = self._save_artifacts("no-exit")
            raise AssertionError("the program still runs after %s s (screenshot %s)\n%s" % (
                timeout, shot, self.output()[-4000:]))

    def assert_running(self):
        if not self.running():
            # A program that could not open its display: what the X server said decides whose fault.
            xvfb = "Xvfb %s runs" % self.display if self._xvfb.poll() is None else \
                "Xvfb %s has ended with %s" % (self.display, self._xvfb.returncode)
            said = self._xvfb_log.read_text(errors="replace")[-2000:] if self._xvfb_log.exists() else ""
            raise AssertionError("the program has ended with %s\n%s\n%s\n%s" % (
                self._process.returncode, self.output()[-4000:], xvfb, said))

    # ---- windows ------------------------------------------------------------------------

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True, check=check, timeout=30)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", str(window))
        time.sleep(0.3)

    def keys(self, *names):
        for name in names:
            self.xdotool("key", "--clearmodifiers", name)
            time.sleep(0.15)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", str(window), str(x), str(y))
        self.xdotool("click", "1")
        time.sleep(0.2)

    def type_into_field(self, text, attempts=4):
        held = None
        for _ in range(attempts):
            self.keys("ctrl+a")
            self.xdotool("type", "--delay", "30", text)
            self.clipboard("-")
            self.keys("ctrl+a", "ctrl+c")
            held = self.clipboard()
            if held == text:
                return
        shot = self.screenshot("typed")
        raise AssertionError("the field holds %r, not %r (screenshot %s)" % (held, text, shot))

    def clipboard(self, text=None):
        env = {**os.environ, "DISPLAY": self.display}
        if text is not None:
            # xclip keeps serving the text from the background until another client takes over.
            subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(),
                           env=env, check=True, timeout=10, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            return text
        copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                                capture_output=True, timeout=10)
        return copied.stdout.decode("utf-8", "replace") if copied.returncode == 0 else None

    def page_text(self, window):
        """A window that does not take the keys (a modal dialog holds them) gives the empty
        text."""
        stale = self.clipboard("-")
        self.click(window, 6, 6)
        self.keys("ctrl+a", "ctrl+c")
        self.click(window, 6, 6)  # drops the selection again, for the screenshots
        deadline = time.monotonic() + 5
        while True:
            text = self.clipboard()
            if (text is not None and text != stale) or time.monotonic() > deadline:
                return "" if text in (None, stale) else text
            time.sleep(0.2)

    def wait_text(self, window, wanted, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            text = self.page_text(window)
            if wanted in text:
                return text
            if time.monotonic() > deadline:
                shot = self.screenshot("no-text")
                raise AssertionError("%r not in the page's text within %s s (screenshot %s)\n%s"
                                     % (wanted, timeout, shot, text))
            time.sleep(0.5)

    def windows_named(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title, check=False)
        return [int(x) for x in found.stdout.split()]

    def visible_windows(self):
        found = self.xdotool("search", "--onlyvisible", "--name", ".", check=False)
        return [int(x) for x in found.stdout.split()]

    def wait_windows(self, title, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assert_running()
            found = self.windows_named(title)
            if found:
                return found
            time.sleep(0.2)
        shot = self.screenshot("no-window")
        raise AssertionError("no window titled %r (screenshot %s)\n%s" % (
            title, shot, self.output()[-4000:]))

    def wait_windows_gone(self, title, timeout=15):
        deadline = time.monotonic() + timeout
        while self.windows_named(title) and time.monotonic() < deadline:
            time.sleep(0.2)
        return self.windows_named(title)

    def click(self, window_id, x, y):
        self.xdotool("mousemove", "--window", str(window_id), str(x), str(y), "click", "1")

    # ---- the desktop's default handler ----------------------------------------------------

    def record_hand_offs(self, schemes=HAND_OFF_SCHEMES):
        self._hand_off_log = self.root / "da-mo.txt"
        # Beside each address, which of the variables the program sets for itself or the web
        # engine came along (a value of the user's would be the user's, not the program's).
        recorder = self.write_file(self.root / "ghi-lai.sh", (
            '#!/bin/sh\nprintf "%%s\\n" "$(env | grep -E "^(%s)=" | tr "\\n" " ")" >> "%s"\n'
            'printf "%%s\\n" "$1" >> "%s"\n') % ("|".join(PROGRAM_SET_VARIABLES),
                                                  self._hand_off_log.with_suffix(".moi-truong"),
                                                  self._hand_off_log))
        recorder.chmod(0o755)
        self.write_file(self.data_home / "applications" / "orvane-ghi-lai.desktop",
                        "[Desktop Entry]\nType=Application\nName=Ghi lai\nExec=%s %%u\n"
                        "NoDisplay=true\nMimeType=%s\n" % (
                            recorder, "".join("x-scheme-handler/%s;" % x for x in schemes)))
        self.write_file(self.config_home / "mimeapps.list", "[Default Applications]\n" + "".join(
            "x-scheme-handler/%s=orvane-ghi-lai.desktop\n" % x for x in schemes))
        return self._hand_off_log

    def hand_off_environments(self):
        try:
            return self._hand_off_log.with_suffix(".moi-truong").read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    def hand_offs(self):
        try:
            return self._hand_off_log.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []

    # ---- the program's settings file ----------------------------------------------------

    def read_settings(self):
        path = self.config_home / SETTINGS
        return json.loads(path.read_text(encoding="utf-8")) if path.exists() else None

    def wait_settings(self, wanted, timeout=15):
        deadline = time.monotonic() + timeout
        while self.read_settings() != wanted and time.monotonic() < deadline:
            time.sleep(0.1)
        found = self.read_settings()
        if found != wanted:
            raise AssertionError("settings %r, expected %r" % (found, wanted))

    def output(self):
        try:
            return self._log_path.read_bytes().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    # ---- evidence -----------------------------------------------------------------------

    def screenshot(self, label):
        target = artifacts_dir() / ("%s-%s-%d.png" % (self.name, label, int(time.time() * 1000)))
        if self.display is None:
            return None
        result = subprocess.run(["import", "-display", self.display, "-window", "root", str(target)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return target if result.returncode == 0 else None

    def _save_artifacts(self, label):
        shot = None
        try:
            shot = self.screenshot(label)
            log = artifacts_dir() / ("%s-%s.log" % (self.name, label))
            log.write_text(self.output(), encoding="utf-8")
        except (OSError, subprocess.SubprocessError):
            pass
        return shot

    def _teardown(self):
        if self._process is not None:
            kill_group(self._process)
        if self._bus is not None:
            kill_group(self._bus)
        if self._xvfb is not None:
            stop_process(self._xvfb)
        if self.server is not None:
            self.server.close()
        shutil.rmtree(self.root, ignore_errors=True)


def start_session_bus(env):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    address = bus.stdout.readline().strip()
    bus.stdout.close()
    if not address:
        kill_group(bus)
        raise RuntimeError("dbus-daemon gave no address")
    return bus, address


def stop_process(process, timeout=10):
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def kill_group(process):
    """Ends the program and whatever it started (the engine's helper processes)."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
