"""Self-update in the built program (made with the test release key) under Xvfb: the fixture
server offers 1.2.0 with a signed installer, a script that writes down its arguments, its signal
state and the descriptors it came with. Another user has taken the name of the folder where
installers wait. After the checker's first wake-up the server page's update bar appears; "Cập
nhật ngay", clicked with real X input, refuses an installer changed on disk and starts the
genuine one with "/S" "/CHAYLAI" and nothing else of the program's, and the program exits
with 0."""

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


# Writes down its arguments, the shell's own signal state (read with builtins only), then becomes
# python, which lists the descriptors it came with.
INSTALLER = """#!/bin/sh
printf '%s\\n' "$@" > '{arguments}'
while IFS= read -r line; do
  case $line in SigIgn:*|SigBlk:*) printf '%s\\n' "$line" ;; esac
done < /proc/$$/status > '{signals}'
exec python3 -c 'import os, sys
seen = []
for name in os.listdir("/proc/self/fd"):
    try: seen.append(name + " " + os.readlink("/proc/self/fd/" + name))
    except OSError: pass
open(sys.argv[1] + ".tam", "w").write("\\n".join(seen) + "\\n")
os.rename(sys.argv[1] + ".tam", sys.argv[1])' '{descriptors}'
"""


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
        signals = s.root / "tin-hieu.txt"
        descriptors = s.root / "mo-san.txt"
        installer = INSTALLER.format(arguments=recorded, signals=signals,
                                     descriptors=descriptors).encode()
        # The folder's name taken first by another user (or, without root, left open to all).
        taken = s.tmp / ("orvane-cap-nhat-%d" % os.geteuid())
        taken.mkdir(mode=0o700)
        if os.geteuid() == 0:
            os.chown(taken, 65534, 65534)
        else:
            taken.chmod(0o777)
        taken_before = taken.stat()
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

        # In a fresh folder of the user's own beside the taken one, which stays as it was.
        found = list(s.tmp.glob("orvane-cap-nhat-%d-*/orvane-cap-nhat-1.2.0.exe" % os.geteuid()))
        self.assertEqual(len(found), 1, found)
        waiting = found[0]
        self.assertEqual(list(taken.iterdir()), [])
        self.assertEqual((taken.stat().st_uid, taken.stat().st_mode),
                         (taken_before.st_uid, taken_before.st_mode))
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

        # Nothing of the program's: no signal ignored or blocked (but the two the C library
        # keeps for itself, 32 and 33), only the standard streams and the script itself.
        while not descriptors.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        state = dict(line.split(":\t") for line in signals.read_text().splitlines())
        self.assertEqual(int(state["SigBlk"], 16), 0, state)
        self.assertEqual(int(state["SigIgn"], 16) & ~(3 << 31), 0, state)
        held = dict(line.split(" ", 1) for line in descriptors.read_text().splitlines())
        self.assertEqual(sorted(held, key=int), ["0", "1", "2", "3"], held)
        self.assertTrue(held["3"].startswith("/memfd:orvane-cap-nhat-1.2.0.exe"), held)


if __name__ == "__main__":
    unittest.main()
