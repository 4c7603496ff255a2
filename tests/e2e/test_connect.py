"""Adopting a spa server in the built program under Xvfb: an address typed into the first-run view
is proven by its release manifest, stored, granted (its pages may then use the program's
commands) and opened in the main window; a later address typed in the settings window moves the
main window to the new server and closes the settings window; servers that are not the product's
change nothing. Everything is observed from the fixture servers' side and the settings file."""

import json
import os
import time
import unittest

from harness import FixtureServer, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")

MANIFEST = "/tai-ung-dung/may-tinh/phien-ban.json"
AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/130.0.0.0 Safari/537.36 OrvaneDesktop/1.1.0")


def serve_manifest(server):
    server.add_page(MANIFEST, json.dumps({"ung_dung": "orvane", "phien_ban": "1.1.0"}),
                    content_type="application/json")


def serve_backoffice(server, name, open_settings=False):
    """A backoffice page that proves its grant by asking for the device information, then
    opens the settings window when asked to."""
    server.add_page("/backoffice", """<!doctype html><html><head><meta charset='utf-8'>
<title>Quản lý spa</title>%s</head><body><script>
window.addEventListener('load', async () => {
  let device;
  try { device = await OrvaneDesktop.information(); }
  catch (e) { device = {loi: String(e && e.message || e)}; }
  await report(%s, {href: location.href, device: device});
  if (%s) await OrvaneDesktop.openSettings();
});
</script></body></html>""" % (server.report_script(), json.dumps(name),
                              "true" if open_settings else "false"))


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the built program")
class ConnectTest(unittest.TestCase):
    def type_into_first_run_view(self, s, text):
        main = s.wait_windows("Orvane")[0]
        # No window manager runs: give the window the X input focus directly. The view puts the
        # keyboard focus into its address field.
        s.focus(main)
        s.type_into_field(text)
        s.keys("Return")
        return main

    def wait_requests(self, server, path, count, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [r for r in server.requests if r.path.split("?")[0] == path]
            if len(found) >= count:
                return found
            time.sleep(0.1)
        self.fail("%d requests of %s, expected %d" % (len(found), path, count))

    def test_first_run_then_settings_window_adopt_servers_and_grant_them(self):
        s = open_session(self, PROGRAM)
        other = FixtureServer()
        self.addCleanup(other.close)
        for server, name in ((s.server, "may-chu-1"), (other, "may-chu-2")):
            serve_manifest(server)
            serve_backoffice(server, name, open_settings=server is s.server)
        s.start()
        main = self.type_into_first_run_view(s, " " + s.server.origin + "/")

        seen = s.wait_report("may-chu-1")
        self.assertEqual(seen["href"], s.server.url("/backoffice"))
        # The new origin has its permission set: the program answered the page's call.
        self.assertEqual(seen["device"].get("application_version"), "1.1.0", seen["device"])
        s.wait_settings({"server_address": s.server.origin, "receipt_printer": None,
                         "print_directly": True})
        manifest = self.wait_requests(s.server, MANIFEST, 1)
        self.assertEqual(manifest[0].headers.get("User-Agent"), AGENT)
        self.assertEqual(s.windows_named("Orvane"), [main])

        # The first server's page opened the settings window; a new address typed there moves
        # the main window to the second server and closes the settings window.
        window = s.wait_windows("Cài đặt ứng dụng Orvane")[0]
        s.focus(window)
        s.wait_text(window, "Đổi địa chỉ")
        s.keys(*["Tab"] * 5)
        s.type_into_field(other.origin)
        s.keys("Return")

        moved = other.wait_report("may-chu-2", 30, still_waiting=s.running)
        self.assertEqual(moved["href"], other.url("/backoffice"))
        self.assertEqual(moved["device"].get("application_version"), "1.1.0", moved["device"])
        s.wait_settings({"server_address": other.origin, "receipt_printer": None,
                         "print_directly": True})
        self.assertEqual(s.wait_windows_gone("Cài đặt ứng dụng Orvane", timeout=10), [])
        self.assertEqual(s.windows_named("Orvane"), [main])

    def test_servers_that_are_not_the_product_change_nothing(self):
        s = open_session(self, PROGRAM)
        # No manifest (404), then a manifest behind five redirects: both refused.
        redirects = FixtureServer()
        self.addCleanup(redirects.close)
        for hop in range(5):
            redirects.add_page(MANIFEST if hop == 0 else "/chuyen/%d" % hop, "",
                               status=302, headers={"Location": "/chuyen/%d" % (hop + 1)})
        redirects.add_page("/chuyen/5", json.dumps({"ung_dung": "orvane", "phien_ban": "1.1.0"}))
        for server in (s.server, redirects):
            serve_backoffice(server, "khong-duoc-mo")
        s.start()
        main = self.type_into_first_run_view(s, s.server.origin)
        self.wait_requests(s.server, MANIFEST, 1)
        time.sleep(0.5)
        s.click(main, 6, 6)
        s.keys("Tab")
        s.type_into_field(redirects.origin)
        s.keys("Return")
        self.wait_requests(redirects, "/chuyen/4", 1)
        time.sleep(1.5)

        s.assert_running()
        self.assertEqual(self.wait_requests(redirects, "/chuyen/5", 0), [])
        for server in (s.server, redirects):
            self.assertEqual([r for r in server.requests if r.path == "/backoffice"], [])
        self.assertIsNone(s.read_settings())
        self.assertEqual(s.windows_named("Orvane"), [main])
