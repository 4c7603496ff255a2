"""The bridge script in the real engine: the test host (shell_host.cpp) with the program's bridge
script in every window, the spa's pages on a fixture server granted the commands, the bridge's
commands answered as each test configures and recorded by the host."""

import json
import os
import time
import unittest

from harness import open_session

HOST = os.environ.get("ORVANE_SHELL_HOST", "")

HELPERS = """<script>
async function outcome(promise) {
  try { return {ok: true, value: await promise}; }
  catch (e) { return {ok: false, error: (e instanceof Error) ? {message: e.message} : e}; }
}
function calls() { return window.__orvaneShell.invoke('calls'); }
function until(test, ms) {
  return new Promise((resolve, reject) => {
    const start = Date.now();
    (function poll() {
      const value = test();
      if (value) return resolve(value);
      if (Date.now() - start > (ms || 15000)) return reject(new Error('gave up waiting'));
      setTimeout(poll, 50);
    })();
  });
}
</script>"""


def page(session, body, head=""):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>Trang thử</title>"
            + session.server.report_script() + HELPERS + head + "</head><body>" + body
            + "</body></html>")


@unittest.skipUnless(HOST, "ORVANE_SHELL_HOST names the built test host")
class BridgeScriptTest(unittest.TestCase):
    def session(self, path, answers=None):
        s = open_session(self, HOST)
        s.extra_env.update({
            "ORVANE_TEST_URL": s.server.url(path),
            "ORVANE_TEST_REMOTE": s.server.origin,
            "ORVANE_TEST_BRIDGE": "1",
            "ORVANE_TEST_ANSWERS": json.dumps(answers or {}),
        })
        return s

    def test_object_print_filters_and_frames(self):
        s = self.session("/spa.html", answers={
            "install_update": {"ok": False, "error": "Bản cập nhật không đúng chữ ký."}})
        port = s.server.origin.rsplit(":", 1)[1]
        frame = ("<script>report(%s, {desktop: typeof window.OrvaneDesktop, "
                 "shell: typeof window.__orvaneShell, print_native: "
                 "/native code/.test(String(window.print))});</script>")
        s.server.add_page("/khung-khac.html", page(s, frame % json.dumps("khung-khac")))
        s.server.add_page("/khung-cung.html", page(s, frame % json.dumps("khung-cung")))
        s.server.add_page("/spa.html", page(s, """
<p id="chu">Chữ <b id="dam">đậm</b></p><input id="o"><textarea id="vb"></textarea>
<div contenteditable="true"><span id="sua">sửa</span></div>
<div contenteditable=""><span id="rong">rỗng</span></div>
<iframe src="http://localhost:%s/khung-khac.html"></iframe>
<iframe src="/khung-cung.html"></iframe>
<script>
(async () => {
  const r = {};
  const original = window.OrvaneDesktop;
  r.version = original.version;
  const d = Object.getOwnPropertyDescriptor(window, 'OrvaneDesktop');
  r.descriptor = [d.writable, d.configurable, d.enumerable];
  r.frozen = [Object.isFrozen(original), Object.isFrozen(original.offline)];
  r.attempts = {};
  for (const code of ['window.OrvaneDesktop = {}', 'delete window.OrvaneDesktop',
                      'OrvaneDesktop.print = null', 'OrvaneDesktop.offline.open = null',
                      'OrvaneDesktop.extra = 1',
                      'Object.defineProperty(window, "OrvaneDesktop", {value: 1})']) {
    try { new Function("'use strict'; " + code)(); r.attempts[code] = 'no error'; }
    catch (e) { r.attempts[code] = e.name; }
  }
  r.unchanged = window.OrvaneDesktop === original && typeof original.print === 'function' &&
                typeof original.offline.open === 'function' && !('extra' in original);

  r.print_returns = window.print() === undefined;

  r.keys = {};
  for (const [name, key, mods] of [['F12', 'F12', {}], ['Ctrl+Shift+I', 'I', {ctrlKey: true, shiftKey: true}],
      ['Ctrl+Shift+J', 'J', {ctrlKey: true, shiftKey: true}], ['Ctrl+Shift+C', 'C', {ctrlKey: true, shiftKey: true}],
      ['Ctrl+U', 'u', {ctrlKey: true}], ['Ctrl+Shift+U', 'U', {ctrlKey: true, shiftKey: true}],
      ['Ctrl+I', 'i', {ctrlKey: true}], ['Ctrl+Shift+K', 'K', {ctrlKey: true, shiftKey: true}],
      ['Ctrl+C', 'c', {ctrlKey: true}]]) {
    const event = new KeyboardEvent('keydown', {key, ...mods, bubbles: true, cancelable: true});
    document.getElementById('o').dispatchEvent(event);
    r.keys[name] = event.defaultPrevented;
  }
  r.menu = {};
  for (const id of ['chu', 'dam', 'o', 'vb', 'sua', 'rong']) {
    const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true, button: 2});
    document.getElementById(id).dispatchEvent(event);
    r.menu[id] = event.defaultPrevented;
  }

  r.refused = await outcome(OrvaneDesktop.installUpdate());
  r.unknown = await outcome(OrvaneDesktop.information());
  r.calls = await calls();
  report('ket-qua', r);
})();
</script>""" % port))
        s.start()
        r = s.wait_report("ket-qua")
        self.assertEqual(r["version"], "1.1.0")
        self.assertEqual(r["descriptor"], [False, False, False])
        self.assertEqual(r["frozen"], [True, True])
        for code, error in r["attempts"].items():
            with self.subTest(code):
                self.assertEqual(error, "TypeError")
        self.assertTrue(r["unchanged"])

        self.assertTrue(r["print_returns"])
        # The update check may already have run if the frames were slow to load.
        self.assertEqual([c for c in r["calls"] if c != "pending_update"],
                         ["print_page", "install_update"])

        self.assertEqual(r["keys"], {
            "F12": True, "Ctrl+Shift+I": True, "Ctrl+Shift+J": True, "Ctrl+Shift+C": True,
            "Ctrl+U": True, "Ctrl+Shift+U": True,
            "Ctrl+I": False, "Ctrl+Shift+K": False, "Ctrl+C": False})
        self.assertEqual(r["menu"], {"chu": True, "dam": True, "o": False, "vb": False,
                                     "sua": False, "rong": True})

        # Failures arrive as the plain text, not an Error object.
        self.assertEqual(r["refused"], {"ok": False, "error": "Bản cập nhật không đúng chữ ký."})
        self.assertFalse(r["unknown"]["ok"])
        self.assertIsInstance(r["unknown"]["error"], str)

        # Frames get neither the bridge nor the shell's invoke.
        for key in ("khung-khac", "khung-cung"):
            with self.subTest(key):
                self.assertEqual(s.wait_report(key),
                                 {"desktop": "undefined", "shell": "undefined",
                                  "print_native": True})

    def test_real_key_presses_are_filtered(self):
        s = self.session("/phim.html")
        s.server.add_page("/phim.html", page(s, """<p>Phím</p>
<script>
const seen = [];
const prevented = [];
window.addEventListener('keydown', (event) => {
  // Runs before the bridge's filter; the verdict is read once the event has gone through.
  setTimeout(() => prevented.push([event.key, event.defaultPrevented]), 0);
}, true);
document.body.addEventListener('keydown', (event) => {
  seen.push(event.key);
  if (event.key === 'q') setTimeout(() => report('phim', {seen, prevented}), 100);
});
report('san-sang', true);
</script>"""))
        s.start()
        s.wait_report("san-sang")
        ids = []
        deadline = time.monotonic() + 10
        while not ids and time.monotonic() < deadline:
            found = s.xdotool("search", "--name", "^Orvane thử nghiệm$", check=False)
            ids = found.stdout.split()
            time.sleep(0.2)
        self.assertTrue(ids, "the window was not found")
        s.xdotool("windowfocus", "--sync", ids[0], check=False)
        # A click puts the keyboard focus into the page itself.
        s.xdotool("mousemove", "--window", ids[0], "200", "200", "click", "1", check=False)
        for key in ("ctrl+shift+i", "F12", "ctrl+u", "ctrl+i", "x", "q"):
            s.xdotool("key", "--delay", "50", key, check=False)
            time.sleep(0.1)
        r = s.wait_report("phim")
        verdicts = {key: blocked for key, blocked in r["prevented"]}
        self.assertEqual({k: verdicts.get(k) for k in ("I", "F12", "u", "i", "x")},
                         {"I": True, "F12": True, "u": True, "i": False, "x": False})
        # Blocked presses never reach the page's own handlers.
        self.assertEqual([k for k in r["seen"] if k not in ("Control", "Shift")], ["i", "x", "q"])

    def test_update_bar_and_offline_banner(self):
        s = self.session("/backoffice", answers={
            "pending_update": {"ok": True, "value": {"version": "1.2.0", "notes": ["Sửa lỗi in"]}},
            "install_update": {"ok": False, "error": "Chưa tải xong bản cập nhật."}})
        s.server.add_page("/backoffice", page(s, """<h1>Quầy lễ tân</h1>
<script>
function box(element) {
  const c = getComputedStyle(element), b = element.getBoundingClientRect();
  return {position: c.position, z: c.zIndex, background: c.backgroundColor, color: c.color,
          border: c.borderTopWidth + ' ' + c.borderTopStyle + ' ' + c.borderTopColor,
          radius: c.borderTopLeftRadius,
          font: c.fontSize + ' / ' + Math.round(parseFloat(c.lineHeight) / parseFloat(c.fontSize) * 100) / 100,
          padding: c.paddingTop + ' ' + c.paddingRight, shadow: c.boxShadow, maxWidth: c.maxWidth,
          left: b.left, right: innerWidth - b.right, top: b.top, bottom: innerHeight - b.bottom,
          width: b.width};
}
function button(element) {
  const c = getComputedStyle(element);
  return {text: element.textContent, background: c.backgroundColor, color: c.color,
          weight: c.fontWeight, padding: c.paddingTop + ' ' + c.paddingRight,
          radius: c.borderTopLeftRadius, border: c.borderTopWidth + ' ' + c.borderTopStyle,
          marginRight: c.marginRight, disabled: element.disabled};
}
const program = (script) => window.__orvaneShell.invoke('eval', {script});
(async () => {
  const r = {};
  const loaded = performance.now();
  const bar = await until(() => document.querySelector('[role=status]'));
  r.bar_after_ms = performance.now() - loaded;
  r.bar_last = document.body.lastElementChild === bar;
  r.bar_texts = [...bar.children].slice(0, 2).map((e) => e.textContent);
  r.bar_title_weight = getComputedStyle(bar.children[0]).fontWeight;
  r.bar_text_color = getComputedStyle(bar.children[1]).color;
  r.bar = box(bar);
  const [later, now] = bar.querySelectorAll('button');
  r.later = button(later);
  r.now = button(now);

  // The watcher's text, evaluated by the program in this window.
  await program('window.__orvaneMatMang && window.__orvaneMatMang()');
  const banner = await until(() => document.querySelector('[role=alert]'));
  r.calls_after_mat_mang = await calls();
  r.banner_text = banner.firstChild.textContent;
  r.banner_bold = banner.querySelector('b').textContent;
  r.banner = box(banner);
  r.banner_button = button(banner.querySelector('button'));
  r.banner_centre = Math.abs(banner.getBoundingClientRect().left + banner.getBoundingClientRect().width / 2 - innerWidth / 2);
  report('hien', r);
  await until(() => fetch('/tiep').then((x) => { window.__tiep = x.ok; }) && window.__tiep, 60000);

  const s = {};
  now.click();
  s.pressed = button(now);
  await until(() => !now.disabled);
  s.after_failure = button(now);
  s.failure_text = bar.children[1].textContent;
  later.click();
  s.bar_gone = !document.querySelector('[role=status]');
  await program('window.__orvaneCoMang && window.__orvaneCoMang()');
  await until(() => !document.querySelector('[role=alert]'));
  s.banner_gone = true;
  s.calls = await calls();
  report('xong', s);
})();
</script>"""))
        s.start()
        r = s.wait_report("hien")
        shot = s.screenshot("thanh-cap-nhat-va-bao-mat-mang")
        self.assertIsNotNone(shot)
        s.server.add_page("/tiep", "ok", content_type="text/plain")
        done = s.wait_report("xong")

        self.assertGreaterEqual(r["bar_after_ms"], 4000)
        self.assertTrue(r["bar_last"])
        self.assertEqual(r["bar_texts"], [
            "Đã có ứng dụng Orvane bản 1.2.0",
            "Cập nhật mất khoảng 1 phút, ứng dụng tự mở lại. Đơn đang làm dở hãy lưu trước."])
        self.assertEqual(r["bar_title_weight"], "600")
        self.assertEqual(r["bar_text_color"], "rgb(75, 85, 99)")
        shadow = "rgba(0, 0, 0, 0.18) 0px 10px 30px 0px"
        bar = r["bar"]
        self.assertEqual({k: bar[k] for k in ("position", "z", "background", "color", "border",
                                              "radius", "font", "padding", "shadow", "maxWidth")},
                         {"position": "fixed", "z": "2147483647",
                          "background": "rgb(255, 255, 255)", "color": "rgb(17, 24, 39)",
                          "border": "1px solid rgb(209, 213, 219)", "radius": "12px",
                          "font": "14px / 1.45", "padding": "14px 16px", "shadow": shadow,
                          "maxWidth": "360px"})
        self.assertAlmostEqual(bar["right"], 16, delta=0.5)
        self.assertAlmostEqual(bar["bottom"], 16, delta=0.5)
        self.assertLessEqual(bar["width"], 360)
        self.assertEqual(r["later"], {"text": "Để sau", "background": "rgb(255, 255, 255)",
                                      "color": "rgb(17, 24, 39)", "weight": r["later"]["weight"],
                                      "padding": "6px 12px", "radius": "8px",
                                      "border": "1px solid", "marginRight": "8px",
                                      "disabled": False})
        self.assertEqual({k: r["now"][k] for k in ("text", "background", "color", "border", "padding")},
                         {"text": "Cập nhật ngay", "background": "rgb(22, 163, 74)",
                          "color": "rgb(255, 255, 255)", "border": "0px none",
                          "padding": "6px 12px"})

        self.assertEqual(r["calls_after_mat_mang"][-1], "offline_banner_ack")
        self.assertEqual(r["banner_text"], "Mất mạng. Phần đang nhập chưa lưu được lên phần mềm. "
                                           "Vẫn tạo đơn và in hoá đơn được trên máy này.")
        self.assertEqual(r["banner_bold"], "Mất mạng.")
        banner = r["banner"]
        self.assertEqual({k: banner[k] for k in ("position", "z", "background", "color", "border",
                                                 "radius", "font", "padding", "shadow")},
                         {"position": "fixed", "z": "2147483647",
                          "background": "rgb(254, 242, 242)", "color": "rgb(127, 29, 29)",
                          "border": "1px solid rgb(252, 165, 165)", "radius": "12px",
                          "font": "14px / 1.45", "padding": "10px 14px", "shadow": shadow})
        self.assertAlmostEqual(banner["top"], 12, delta=0.5)
        self.assertLess(r["banner_centre"], 1)
        # The text is longer than this 800 px window: the banner takes the width it may have
        # (the window less 24 px) instead of shrinking to half of it.
        self.assertAlmostEqual(banner["left"], 12, delta=0.5)
        self.assertAlmostEqual(banner["right"], 12, delta=0.5)
        self.assertEqual({k: r["banner_button"][k] for k in ("text", "background", "color", "weight", "border")},
                         {"text": "Tạo đơn khi mất mạng", "background": "rgb(220, 38, 38)",
                          "color": "rgb(255, 255, 255)", "weight": "700", "border": "0px none"})

        self.assertEqual((done["pressed"]["text"], done["pressed"]["disabled"]),
                         ("Đang cập nhật...", True))
        self.assertEqual((done["after_failure"]["text"], done["after_failure"]["disabled"]),
                         ("Cập nhật ngay", False))
        self.assertEqual(done["failure_text"], "Chưa tải xong bản cập nhật.")
        self.assertTrue(done["bar_gone"])
        self.assertTrue(done["banner_gone"])
        self.assertEqual(done["calls"], ["pending_update", "offline_banner_ack", "install_update"])


if __name__ == "__main__":
    unittest.main()
