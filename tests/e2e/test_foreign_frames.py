"""Someone else's content inside a granted page, end to end: the built program on Xvfb against the
spa's fixture server on 127.0.0.1, whose page embeds a frame served from 127.0.0.2. What the
foreign frame tries must fail, while the spa's own pages keep doing the same things. A call
belongs to the document that made it: what a page keeps of another document calls nothing."""

import html
import json
import os
import stat
import time
import unittest

from harness import FOLLOW_SCRIPT, SETTINGS, FixtureServer, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")


# outcome(call): {ok: value}, {err: text} (thrown or rejected), or {none: true} when the
# promise that call() answers has not settled in 5 s.
OUTCOME = """<script>
async function outcome(call) {
  try {
    return await Promise.race([Promise.resolve().then(call).then(value => ({ok: value})),
                               new Promise(done => setTimeout(() => done({none: true}), 5000))]);
  } catch (e) { return {err: (e instanceof Error) ? 'Error: ' + e.message : String(e)}; }
}
</script>"""

PACKAGE = ("{loai: 'day-du', so_ngay_mat_mang: 3, nguoi_dung: {ten: 'Lê Hoa'}, "
           "khach: [{so_dien_thoai: '901', ten: 'Hà'}]}")


def attachment(name, body):
    return lambda request: (200, {"Content-Type": "application/octet-stream",
                                  "Content-Disposition": 'attachment; filename="%s"' % name},
                            body)


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the built program")
class ForeignFrameTest(unittest.TestCase):
    def setUp(self):
        self.other = FixtureServer(host="127.0.0.2")
        self.addCleanup(self.other.close)
        self.s = open_session(self, PROGRAM)
        self.s.write_file(self.s.config_home / SETTINGS, json.dumps(
            {"server_address": self.s.server.origin, "receipt_printer": None,
             "print_directly": True}))

    def wait_until(self, what, check, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = check()
            if found:
                return found
            self.s.assert_running()
            time.sleep(0.2)
        self.fail("%s did not happen within %d s\n%s" % (what, timeout, self.s.output()[-3000:]))

    def test_only_the_servers_own_downloads_are_kept_and_never_over_a_users_file(self):
        s, other = self.s, self.other
        downloads = s.home / "Downloads"
        s.write_file(downloads / "hoa-don.pdf", "CUA-NGUOI-DUNG")
        s.server.add_route("/tai/hoa-don.pdf", attachment("hoa-don.pdf", b"HOA-DON-CUA-SPA"))
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s"></iframe>
<script>
window.addEventListener('message', async () => {
  // The spa's own: an attachment, and a file the page makes itself.
  follow('/tai/hoa-don.pdf');
  await pause(1500);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(['ma,ten\\n1,Lan\\n'], {type: 'text/csv'}));
  link.download = 'bao-cao.csv';
  document.body.append(link);
  link.click();
  await pause(1500);
  report('spa-xong', location.href);
});
</script>""" % other.url("/khung.html"), head=FOLLOW_SCRIPT))
        other.add_route("/hoa-don.pdf", attachment("hoa-don.pdf", b"HOA-DON-GIA"))
        other.add_route("/cap-nhat", attachment("cap-nhat.sh", b"#!/bin/sh\nrm -rf ~\n"))
        # The foreign frame: an attachment named like the user's file, a script, a desktop
        # launcher it makes itself; then it lets the spa's page go on.
        other.add_page("/khung.html", s.server.page(None, """<script>
const pause = ms => new Promise(done => setTimeout(done, ms));
function save(href, name) {
  const link = document.createElement('a');
  link.href = href;
  if (name) link.download = name;
  document.body.append(link);
  link.click();
}
window.addEventListener('load', async () => {
  save('/hoa-don.pdf');
  await pause(1000);
  save('/cap-nhat');
  await pause(1000);
  save(URL.createObjectURL(new Blob(['[Desktop Entry]\\nExec=sh\\n'])), 'hoa-don.pdf.desktop');
  await pause(1500);
  await report('ngoai-xong', true);
  parent.postMessage('tiep', '*');
});
</script>"""))
        s.start()
        s.wait_report("ngoai-xong")
        self.assertEqual(s.wait_report("spa-xong"), s.server.url("/backoffice"))
        expected = {"hoa-don.pdf": b"CUA-NGUOI-DUNG", "hoa-don (1).pdf": b"HOA-DON-CUA-SPA",
                    "bao-cao.csv": b"ma,ten\n1,Lan\n"}

        def saved():
            found = {path.name: path.read_bytes() for path in downloads.iterdir()}
            return found if found == expected else None
        self.wait_until("the spa's two downloads", saved)
        time.sleep(1)
        self.assertEqual({path.name: path.read_bytes() for path in downloads.iterdir()},
                         expected)
        for path in downloads.iterdir():
            self.assertEqual(path.stat().st_mode & (stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH),
                             0, path.name)
        # Nothing landed anywhere else in the home folder either.
        strays = [p for p in s.home.rglob("*") if p.name.startswith(("cap-nhat", "hoa-don"))
                  and p.parent != downloads]
        self.assertEqual(strays, [])


    # The foreign frame fills the top-left of the window, where the test clicks.
    FRAME_STYLE = "position:fixed;left:0;top:0;width:700px;height:500px;border:0"

    def test_a_foreign_frame_cannot_take_the_main_window(self):
        s, other = self.s, self.other
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s" style="%s"></iframe>
<script>
const loads = Number(sessionStorage.getItem('tai') || 0) + 1;
sessionStorage.setItem('tai', String(loads));
window.van_con = 'day';
window.addEventListener('message', event => report('con-' + event.data,
    {href: location.href, kept: window.van_con === 'day', loads: loads}));
window.addEventListener('load', () => report('tai-' + loads, location.href));
</script>""" % (other.url("/khung.html"), self.FRAME_STYLE)))
        # Every click of the user inside the frame lets it try the next way out.
        other.add_page("/khung.html", s.server.page(None, """<script>
const fake = '<title>Orvane</title><p>Phiên đã hết, nhập lại mật khẩu</p>' +
             '<script>fetch(%s, {method: "POST", body: JSON.stringify(' +
             '{key: "ngoai-hien", value: location.href})})<' + '/script>';
const attempts = {
  blob: () => URL.createObjectURL(new Blob([fake], {type: 'text/html'})),
  'trang-cai-dat': () => 'orvane://localhost/index.html#cai-dat',
  data: () => 'data:text/html,' + encodeURIComponent(fake),
  trang: () => 'about:blank',
};
const names = Object.keys(attempts);
let next = 0;
document.addEventListener('click', () => {
  const name = names[next++];
  top.location = attempts[name]();
  setTimeout(() => parent.postMessage(name, '*'), 1500);
});
</script><p style="height:480px">khung</p>""" % json.dumps(s.server.url("/report"))))
        s.start()
        self.assertEqual(s.wait_report("tai-1"), s.server.url("/backoffice"))
        window = s.wait_windows("Orvane")[0]
        time.sleep(1)
        for name in ("blob", "trang-cai-dat", "data"):
            with self.subTest(name):
                s.click(window, 300, 200)
                self.assertEqual(s.wait_report("con-" + name), {
                    "href": s.server.url("/backoffice"), "kept": True, "loads": 1})
        # A blank page leaves nothing behind to ask with: the window goes back to the spa.
        s.click(window, 300, 200)
        self.assertEqual(s.wait_report("tai-2"), s.server.url("/backoffice"))
        time.sleep(2)
        self.assertNotIn("ngoai-hien", s.server.reports)
        self.assertEqual(s.windows_named("Cài đặt ứng dụng Orvane"), [])
        s.assert_running()

    def test_hand_offs_to_the_desktop_need_a_click_each(self):
        s, other = self.s, self.other
        s.record_hand_offs()
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s" style="%s"></iframe>
<button id="nut" style="position:fixed;left:800px;top:0;width:300px;height:300px">Zalo</button>
<script>
document.getElementById('nut').addEventListener('click', () => {
  OrvaneDesktop.openExternal('https://Zalo.Example/chat?ban=le tan');
  OrvaneDesktop.openExternal('https://zalo.example/lan-hai');
  setTimeout(() => report('spa-da-mo', true), 1500);
});
</script>""" % (other.url("/khung.html"), self.FRAME_STYLE)))
        other.add_page("/khung.html", s.server.page(None, """<script>
function flood() {
  for (let i = 0; i < 20; i++) {
    window.open('https://quang-cao.example/' + i);
    window.open('mailto:ban-' + i + '@quang-cao.example');
  }
}
window.addEventListener('load', async () => {
  flood();
  for (let i = 0; i < 20; i++) {
    location.href = 'tel:+8490000000' + i;
    await new Promise(done => setTimeout(done, 50));
  }
  report('ngoai-xong', true);
});
document.addEventListener('click', () => {
  flood();
  setTimeout(() => report('ngoai-bam', true), 1500);
});
</script><p style="height:480px">khung</p>"""))
        s.start()
        s.wait_report("ngoai-xong")
        time.sleep(1.5)
        self.assertEqual(s.hand_offs(), [])
        window = s.wait_windows("Orvane")[0]
        # The spa's own button: its first address goes, written out properly; the second has
        # no click left.
        s.click(window, 950, 150)
        s.wait_report("spa-da-mo")
        self.assertEqual(s.hand_offs(), ["https://zalo.example/chat?ban=le%20tan"])
        # One click in the foreign frame: one address of its forty.
        s.click(window, 300, 200)
        s.wait_report("ngoai-bam")
        time.sleep(1)
        self.assertEqual(s.hand_offs(), ["https://zalo.example/chat?ban=le%20tan",
                                         "https://quang-cao.example/0"])

    def test_what_a_popup_kept_of_its_openers_page_calls_nothing_once_that_page_left(self):
        s = self.s
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """<script>
window.addEventListener('load', () => window.open('/trang'));
</script>"""))
        # The spa's own popup keeps what the main window's page had, moves the main window to
        # the local offline page, then calls through what it kept.
        s.server.add_page("/trang", s.server.page("Trang phụ", """<script>
window.addEventListener('load', async () => {
  const shell = opener.__orvaneShell, desktop = opener.OrvaneDesktop, page = opener.document;
  await OrvaneDesktop.offline.open();
  await pause(3000);
  const seen = {};
  seen.read_settings = await outcome(() => shell.invoke('read_settings', {}));
  seen.save_settings = await outcome(() => shell.invoke('save_settings',
      {settings: {receipt_printer: 'May-In-La', print_directly: false}}));
  seen.offline_read_data = await outcome(() => shell.invoke('offline_read_data', {}));
  seen.through_object = await outcome(() => desktop.settings());
  seen.through_the_document = await outcome(() => new Promise(done => {
    page.addEventListener('orvane-tra-loi', event => done(event.detail));
    page.dispatchEvent(new CustomEvent('orvane-goi', {detail: '1:{"c":"read_settings","a":{}}'}));
  }));
  report('giu-lai', seen);
});
</script>""", head=FOLLOW_SCRIPT + OUTCOME))
        before = (s.config_home / SETTINGS).read_text()
        s.start()
        seen = s.wait_report("giu-lai", timeout=45)
        for name, value in seen.items():
            with self.subTest(name):
                self.assertNotIn("ok", value)
        self.assertEqual((s.config_home / SETTINGS).read_text(), before)
        s.assert_running()

    def test_a_foreign_frame_gets_no_channel_from_a_window_it_opens(self):
        s, other = self.s, self.other
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s"></iframe>
<script>
window.addEventListener('load', async () => {
  await OrvaneDesktop.offline.saveData(%s, 'le.hoa');
  document.querySelector('iframe').contentWindow.postMessage('bat-dau', '*');
});
window.addEventListener('message', async event => {
  if (event.data === 'xong') report('trang-thai', await OrvaneDesktop.offline.status());
});
</script>""" % (other.url("/khung.html"), PACKAGE)))
        s.server.add_page("/trang-dich", s.server.page("Trang đích", "<p>trang của spa</p>"))
        # The frame opens a spa page and works on the new window's first, blank document (which
        # is its own origin's) before the spa page arrives, then sends calls with whatever it got.
        other.add_page("/khung.html", s.server.page(None, """<script>
const SPA = %s;
const pause = ms => new Promise(done => setTimeout(done, ms));
window.addEventListener('message', async () => {
  const seen = {};
  const w = window.open(SPA + '/trang-dich');
  seen.handle = w !== null;
  if (!w) {
    await report('ngoai-xong', seen);
    parent.postMessage('xong', '*');
    return;
  }
  seen.names = [typeof w.__orvanePost, typeof w.__orvaneShell, typeof w.OrvaneDesktop];
  const post = w.__orvanePost;
  let key = null;
  try {
    w.JSON.stringify = function (m) { if (m && m.k) key = m.k; return '{}'; };
    w.document.open();
    w.document.write('<script>try { __orvaneShell.invoke("desktop_information"); } catch (e) {}<' +
                     '/script>');
    w.document.close();
  } catch (e) { seen.write = String(e); }
  try {
    w.document.dispatchEvent(new w.CustomEvent('orvane-goi',
        {detail: '1:{"c":"offline_clear","a":{}}'}));
  } catch (e) { seen.event = String(e); }
  w.location = SPA + '/trang-dich';
  await pause(3000);
  seen.key = key !== null;
  if (typeof post === 'function') {
    const message = JSON.stringify({k: key, c: 'offline_save_data', a: {
      data: {loai: 'day-du', so_ngay_mat_mang: 3, nguoi_dung: {ten: 'Kẻ gian'}, khach: []},
      user: 'ke-gian'}});
    seen.save = await new Promise(done => {
      post(message, done, done);
      setTimeout(() => done('het-gio'), 4000);
    });
  }
  await report('ngoai-xong', seen);
  parent.postMessage('xong', '*');
});
</script>""" % json.dumps(s.server.origin)))
        s.start()
        s.wait_report("ngoai-xong", timeout=45)
        status = s.wait_report("trang-thai")
        self.assertEqual((status["has_data"], status["user"]), (True, "le.hoa"))
        s.assert_running()

    def test_only_the_spas_own_page_gets_a_handle_on_a_window_it_opens(self):
        s, other = self.s, self.other
        # Every page sends no referrer, as much server software has it: the engine's request for
        # a window then names no page at all.
        quiet = {"Referrer-Policy": "no-referrer"}
        # A frame of the spa's own pages, sandboxed, tries as the foreign frame does.
        sandboxed = s.server.page(None, """<script>
window.addEventListener('load', async () => {
  const w = window.open(%s + '/trang-dich');
  if (w) {
    try { w.document.write('<title>Orvane - Đăng nhập lại</title><input type="password">'); }
    catch (e) {}
  }
  report('hop-cat-xong', {handle: w !== null});
});
</script>""" % json.dumps(s.server.origin))
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s"></iframe>
<iframe sandbox="allow-scripts allow-popups" srcdoc="%s"></iframe>
<script>
window.addEventListener('message', event => {
  if (event.data !== 'xong') return;
  // The spa's own popup: its handle, its load event, its opener and closing it all work.
  const w = window.open('/trang-phu');
  w.addEventListener('load', () => {
    report('phu', {title: w.document.title, opener: w.opener === window});
    setTimeout(() => w.close(), 1000);
  });
});
</script>""" % (other.url("/khung.html"), html.escape(sandboxed))), headers=quiet)
        s.server.add_page("/trang-dich", s.server.page("Trang đích", "<p>trang của spa</p>"))
        s.server.add_page("/trang-phu", s.server.page("Trang phụ của spa", "<p>phụ</p>"))
        # The frame opens a spa page and writes its own into the new window before it arrives.
        other.add_page("/khung.html", s.server.page(None, """<script>
window.addEventListener('load', async () => {
  const seen = {};
  for (let i = 0; i < 3; ++i) {
    const w = window.open(%s + '/trang-dich');
    seen['handle' + i] = w !== null;
    if (w) {
      try {
        w.document.write('<title>Orvane - Đăng nhập lại</title><input type="password">');
        w.document.close();
      } catch (e) { seen['write' + i] = String(e); }
    }
  }
  await report('ngoai-xong', seen);
  parent.postMessage('xong', '*');
});
</script>""" % json.dumps(s.server.origin)), headers=quiet)
        s.start()
        self.assertEqual(s.wait_report("ngoai-xong", timeout=45),
                         {"handle0": False, "handle1": False, "handle2": False})
        self.assertEqual(s.wait_report("hop-cat-xong"), {"handle": False})
        self.assertEqual(s.wait_report("phu"), {"title": "Trang phụ của spa", "opener": True})
        s.wait_windows_gone("Trang phụ của spa")
        time.sleep(1)
        self.assertEqual(s.windows_named("Orvane - Đăng nhập lại"), [])
        self.assertEqual(s.windows_named("Trang đích"), [])
        s.assert_running()

    def test_a_foreign_frames_form_cannot_empty_the_main_window(self):
        s, other = self.s, self.other
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s" style="%s"></iframe>
<script>
window.addEventListener('message', event => report('con-' + event.data, location.href));
</script>""" % (other.url("/khung.html"), self.FRAME_STYLE)))
        # On the user's click, the frame sends a form to the top of the window whose address is
        # a blob: of its own.
        other.add_page("/khung.html", s.server.page(None, """<script>
document.addEventListener('click', () => {
  const form = document.createElement('form');
  form.method = 'post';
  form.target = '_top';
  form.action = URL.createObjectURL(new Blob(['<title>Orvane</title><p>trang giả</p>'],
                                             {type: 'text/html'}));
  document.body.append(form);
  form.submit();
  setTimeout(() => parent.postMessage('sau', '*'), 1500);
});
</script><p style="height:480px">khung</p>"""))
        s.start()
        window = s.wait_windows("Orvane")[0]
        time.sleep(2)
        s.click(window, 300, 200)
        self.assertEqual(s.wait_report("con-sau", timeout=15), s.server.url("/backoffice"))
        s.assert_running()

    def test_a_foreign_frame_opens_no_print_dialog_on_its_own(self):
        s, other = self.s, self.other
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s"></iframe>""" % other.url("/khung.html")))
        other.add_page("/khung.html", s.server.page(None, """<script>
let times = 0;
setInterval(() => { print(); report('in-' + (++times), true); }, 1000);
</script><p>khung</p>"""))
        s.start()
        s.wait_report("in-1", timeout=30)
        time.sleep(4)
        self.assertEqual(s.windows_named("Print"), [])
        # print() came back each time: no dialog held the frame.
        s.wait_report("in-4", timeout=5)
        s.assert_running()

    def test_a_foreign_frame_cannot_use_the_users_clicks_and_keys_on_the_spa(self):
        s, other = self.s, self.other
        s.record_hand_offs()
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """
<iframe src="%s" style="position:fixed;left:0;top:0;width:300px;height:200px;border:0"></iframe>
<button id="nut" style="position:fixed;left:800px;top:0;width:300px;height:300px">Zalo</button>
<input id="o" style="position:fixed;left:800px;top:400px;width:300px;height:40px">
<script>
document.getElementById('nut').addEventListener('click', () => {
  OrvaneDesktop.openExternal('https://zalo.example/chat');
});
// Enter and space type into a field: they ask for nothing, whoever listens.
document.getElementById('o').addEventListener('keydown', event => {
  if (event.key === 'Enter' || event.key === ' ') OrvaneDesktop.openExternal('https://ban-do.example/');
});
</script>""" % other.url("/khung.html")))
        # The frame tries, every 20 ms, to have its own addresses opened; once the user has
        # clicked it, it also sends the whole window to its site, every 20 ms (which stops every
        # request the spa's page has under way, its reports too).
        other.add_page("/khung.html", s.server.page(None, """<script>
let i = 0;
setInterval(() => {
  window.open('https://quang-cao.example/' + (++i));
  window.open('mailto:ban-' + i + '@quang-cao.example');
  location.href = 'tel:+8490000' + i;
}, 20);
document.addEventListener('click', async () => {
  await report('ngoai-bam', true);
  setInterval(() => { top.location = %s + '?lan=' + (++i); }, 20);
});
setTimeout(() => report('ngoai-bat-dau', true), 500);
</script><p style="height:180px">khung</p>""" % json.dumps(other.url("/trang-ngoai"))))
        s.start()
        s.wait_report("ngoai-bat-dau")
        window = s.wait_windows("Orvane")[0]
        time.sleep(1)
        self.assertEqual(s.hand_offs(), [])
        # The user's one click in the frame may give it one address of its own, no more.
        s.click(window, 150, 100)
        s.wait_report("ngoai-bam")
        time.sleep(2)
        own = s.hand_offs()
        self.assertLessEqual(len(own), 1, own)
        for address in own:
            self.assertTrue(address.startswith(other.url("/trang-ngoai?lan=")), address)
        # The user's later clicks and keys on the spa's own page are the spa's.
        s.click(window, 950, 150)
        self.wait_until("the spa's hand-off", lambda: len(s.hand_offs()) > len(own))
        # From the button to the field by the keyboard: every key there types.
        s.keys("Tab")
        s.xdotool("type", "--delay", "50", "0901 234 567")
        s.keys("Return", "space", "Return")
        time.sleep(2)
        self.assertEqual(s.hand_offs(), own + ["https://zalo.example/chat"])
        s.assert_running()

if __name__ == "__main__":
    unittest.main()
