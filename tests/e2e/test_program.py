"""The built program end to end: start-up, the first page, the navigation policy and popups, and
closing the last window, on Xvfb against a fixture spa server on 127.0.0.1. Addresses handed to
the desktop arrive at a recording handler installed as the user's default through XDG files."""

import ctypes
import glob
import json
import os
import time
import unittest

from harness import FOLLOW_SCRIPT, SETTINGS, FixtureServer, Session, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")
REPLACEMENT_MALLOC = os.environ.get("ORVANE_REPLACEMENT_MALLOC", "")

# A same-origin link with a target of its own, clicked: how a page asks for a new window.
OPEN_IN_NEW_WINDOW = """<script>
function openInNewWindow(path) {
  const link = document.createElement('a');
  link.href = path;
  link.target = '_blank';
  document.body.append(link);
  link.click();
}
</script>"""


def web_processes(pid):
    """The engine's web processes the program `pid` has running, by process id."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read()
        except OSError:
            continue
        name = fields[fields.index("(") + 1:fields.rindex(")")]
        parent = int(fields[fields.rindex(")") + 2:].split()[1])
        if parent == pid and name == "WebKitWebProces":
            found.append(int(entry))
    return found


def processes_of(folder):
    """{pid: command line} of the processes whose command line or environment names `folder`."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ")
            with open("/proc/%s/environ" % entry, "rb") as environ:
                environment = environ.read()
        except OSError:
            continue
        if folder.encode() in command + environment:
            found[int(entry)] = command.decode(errors="replace")
    return found


def loads_gl_driver(pid):
    """Whether the process `pid` has a Mesa GL driver (dri/*_dri.so) loaded."""
    with open("/proc/%d/maps" % pid) as maps:
        return "_dri.so" in maps.read()


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display, window_id):
    """Asks a window to close the way a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError("cannot open display " + display)
    try:
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window_id
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the built program")
class ProgramTest(unittest.TestCase):
    def session(self):
        s = open_session(self, PROGRAM)
        s.record_hand_offs()
        self.s = s
        return s

    def store_server(self, s, address):
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": address, "receipt_printer": None, "print_directly": True}))

    def opened(self):
        return self.s.hand_offs()

    def wait_opened(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while len(self.opened()) < count and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.opened()

    def test_first_run_opens_the_setup_view_and_closing_it_ends_with_zero(self):
        s = self.session()
        s.start()
        windows = s.wait_windows("Orvane")
        self.assertEqual(len(windows), 1)
        time.sleep(1)
        s.assert_running()
        self.assertEqual(s.server.requests, [])
        self.assertFalse((s.config_home / SETTINGS).exists())
        close_window(s.display, windows[0])
        self.assertEqual(s.wait_exit(), 0)

    def test_stored_server_opens_its_backoffice(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """<script>
report('backoffice', {href: location.href, agent: navigator.userAgent,
                      bridge: typeof OrvaneDesktop});
</script>"""))
        s.start()
        seen = s.wait_report("backoffice")
        self.assertEqual(seen["href"], s.server.url("/backoffice"))
        self.assertTrue(seen["agent"].endswith(" OrvaneDesktop/1.1.0"), seen["agent"])
        self.assertEqual(seen["bridge"], "object")
        # The engine's process started before the window is the one the page runs in.
        self.assertEqual(len(web_processes(s.pid)), 1)
        # Drawn without a graphics processor, the window's own process loads no GL driver.
        if not glob.glob("/sys/class/drm/renderD*"):
            self.assertFalse(loads_gl_driver(s.pid))
        # The program preloads nothing into the engine's processes.
        with open("/proc/%d/environ" % web_processes(s.pid)[0], "rb") as environment:
            preloads = [entry for entry in environment.read().split(b"\0")
                        if entry.startswith(b"LD_PRELOAD=")]
        self.assertEqual(preloads, [])
        # The main window keeps its own title whatever the page is called.
        self.assertEqual(len(s.wait_windows("Orvane")), 1)
        self.assertEqual(s.windows_named("Quản lý spa"), [])
        fetched = [r for r in s.server.requests if r.path == "/backoffice"]
        self.assertEqual(fetched[0].headers.get("User-Agent"), seen["agent"])

    @unittest.skipUnless(REPLACEMENT_MALLOC, "ORVANE_REPLACEMENT_MALLOC names the test allocator")
    def test_an_allocator_loaded_ahead_of_the_c_library_leaves_the_page_working(self):
        # Whatever the web process's part does before the engine opens its display must not mix
        # the user's allocator with the C library's: the web process would abort there.
        s = open_session(self, PROGRAM, env={"LD_PRELOAD": REPLACEMENT_MALLOC})
        self.store_server(s, s.server.origin)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """<script>
report('backoffice', {bridge: typeof OrvaneDesktop});
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("backoffice")["bridge"], "object")
        time.sleep(1)
        s.assert_running()
        self.assertEqual(len(web_processes(s.pid)), 1)

    @unittest.skipIf(glob.glob("/sys/class/drm/renderD*"), "drawn with a graphics processor")
    def test_the_software_gl_driver_is_opened_first_only_where_nothing_is_preloaded_or_chosen(self):
        # The dynamic loader's log of the engine's processes says who opened the driver: the
        # program's part ahead of the engine, or the engine itself.
        cases = [
            ("nothing preloaded or chosen", {}, True),
            ("a library preloaded", {"LD_PRELOAD": "libz.so.1"}, False),
            ("a Mesa variable of the user's", {"GALLIUM_DRIVER": "llvmpipe"}, False),
            ("a GL vendor of the user's", {"__GLX_VENDOR_LIBRARY_NAME": "mesa"}, False),
            ("llvmpipe's threads of the user's", {"LP_NUM_THREADS": "2"}, False),
        ]
        for what, env, by_the_part in cases:
            with self.subTest(what):
                s = open_session(self, PROGRAM, name="gl-" + what.replace(" ", "-"))
                log = s.root / "ld"
                s.extra_env.update(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=str(log))
                s.start()
                s.wait_windows("Orvane")
                openers = []
                deadline = time.monotonic() + 20
                while not openers and time.monotonic() < deadline:
                    time.sleep(0.2)
                    for path in glob.glob(str(log) + ".*"):
                        with open(path, errors="replace") as lines:
                            openers += [line.rsplit("dynamically loaded by ", 1)[1].split()[0]
                                        for line in lines
                                        if "/swrast_dri.so [0];  dynamically loaded by " in line]
                self.assertTrue(openers, "no process opened the software GL driver")
                self.assertEqual(openers[0].endswith("/orvane-web-process.so"), by_the_part,
                                 openers)
                s.stop()

    def test_leaving_a_session_ends_the_accessibility_bus_the_program_had_started(self):
        with Session(PROGRAM, name="session-end") as s:
            self.store_server(s, s.server.origin)
            s.server.add_page("/backoffice", s.server.page(
                "Quản lý spa", "<script>report('backoffice', true)</script>"))
            s.start()
            s.wait_report("backoffice")
            folder = str(s.root)
            deadline = time.monotonic() + 20
            while not any("at-spi2/accessibility.conf" in command
                          for command in processes_of(folder).values()):
                self.assertLess(time.monotonic(), deadline, processes_of(folder))
                time.sleep(0.2)
        deadline = time.monotonic() + 10
        while processes_of(folder) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(processes_of(folder), {})

    def test_stored_plain_http_server_that_is_not_local_means_first_run(self):
        s = self.session()
        self.store_server(s, "http://spa.example")
        s.start()
        s.wait_windows("Orvane")
        time.sleep(1)
        s.assert_running()
        self.assertEqual(s.server.requests, [])

    def test_foreign_links_go_to_the_system_on_a_click_and_the_page_stays(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        port = int(s.server.origin.rsplit(":", 1)[1])
        other = "http://127.0.0.1:%d/trang-ngoai?a=1" % (port + 1 if port < 65535 else port - 1)
        refused = [other, "HTTPS://Zalo.Example/chat", "mailto:le-tan@spa.example",
                   "tel:+84901234567", "ftp://files.example/a"]
        # One big link: each click of the user follows the next address.
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<a id="nut" style="position:fixed;left:0;top:0;width:600px;height:400px;display:block">đi</a>
<script>
const addresses = %s.concat(['/cung-may-chu']);
let next = 0;
const nut = document.getElementById('nut');
nut.addEventListener('click', () => setTimeout(async () => {
  next += 1;
  nut.href = addresses[next];
  await report('da-bam-' + next, {href: location.href, kept: window.van_con === 'day'});
}, 800));
window.addEventListener('load', async () => {
  window.van_con = 'day';
  // Without a click, none of them may reach the desktop.
  for (const address of addresses.slice(0, -1)) {
    follow(address);
    await pause(400);
  }
  await pause(1000);
  nut.href = addresses[0];
  report('san-sang', location.href);
});
</script>""" % json.dumps(refused), head=FOLLOW_SCRIPT))
        s.server.add_page("/cung-may-chu", s.server.page("Cùng máy chủ", """<script>
report('cung-may-chu', location.href);
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("san-sang"), s.server.url("/backoffice"))
        self.assertEqual(self.opened(), [])
        window = s.wait_windows("Orvane")[0]
        for number in range(1, len(refused) + 1):
            s.click(window, 300, 200)
            self.assertEqual(s.wait_report("da-bam-%d" % number),
                             {"href": s.server.url("/backoffice"), "kept": True})
        s.click(window, 300, 200)
        self.assertEqual(s.wait_report("cung-may-chu"), s.server.url("/cung-may-chu"))
        # The scheme reaches the system in lower case, as the URL parser writes it.
        self.assertEqual(self.wait_opened(4), [other, "https://zalo.example/chat",
                                               "mailto:le-tan@spa.example", "tel:+84901234567"])
        time.sleep(1)
        self.assertEqual(len(self.opened()), 4, self.opened())
        # The desktop's programs start with the environment the program was started with, not
        # with what it sets for the web engine's processes.
        self.assertEqual(s.hand_off_environments(), [""] * 4)

    def test_frames_of_other_sites_load_and_a_redirect_to_another_site_goes_to_the_system(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        with FixtureServer() as other:
            s.server.add_page("/backoffice", s.server.page("Quản lý spa", """<script>
const frameShown = new Promise(done => addEventListener('message', done));
</script><iframe src="%s"></iframe>
<a id="nut" href="/chuyen"
   style="position:fixed;left:0;top:0;width:600px;height:400px;display:block">đi</a><script>
document.getElementById('nut').addEventListener('click', () => setTimeout(() => {
  report('van-o-day', {href: location.href, kept: window.van_con === 'day'});
}, 1500));
window.addEventListener('load', async () => {
  window.van_con = 'day';
  await frameShown;
  report('san-sang', true);
});
</script>""" % other.url("/ban-do")))
            other.add_page("/ban-do", s.server.page("Bản đồ", """<script>
report('khung', location.href).then(() => parent.postMessage('xong', '*'));
</script>"""))
            s.server.add_route("/chuyen", lambda request: (
                302, {"Location": other.url("/dich")}, b""))
            other.add_page("/dich", s.server.page("Trang khác",
                                                  "<script>report('dich', true)</script>"))
            s.start()
            self.assertEqual(s.wait_report("khung"), other.url("/ban-do"))
            s.wait_report("san-sang")
            s.click(s.wait_windows("Orvane")[0], 300, 200)
            self.assertEqual(s.wait_report("van-o-day"),
                             {"href": s.server.url("/backoffice"), "kept": True})
            self.assertEqual(self.wait_opened(1), [other.url("/dich")])
            self.assertNotIn("dich", s.server.reports)

    def test_same_origin_new_window_is_a_popup_that_takes_its_page_title(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", OPEN_IN_NEW_WINDOW + """<script>
window.addEventListener('load', async () => {
  openInNewWindow('/hoa-don/7');
  report('trang-chinh', location.href);
});
</script>"""))
        s.server.add_page("/hoa-don/7", s.server.page("Hoá đơn số 7", """<script>
report('hoa-don', {href: location.href, size: [innerWidth, innerHeight],
                   agent: navigator.userAgent});
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("trang-chinh"), s.server.url("/backoffice"))
        popup = s.wait_report("hoa-don")
        self.assertEqual(popup["href"], s.server.url("/hoa-don/7"))
        self.assertEqual(popup["size"], [480, 760])
        self.assertTrue(popup["agent"].endswith(" OrvaneDesktop/1.1.0"), popup["agent"])
        self.assertEqual(len(s.wait_windows("Hoá đơn số 7")), 1)
        self.assertEqual(len(s.windows_named("Orvane")), 1)
        self.assertEqual(self.opened(), [])

    def test_closing_a_popup_keeps_the_program_and_closing_the_main_window_ends_it(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", OPEN_IN_NEW_WINDOW + """<script>
window.addEventListener('load', () => {
  openInNewWindow('/phu');
});
</script>"""))
        s.server.add_page("/phu", s.server.page("Cửa sổ phụ",
                                                "<script>report('phu', true)</script>"))
        s.start()
        s.wait_report("phu")
        popup = s.wait_windows("Cửa sổ phụ")
        close_window(s.display, popup[0])
        self.assertEqual(s.wait_windows_gone("Cửa sổ phụ", timeout=10), [])
        time.sleep(0.5)
        s.assert_running()
        close_window(s.display, s.wait_windows("Orvane")[0])
        self.assertEqual(s.wait_exit(), 0)


    def test_a_page_script_closes_only_a_window_a_page_opened(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", OPEN_IN_NEW_WINDOW + """<script>
window.addEventListener('load', () => {
  openInNewWindow('/tu-dong');
  setTimeout(() => window.close(), 3000);
  // The engine marks the page as closing although the window stays; the page still runs.
  setTimeout(() => report('chinh-dong', location.pathname), 4000);
});
</script>"""))
        s.server.add_page("/tu-dong", s.server.page("Tự đóng", """<script>
report('tu-dong', true);
setTimeout(() => window.close(), 1500);
</script>"""))
        s.start()
        s.wait_report("tu-dong")
        # The report can come before the window takes the page's title.
        s.wait_windows("Tự đóng")
        self.assertEqual(s.wait_windows_gone("Tự đóng", timeout=10), [])
        self.assertEqual(s.wait_report("chinh-dong"), "/backoffice")
        s.assert_running()
        self.assertEqual(len(s.windows_named("Orvane")), 1)
        close_window(s.display, s.wait_windows("Orvane")[0])
        self.assertEqual(s.wait_exit(), 0)

    def test_a_popup_cannot_put_a_local_page_at_the_top_of_its_opener(self):
        s = self.session()
        self.store_server(s, s.server.origin)
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """<script>
window.addEventListener('load', () => window.open('/phu'));
</script>"""))
        # The spa's own popup has the main window moved to the offline page, as the spa may, and
        # then sends it further through its opener: a receipt of the store, then the settings.
        s.server.add_page("/phu", s.server.page("Cửa sổ phụ", """<script>
const pause = ms => new Promise(done => setTimeout(done, ms));
window.addEventListener('load', async () => {
  await OrvaneDesktop.offline.open();
  await pause(3000);
  opener.location = 'orvane://localhost/mat-mang.html?in=don&ma=1';
  await pause(2000);
  opener.location = 'orvane://localhost/index.html#cai-dat';
  await pause(2000);
  await report('phu-xong', true);
  window.close();
});
</script>"""))
        s.start()
        s.wait_report("phu-xong", timeout=45)
        s.wait_windows_gone("Cửa sổ phụ")
        text = s.wait_text(s.wait_windows("Orvane")[0], "Máy tự lấy dữ liệu trong vòng 30 giây")
        self.assertNotIn("Không tìm thấy đơn để in.", text)
        self.assertNotIn("Cài đặt ứng dụng", text)
        self.assertEqual(s.windows_named("Print"), [])
        s.assert_running()


if __name__ == "__main__":
    unittest.main()
