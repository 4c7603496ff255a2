"""Self-update in the built program (made with the test release key) under Xvfb: the fixture
server offers 1.2.0 with a signed installer, a script that writes down its arguments. After the
checker's first wake-up the server page's update bar appears; "Cập nhật ngay", clicked with real
X input, refuses an installer changed on disk and starts the genuine one with "/S" "/CHAYLAI",
and the program exits with 0."""

import base64
import json
import os
import pathlib
import subprocess
import tempfile
import time
import unittest

from harness import SETTINGS, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")
TEST_KEY = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "release-key" / "test-private.pem"

FOLDER = "/tai-ung-dung/may-tinh/"
BAD_SIGNATURE = "Bản cập nhật sai chữ ký, đã bỏ qua."

# The bridge script asks for the pending update 5 s after a page loads: the page reloads itself
# once an update is waiting, reports where the bar's button is, and reports the bar's text
# whenever it changes.
BACKOFFICE = """<script>
function bar() {
  return [...document.querySelectorAll('[role=status]')].pop();
}
function button() {
  const b = bar();
  return b && [...b.querySelectorAll('button')].find(x => x.textContent === 'Cập nhật ngay');
}
window.addEventListener('load', () => {
  if (!sessionStorage.getItem('da-tai-lai')) {
    const poll = setInterval(() => OrvaneDesktop.pendingUpdate().then(update => {
      if (!update) return;
      clearInterval(poll);
      sessionStorage.setItem('da-tai-lai', '1');
      report('cho-cai', update).finally(() => location.reload());
    }), 500);
    return;
  }
  let last = null;
  setInterval(() => {
    const b = bar(), now = button();
    if (!b || !now) return;
    const text = b.innerText;
    if (text === last) return;
    last = text;
    const r = now.getBoundingClientRect();
    report('thanh', {text: text, disabled: now.disabled,
                     x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)});
  }, 200);
});
</script>"""


def sign(data):
    with tempfile.NamedTemporaryFile() as message:
        message.write(data)
        message.flush()
        signed = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", str(TEST_KEY),
                                 "-in", message.name], capture_output=True, check=True, timeout=30)
    return base64.b64encode(signed.stdout).decode()


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the program built with the test key")
class UpdateTest(unittest.TestCase):
    def wait_bar(self, s, wanted, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            seen = s.server.reports.get("thanh")
            if seen and wanted(seen):
                return seen
            if time.monotonic() > deadline:
                shot = s.screenshot("thanh")
                self.fail("update bar %r (screenshot %s)" % (seen, shot))
            s.assert_running()
            time.sleep(0.1)

    def click(self, s, window, at):
        s.xdotool("mousemove", "--window", str(window), str(at["x"]), str(at["y"]))
        s.xdotool("click", "1")

    def test_signed_installer_runs_after_a_refused_tampered_one(self):
        s = open_session(self, PROGRAM)
        recorded = s.root / "doi-so.txt"
        installer = ("#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n" % recorded).encode()
        s.server.add_page(FOLDER + "phien-ban.json", json.dumps({
            "ung_dung": "orvane", "phien_ban": "1.2.0", "tep": "orvane-1.2.0.exe",
            "chu_ky": sign(installer), "ghi_chu": ["Sửa lỗi in"]}), "application/json")
        s.server.add_page(FOLDER + "orvane-1.2.0.exe", installer, "application/octet-stream")
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", BACKOFFICE))
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        s.start()
        window = s.wait_windows("Orvane")[0]

        # Thirty seconds after the start the checker wakes, fetches and verifies.
        self.assertEqual(s.wait_report("cho-cai", timeout=60),
                         {"version": "1.2.0", "notes": ["Sửa lỗi in"]})
        downloads = [r for r in s.server.requests if r.path == FOLDER + "orvane-1.2.0.exe"]
        self.assertEqual(len(downloads), 1)
        self.assertIn("OrvaneDesktop/1.1.0", downloads[0].headers.get("User-Agent", ""))
        bar = self.wait_bar(s, lambda seen: "Đã có ứng dụng Orvane bản 1.2.0" in seen["text"])
        s.screenshot("thanh-cap-nhat")

        waiting = s.tmp / ("orvane-cap-nhat-%d" % os.geteuid()) / "orvane-cap-nhat-1.2.0.exe"
        self.assertEqual(waiting.read_bytes(), installer)
        self.assertEqual(waiting.stat().st_mode & 0o7777, 0o700)
        self.assertEqual(waiting.parent.stat().st_mode & 0o7777, 0o700)

        # Changed on disk after the download: refused, nothing runs, the button comes back.
        tampered = s.root / "da-bi-sua"
        waiting.write_bytes(installer + ("touch '%s'\n" % tampered).encode())
        s.xdotool("windowfocus", "--sync", str(window))
        self.click(s, window, bar)
        refused = self.wait_bar(s, lambda seen: BAD_SIGNATURE in seen["text"])
        self.assertFalse(refused["disabled"])
        time.sleep(1)
        self.assertFalse(recorded.exists())
        self.assertFalse(tampered.exists())
        s.assert_running()

        waiting.write_bytes(installer)
        self.click(s, window, refused)
        self.assertEqual(s.wait_exit(timeout=30), 0)
        deadline = time.monotonic() + 10
        while not recorded.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(recorded.read_text(), "/S\n/CHAYLAI\n")


if __name__ == "__main__":
    unittest.main()
