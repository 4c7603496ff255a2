"""The built program while its server goes away and comes back: the main window's page hears the
loss and the return, a page that does not acknowledge the loss is replaced by the offline page
when data is stored and goes back to the server site when it returns, and the short-lived
switch threads end. The fixture spa server stops listening and listens again on its port; the
pages report to a second server that stays up. A loss takes two probe cycles of 10 s, so the
scenarios are few and slow."""

import json
import os
import subprocess
import time
import unittest

from harness import SETTINGS, FixtureServer, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")
STORE_TOOL = os.environ.get("ORVANE_STORE_OFFLINE_DATA", "")

MANIFEST = "/tai-ung-dung/may-tinh/phien-ban.json"
DATA_PACKAGE = {"loai": "day-du", "so_ngay_mat_mang": 7, "khach": [], "don": []}

# Two failed cycles of 10 s (a refused connection fails at once) and some slack.
LOSS_TIMEOUT = 45
RETURN_TIMEOUT = 25

# A server page that reports to `reporter`: when it is ready, a beat every 500 ms while it lives,
# each loss with the banner the bridge shows, each return, and its leaving. `acknowledge` false
# plays a page whose own script replaced the bridge's callback: the loss is never acknowledged.
PAGE_SCRIPT = """<script>
(function () {
  const reportTo = %(report)s;
  const acknowledge = %(acknowledge)s;
  function report(key, value) {
    return fetch(reportTo, {method: 'POST', keepalive: true, headers: {'Content-Type': 'text/plain'},
                            body: JSON.stringify({key: key, value: value})}).catch(() => {});
  }
  const bridgeLost = window.__orvaneMatMang;
  const bridgeBack = window.__orvaneCoMang;
  let losses = 0, returns = 0, beats = 0;
  window.__orvaneMatMang = function () {
    losses += 1;
    if (acknowledge) bridgeLost();
    const banner = document.querySelector('[role=alert]');
    report('mat-mang', {losses: losses, banner: banner ? banner.textContent : null});
  };
  window.__orvaneCoMang = function () {
    returns += 1;
    bridgeBack();
    report('co-mang', {returns: returns, banner: !!document.querySelector('[role=alert]')});
  };
  addEventListener('load', () => {
    report('san-sang', location.href);
    setInterval(() => report('nhip', ++beats), 500);
  });
  addEventListener('pagehide', () => report('roi-trang', location.href));
})();
</script>"""


def program_threads(pid):
    """The program's own threads: those that no library named, so they carry the program's name."""
    count = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                count += comm.read().strip() == "orvane"
        except FileNotFoundError:
            pass  # ended while we looked
    return count


@unittest.skipUnless(PROGRAM and STORE_TOOL,
                     "ORVANE_PROGRAM and ORVANE_STORE_OFFLINE_DATA name the built programs")
class ConnectivityTest(unittest.TestCase):
    def session(self, acknowledge, data=None):
        s = open_session(self, PROGRAM)
        self.reporter = FixtureServer()
        self.addCleanup(self.reporter.close)
        self.session_ = s
        s.server.add_page("/backoffice", "<!doctype html><html><head><meta charset='utf-8'>"
                          "<title>Spa</title>%s</head><body><h1>Quầy lễ tân</h1></body></html>" %
                          PAGE_SCRIPT % {"report": json.dumps(self.reporter.url("/report")),
                                         "acknowledge": "true" if acknowledge else "false"})
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        if data is not None:
            subprocess.run([STORE_TOOL, json.dumps(data)], env=s.environment(), check=True,
                           timeout=30)
        s.start()
        self.wait_report("san-sang")
        return s

    def reported(self, key):
        return self.reporter.reports.get(key)

    def wait_report(self, key, ready=lambda value: True, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.session_.assert_running()
            value = self.reported(key)
            if key in self.reporter.reports and ready(value):
                return value
            time.sleep(0.1)
        shot = self.session_.screenshot("no-report-" + key)
        self.fail("no report %r as wanted within %s s (last %r; screenshot %s)\n%s" % (
            key, timeout, self.reported(key), shot, self.session_.output()[-4000:]))

    def assert_page_lives(self, seconds):
        """The page keeps beating for `seconds`, and never left."""
        before = self.reported("nhip")
        time.sleep(seconds)
        self.assertGreater(self.reported("nhip"), before)
        self.assertIsNone(self.reported("roi-trang"))

    def test_acknowledged_loss_keeps_the_server_page_and_the_return_removes_the_banner(self):
        s = self.session(acknowledge=True, data=DATA_PACKAGE)
        s.server.stop()
        lost = self.wait_report("mat-mang", timeout=LOSS_TIMEOUT)
        self.assertEqual(lost["losses"], 1)
        self.assertIn("Mất mạng.", lost["banner"])
        # Past the 4 s of the delayed switch: the acknowledged page stays.
        self.assert_page_lives(6)
        s.server.resume()
        self.assertEqual(self.wait_report("co-mang", timeout=RETURN_TIMEOUT),
                         {"returns": 1, "banner": False})
        self.assertIsNone(self.reported("roi-trang"))

    def test_unacknowledged_loss_moves_to_the_offline_page_only_with_stored_data(self):
        for data in (DATA_PACKAGE, None):
            with self.subTest(stored=data is not None):
                s = self.session(acknowledge=False, data=data)
                s.server.stop()
                lost = self.wait_report("mat-mang", timeout=LOSS_TIMEOUT)
                announced = time.monotonic()
                # The page ran no acknowledgement, so the bridge never drew its banner.
                self.assertIsNone(lost["banner"])
                if data is None:
                    self.assert_page_lives(7)
                else:
                    self.assertEqual(self.wait_report("roi-trang", timeout=10),
                                     s.server.url("/backoffice"))
                    self.assertGreater(time.monotonic() - announced, 3)
                    beats = self.reported("nhip")
                    time.sleep(2)
                    self.assertEqual(self.reported("nhip"), beats)
                    # The offline page hears the return and, after its 8 s with an empty
                    # form, goes back to the server site.
                    self.reporter.reports.pop("san-sang")
                    s.server.resume()
                    self.assertEqual(self.wait_report("san-sang", timeout=RETURN_TIMEOUT + 10),
                                     s.server.url("/backoffice"))
                s.assert_running()
                self.doCleanups()

    def test_flapping_server_leaves_no_switch_thread_behind(self):
        s = self.session(acknowledge=True)
        pid = s.pid
        time.sleep(2)
        baseline = program_threads(pid)
        for flap in (1, 2, 3):
            s.server.stop()
            self.wait_report("mat-mang", lambda value: value["losses"] == flap,
                             timeout=LOSS_TIMEOUT)
            # The switch thread waits its 4 s, then checks once and ends.
            self.assertEqual(program_threads(pid), baseline + 1, "flap %d" % flap)
            s.server.resume()
            self.wait_report("co-mang", lambda value: value["returns"] == flap,
                             timeout=RETURN_TIMEOUT)
        time.sleep(5)
        self.assertEqual(program_threads(pid), baseline)
        self.assertIsNone(self.reported("roi-trang"))
        # Each return took the banner away again.
        self.assertEqual(self.reported("co-mang"), {"returns": 3, "banner": False})
        probes = [r for r in s.server.requests if r.path == MANIFEST]
        self.assertTrue(probes)
        self.assertTrue(all(r.method == "GET" and
                            r.headers.get("User-Agent", "").endswith("OrvaneDesktop/1.1.0")
                            for r in probes))


if __name__ == "__main__":
    unittest.main()
