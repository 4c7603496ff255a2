"""The WebKitGTK shell end to end: the test host (shell_host.cpp) on Xvfb, pages on the local
origin and on a fixture server on 127.0.0.1, answers reported back over HTTP."""

import json
import os
import pathlib
import subprocess
import threading
import time
import unittest

from harness import FixtureServer, open_session

HOST = os.environ.get("ORVANE_SHELL_HOST", "")

# Settles a promise into a plain record the harness can compare.
OUTCOME_JS = """<script>
async function outcome(promise) {
  try { return {ok: true, value: await promise}; }
  catch (e) { return {ok: false, error: (e instanceof Error) ? 'Error: ' + e.message : e}; }
}
function invoke(command, args) { return outcome(window.__orvaneShell.invoke(command, args)); }
</script>"""


def page(session, body):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>Trang thử</title>"
            + session.server.report_script() + OUTCOME_JS + "</head><body>" + body
            + "</body></html>")


@unittest.skipUnless(HOST, "ORVANE_SHELL_HOST names the built test host")
class ShellTest(unittest.TestCase):
    def session(self, url, remote_grant=False, env=None):
        s = open_session(self, HOST)
        self.pages = s.root / "pages"
        self.pages.mkdir()
        s.extra_env.update({"ORVANE_TEST_PAGES": str(self.pages), "ORVANE_TEST_URL": url})
        if remote_grant:
            s.extra_env["ORVANE_TEST_REMOTE"] = s.server.origin
        s.extra_env.update(env or {})
        return s

    def window_ids(self, s, title, wait=5):
        """X windows named exactly `title`, waiting a little for a title that is on its way."""
        deadline = time.monotonic() + wait
        while True:
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                                   env={**os.environ, "DISPLAY": s.display}, capture_output=True)
            if found.stdout.split() or time.monotonic() > deadline:
                return found.stdout.split()
            time.sleep(0.2)

    def size_hints(self, s, label):
        """WM_NORMAL_HINTS of the window whose page reported `label` as its window label."""
        ids = self.window_ids(s, "Orvane thử nghiệm", wait=0)
        for window_id in ids:
            text = subprocess.run(["xprop", "-id", window_id, "WM_NORMAL_HINTS"],
                                  env={**os.environ, "DISPLAY": s.display},
                                  capture_output=True, text=True).stdout
            size = subprocess.run(["xdotool", "getwindowgeometry", window_id],
                                  env={**os.environ, "DISPLAY": s.display},
                                  capture_output=True, text=True).stdout
            wanted = {"phu": "Geometry: 560x720", "nho-nhat": "Geometry: 1366x860"}[label]
            if wanted in size:
                return text
        return ""

    def local_page(self, path, text):
        target = self.pages / path.lstrip("/")
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text, encoding="utf-8")

    def test_local_page_calls_and_answers(self):
        s = self.session("index.html#thiet-lap")
        self.local_page("index.html", page(s, """<script>
(async () => {
  const r = {};
  r.echo = await invoke('echo', {so: 1, chu: 'Xin chào', ds: [true, null]});
  r.echo_without_args = await invoke('echo');
  r.fail = await invoke('fail', {});
  r.unknown = await invoke('x', {});
  r.case_differs = await invoke('Echo', {});
  r.from_worker = await invoke('slow', {n: 2});
  r.unanswered = await invoke('drop', {});
  r.not_utf8 = await invoke('bad-text', {});
  r.where = await invoke('where', {});
  r.parallel = await Promise.all([invoke('slow', {n: 1}), invoke('echo', {n: 3})]);
  report('ket-qua', r);
})();
</script>"""))
        s.start()
        r = s.wait_report("ket-qua")
        cases = {
            "echo": {"ok": True, "value": {"so": 1, "chu": "Xin chào", "ds": [True, None]}},
            "echo_without_args": {"ok": True, "value": {}},
            "fail": {"ok": False, "error": "Không làm được việc thử."},
            "unknown": {"ok": False, "error": "Command x not found"},
            "case_differs": {"ok": False, "error": "Command Echo not found"},
            "from_worker": {"ok": True, "value": {"n": 2}},
            "unanswered": {"ok": False, "error": "Lệnh đã kết thúc mà không trả lời."},
            # Bytes that are not UTF-8 still settle the call, replaced, instead of ending the program.
            "not_utf8": {"ok": False, "error": "h\ufffd"},
            "where": {"ok": True, "value": {"window": "chinh",
                                            "url": "orvane://localhost/index.html#thiet-lap"}},
            "parallel": [{"ok": True, "value": {"n": 1}}, {"ok": True, "value": {"n": 3}}],
        }
        for name, expected in cases.items():
            with self.subTest(name):
                self.assertEqual(r[name], expected)

    def test_local_origin_paths(self):
        s = self.session("bai")
        markers = {"index.html": "TRANG-CHU", "bai.html": "BAI", "thu-muc/index.html": "THU-MUC",
                   "kieu.css": "body{}"}
        for path, marker in markers.items():
            if path == "kieu.css":
                self.local_page(path, marker)
            elif path == "bai.html":
                self.local_page(path, page(s, """<p>BAI</p><script>
(async () => {
  const paths = ['/', '/index.html', '/khong-co', '/bai', '/bai.html', '/thu-muc',
                 '/thu-muc/khong-co', '/kieu.css'];
  const r = {href: location.href};
  for (const p of paths) {
    const answer = await fetch(p);
    r[p] = {status: answer.status, type: answer.headers.get('Content-Type'),
            text: (await answer.text()).match(/TRANG-CHU|BAI|THU-MUC|body\\{\\}/)?.[0] || null};
  }
  try { const other = await fetch('orvane://may-khac/index.html'); r.other_host = other.status; }
  catch (e) { r.other_host = 'loi'; }
  r.storage = (() => { localStorage.setItem('k', 'v'); return localStorage.getItem('k'); })();
  report('ket-qua', r);
})();
</script>"""))
            else:
                self.local_page(path, "<!doctype html><p>%s</p>" % marker)
        s.start()
        r = s.wait_report("ket-qua")
        self.assertEqual(r["href"], "orvane://localhost/bai")
        html = "text/html; charset=utf-8"
        expected = {"/": "TRANG-CHU", "/index.html": "TRANG-CHU", "/khong-co": "TRANG-CHU",
                    "/bai": "BAI", "/bai.html": "BAI", "/thu-muc": "THU-MUC",
                    "/thu-muc/khong-co": "TRANG-CHU"}
        for path, marker in expected.items():
            with self.subTest(path):
                self.assertEqual(r[path], {"status": 200, "type": html, "text": marker})
        self.assertEqual(r["/kieu.css"]["status"], 200)
        self.assertTrue(r["/kieu.css"]["type"].startswith("text/css"), r["/kieu.css"])
        self.assertIn(r["other_host"], (404, "loi"))
        self.assertEqual(r["storage"], "v")

    def remote_page_script(self):
        return """<script>
(async () => {
  const r = {};
  r.echo = await invoke('echo', {tu: 'may-chu'});
  r.unknown = await invoke('x', {});
  r.where = await invoke('where', {});
  report('ket-qua', r);
})();
</script>"""

    def test_remote_page_refused_without_grant(self):
        s = self.session("")
        s.extra_env["ORVANE_TEST_URL"] = s.server.url("/spa.html")
        s.server.add_page("/spa.html", page(s, self.remote_page_script()))
        s.start()
        r = s.wait_report("ket-qua")
        self.assertEqual(r["echo"], {"ok": False, "error": "Command echo not allowed by ACL"})
        self.assertEqual(r["where"], {"ok": False, "error": "Command where not allowed by ACL"})
        self.assertEqual(r["unknown"], {"ok": False, "error": "Command x not allowed by ACL"})

    def test_granted_remote_page_and_its_cross_origin_frame(self):
        with FixtureServer() as other:
            s = self.session("", remote_grant=True)
            s.extra_env["ORVANE_TEST_URL"] = s.server.url("/spa.html")
            s.server.add_page("/spa.html", page(s, self.remote_page_script() + """
<iframe src="%s"></iframe>""" % other.url("/khung.html")))
            # The frame is another origin inside the granted page: it gets no invoke and no way
            # at all to send the program a message.
            other.add_page("/khung.html", page(s, """<script>
(async () => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  report('khung', {shell: typeof window.__orvaneShell, post: typeof window.__orvanePost,
                   handler: typeof (handlers && handlers.orvane)});
})();
</script>"""))
            s.start()
            r = s.wait_report("ket-qua")
            self.assertEqual(r["echo"], {"ok": True, "value": {"tu": "may-chu"}})
            self.assertEqual(r["unknown"], {"ok": False, "error": "Command x not allowed by ACL"})
            self.assertEqual(r["where"]["value"]["url"], s.server.url("/spa.html"))
            self.assertEqual(s.wait_report("khung"),
                             {"shell": "undefined", "post": "undefined", "handler": "undefined"})
            s.assert_running()

    def test_deep_messages_are_refused_with_a_text_and_the_program_stays(self):
        s = self.session("", remote_grant=True)
        s.extra_env["ORVANE_TEST_URL"] = s.server.url("/spa.html")
        s.server.add_page("/spa.html", page(s, """<script>
(async () => {
  // As deep as the engine's own JSON.stringify goes; the page's script sends it with the key.
  let value = [];
  for (let i = 1; i < 5000; i++) value = [value];
  const r = {};
  r.deep = await invoke('echo', value);
  r.after = await invoke('echo', {tu: 'may-chu'});
  report('ket-qua', r);
})();
</script>"""))
        s.start()
        r = s.wait_report("ket-qua")
        self.assertEqual(r["deep"], {"ok": False, "error": "Lời gọi lồng nhau quá 127 tầng."})
        self.assertEqual(r["after"], {"ok": True, "value": {"tu": "may-chu"}})
        s.assert_running()

    def test_navigation_policy_and_popups(self):
        s = self.session("", remote_grant=True)
        s.extra_env["ORVANE_TEST_URL"] = s.server.url("/spa.html")
        s.server.add_page("/spa.html", page(s, """<p>TRANG-CHINH-SPA</p><script>
window.addEventListener('load', async () => {
  const kept = 'con-nguyen';
  window.giu = kept;
  location.href = '/chan-lai.html';
  await new Promise(done => setTimeout(done, 1500));
  const r = {still_here: window.giu === kept, href: location.href};
  r.denied_popup = window.open('/khac.html', '_blank') === null;
  const link = document.createElement('a');
  link.href = '/khac-lien-ket.html';
  link.target = '_blank';
  document.body.append(link);
  link.click();
  // The page gets its handle on the popup, as back-office pages expect of window.open.
  const w = window.open('/popup.html', '_blank', 'left=40,top=30,width=300,height=200');
  r.popup_handle = w !== null;
  w.addEventListener('load', () => report('popup-tai', w.document.title));
  window.addEventListener('message', (event) => {
    if (event.source !== w) return;
    w.close();
    setTimeout(() => report('popup-dong', w.closed), 500);
  });
  report('trang-chinh', r);
});
</script>"""))
        s.server.add_page("/chan-lai.html", page(s, "<script>report('chan-lai', true)</script>"))
        s.server.add_page("/popup.html", page(s, """<p>HOA-DON-CUA-SO-PHU</p><script>
(async () => {
  document.title = 'Cửa sổ phụ';
  const r = {where: await invoke('where', {}), size: [innerWidth, innerHeight],
             agent: navigator.userAgent, opener: window.opener && window.opener.giu};
  r.print = await invoke('print', {printer: 'Print to File'});
  report('popup', r);
  // Until the test has seen the popup's window, then its opener closes it.
  await fetch('/dong-popup');
  window.opener.postMessage('xong', location.origin);
})();
</script>"""))
        may_close = threading.Event()
        s.server.add_route("/dong-popup", lambda request: (
            may_close.wait(30), (200, {"Content-Type": "text/plain"}, b"ok"))[1])
        s.start()
        main = s.wait_report("trang-chinh")
        self.assertEqual(main, {"still_here": True, "href": s.server.url("/spa.html"),
                                "denied_popup": True, "popup_handle": True})
        popup = s.wait_report("popup")
        popup_windows = self.window_ids(s, "Cửa sổ phụ")
        self.assertEqual(len(popup_windows), 1)
        self.assertEqual(s.wait_report("popup-tai"), "Cửa sổ phụ")
        # The popup's calls are its own, though it shares its opener's page group.
        self.assertEqual(popup["where"], {"ok": True, "value": {
            "window": "in-1", "url": s.server.url("/popup.html")}})
        self.assertEqual(popup["opener"], "con-nguyen")
        self.assertEqual(popup["size"], [480, 760])
        self.assertTrue(popup["agent"].endswith("OrvaneDesktop/1.1.0"), popup["agent"])
        # The popup's own call prints the popup's page, not its opener's.
        self.assertEqual(popup["print"], {"ok": True, "value": "da-in"})
        printed = subprocess.run(["pdftotext", str(s.home / "output.pdf"), "-"],
                                 capture_output=True, text=True).stdout
        self.assertIn("HOA-DON-CUA-SO-PHU", printed)
        self.assertNotIn("TRANG-CHINH-SPA", printed)
        # The opener closes the popup through its handle; the main window stays.
        may_close.set()
        self.assertTrue(s.wait_report("popup-dong"))
        self.assertEqual(self.window_ids(s, "Cửa sổ phụ", wait=0), [])
        s.assert_running()
        # A refused web address has been fetched (frames and the top level are told apart only
        # by the answer) but never shown: its script did not run.
        self.assertNotIn("chan-lai", s.server.reports)
        requested = [request.path for request in s.server.requests]
        self.assertNotIn("/khac.html", requested)
        self.assertNotIn("/khac-lien-ket.html", requested)

    def test_closed_windows_leave_no_widgets_behind(self):
        # Popups as receipts use them, each closing itself by script. Once they have gone, the
        # widgets alive are those alive before, the engine's own inside each view too.
        s = self.session("", remote_grant=True)
        s.extra_env["ORVANE_TEST_URL"] = s.server.url("/spa.html")
        s.server.add_page("/spa.html", page(s, """<script>
async function widgets() { return (await invoke('live_widgets', {})).value; }
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
window.addEventListener('load', async () => {
  const before = await widgets();
  let open = null;
  for (let i = 0; i < 3; i++) {
    const w = window.open('/popup.html', '_blank');
    await new Promise(loaded => w.addEventListener('load', loaded));
    const now = await widgets();
    open = open || now;
    w.postMessage('dong', location.origin);
    while (!w.closed) await new Promise(done => setTimeout(done, 50));
  }
  // A closed view's last references go on the engine's own time.
  let after = await widgets();
  for (let i = 0; i < 100 && !same(after, before); i++) {
    await new Promise(done => setTimeout(done, 100));
    after = await widgets();
  }
  report('widgets', {before, open, after});
});
</script>"""))
        s.server.add_page("/popup.html", page(s, """<p>Hóa đơn</p><script>
window.addEventListener('message', () => window.close());
</script>"""))
        s.start()
        counts = s.wait_report("widgets", timeout=60)
        # The counts see the windows: one more view while a popup is open.
        self.assertEqual(counts["before"].get("WebKitWebView"), 1, counts)
        self.assertEqual(counts["open"].get("WebKitWebView"), 2, counts)
        self.assertEqual(counts["after"], counts["before"])
        s.assert_running()

    def test_silent_print_outcomes(self):
        s = self.session("index.html")
        self.local_page("index.html", page(s, """<p>Hóa đơn thử</p><script>
window.addEventListener('load', async () => {
  report('ket-qua', {
    missing: await invoke('print', {printer: 'khong-co-may-in'}),
    to_file: await invoke('print', {printer: 'Print to File'}),
  });
});
</script>"""))
        s.start()
        r = s.wait_report("ket-qua", timeout=60)
        self.assertFalse(r["missing"]["ok"], r)
        self.assertTrue(r["missing"]["error"].startswith("In không thành công: "), r)
        self.assertEqual(r["to_file"], {"ok": True, "value": "da-in"})
        printed = list(s.home.rglob("output.pdf"))
        self.assertEqual(len(printed), 1, list(s.home.rglob("*")))
        self.assertTrue(printed[0].read_bytes().startswith(b"%PDF"))

    def test_print_dialog_opens_and_a_cancel_is_no_failure(self):
        s = self.session("index.html")
        self.local_page("index.html", page(s, """<p>Hóa đơn thử</p><script>
window.addEventListener('load', async () => {
  const printing = invoke('print', {dialog: true});
  report('dang-mo', await invoke('echo', {van: 'tra-loi'}));
  report('ket-qua', await printing);
});
</script>"""))
        s.start()
        # The dialog does not hold up other calls of the page.
        self.assertEqual(s.wait_report("dang-mo"), {"ok": True, "value": {"van": "tra-loi"}})
        dialog = self.window_ids(s, "Print", wait=20)
        self.assertEqual(len(dialog), 1)
        self.assertNotIn("ket-qua", s.server.reports)
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog[0], "key", "Escape"],
                       env={**os.environ, "DISPLAY": s.display}, check=True)
        self.assertEqual(s.wait_report("ket-qua"), {"ok": True, "value": "da-in"})
        self.assertEqual(list(s.home.rglob("*.pdf")), [])

    def test_closing_the_last_window_exits_with_zero(self):
        s = self.session("index.html")
        self.local_page("index.html", page(s, """<script>
window.addEventListener('load', async () => {
  await report('dong', true);
  await invoke('close', {});
});
</script>"""))
        s.start()
        s.wait_report("dong")
        self.assertEqual(s.wait_exit(timeout=20), 0)

    def test_window_work_from_worker_threads_and_exit_after_the_last_window(self):
        icon = pathlib.Path(__file__).resolve().parents[2] / "icons" / "32x32.png"
        s = self.session("index.html", env={"ORVANE_TEST_ICON": str(icon)})
        to_close = set()
        s.server.add_route("/lenh", lambda request: (
            200, {"Content-Type": "text/plain"},
            b"dong" if request.path.split("=", 1)[-1] in to_close else b"cho"))
        # Each page closes its own window once the test says so.
        close_when_told = """<script>
function closeWhenTold(who) {
  const poll = setInterval(async () => {
    const order = await (await fetch(%s + '?ai=' + who)).text();
    if (order === 'dong') { clearInterval(poll); invoke('close', {}); }
  }, 200);
}
</script>""" % json.dumps(s.server.url("/lenh"))
        self.local_page("index.html", page(s, close_when_told + """<script>
window.addEventListener('load', async () => {
  const r = {};
  r.retitle = await invoke('retitle', {title: 'Tiêu đề từ luồng phụ'});
  r.eval = await invoke('eval', {script: "report('eval', location.href)"});
  r.open = await invoke('open', {label: 'phu', url: 'phu.html', width: 560, height: 720,
                                 resizable: false});
  r.open_again = await invoke('open', {label: 'phu', url: 'phu.html'});
  r.open_min = await invoke('open', {label: 'nho-nhat', url: 'nho-nhat.html', width: 1366,
                                     height: 860, min_width: 1024, min_height: 640});
  await report('chinh', r);
  await invoke('navigate', {url: 'ke-tiep.html'});
});
</script>"""))
        self.local_page("ke-tiep.html", page(s, close_when_told + """<script>
window.addEventListener('load', async () => {
  await report('ke-tiep', (await invoke('where', {})).value.url);
  closeWhenTold('chinh');
});
</script>"""))
        self.local_page("nho-nhat.html", page(s, close_when_told + """<script>
closeWhenTold('nho-nhat');
</script>"""))
        self.local_page("phu.html", page(s, close_when_told + """<script>
window.addEventListener('load', async () => {
  await report('phu', await invoke('where', {}));
  closeWhenTold('phu');
});
</script>"""))
        s.start()
        main = s.wait_report("chinh")
        self.assertEqual(main, {"retitle": {"ok": True, "value": None},
                                "eval": {"ok": True, "value": None},
                                "open": {"ok": True, "value": None},
                                "open_again": {"ok": False,
                                               "error": 'Đã có cửa sổ với nhãn "phu".'},
                                "open_min": {"ok": True, "value": None}})
        self.assertEqual(s.wait_report("ke-tiep"), "orvane://localhost/ke-tiep.html")
        self.assertEqual(s.wait_report("eval"), "orvane://localhost/index.html")
        self.assertEqual(s.wait_report("phu"), {"ok": True, "value": {
            "window": "phu", "url": "orvane://localhost/phu.html"}})
        retitled = self.window_ids(s, "Tiêu đề từ luồng phụ")
        self.assertEqual(len(retitled), 1)
        icon_property = subprocess.run(["xprop", "-id", retitled[0], "_NET_WM_ICON"],
                                       env={**os.environ, "DISPLAY": s.display},
                                       capture_output=True, text=True).stdout
        self.assertIn("Icon (32 x 32)", icon_property)
        self.assertEqual(self.window_ids(s, "Trang thử", wait=0), [],
                         "only popups follow the page title")

        # What a window manager reads: a fixed window's minimum and maximum are its size.
        hints = {name: self.size_hints(s, name) for name in ("phu", "nho-nhat")}
        self.assertIn("program specified minimum size: 560 by 720", hints["phu"])
        self.assertIn("program specified maximum size: 560 by 720", hints["phu"])
        self.assertIn("program specified minimum size: 1024 by 640", hints["nho-nhat"])
        self.assertNotIn("maximum size", hints["nho-nhat"])

        to_close.update(("chinh", "nho-nhat"))
        with self.assertRaises(AssertionError):
            s.wait_exit(timeout=3)  # the other window keeps the program running
        to_close.add("phu")
        self.assertEqual(s.wait_exit(timeout=20), 0)

    def test_exit_request_from_another_thread_ends_with_its_code(self):
        s = self.session("index.html")
        self.local_page("index.html", page(s, """<script>
window.addEventListener('load', async () => {
  await invoke('open', {label: 'phu', url: 'phu.html'});
  await report('san-sang', true);
  await invoke('exit', {code: 3});
});
</script>"""))
        self.local_page("phu.html", "<!doctype html><p>phụ</p>")
        s.start()
        s.wait_report("san-sang")
        # Windows still open do not hold the exit back.
        self.assertEqual(s.wait_exit(timeout=20), 3)

    def test_failing_setup_hook_aborts_with_its_text(self):
        s = self.session("index.html", env={"ORVANE_TEST_FAIL_SETUP": "Không đọc được cài đặt."})
        s.start()
        code = s.wait_exit(timeout=20)
        self.assertEqual(code, -6)  # SIGABRT
        self.assertIn("Không đọc được cài đặt.", s.output())
        self.assertNotIn("Không mở được ứng dụng thử", s.output())

    def test_no_display_is_an_error_not_a_crash_inside_gtk(self):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([HOST], env=env, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, -6)
        self.assertIn("Không mở được ứng dụng thử: không khởi động được GTK",
                      result.stderr.decode("utf-8", "replace"))


if __name__ == "__main__":
    unittest.main()
