"""The setup and settings page in the built program under Xvfb: an address typed with real X input
connects to the fixture server, a refused one is shown and can be tried again, and the printer
choice saved in the settings window survives a restart. The page's own texts are read back
through the X clipboard (select all, copy). Screenshots of the three views are kept as artifacts."""

import json
import os
import time
import unittest

from harness import SETTINGS, Session, open_session

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")

MANIFEST = "/tai-ung-dung/may-tinh/phien-ban.json"
DEVICE = "QUAY-LE-TAN-2"
GONE_PRINTER = "May-in-da-go"


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the built program")
class SetupPageTest(unittest.TestCase):
    def session(self, name=None):
        return open_session(self, PROGRAM, env={"COMPUTERNAME": DEVICE}, name=name)

    # ---- fixture -------------------------------------------------------------------------

    def serve_manifest(self, s, status=200, delay=0.0):
        body = json.dumps({"ung_dung": "orvane", "phien_ban": "1.1.0"}).encode()

        def answer(request):
            time.sleep(delay)
            if status != 200:
                return status, {"Content-Type": "text/plain"}, b"not here"
            return 200, {"Content-Type": "application/json"}, body
        s.server.add_route(MANIFEST, answer)

    def fetched(self, s, path):
        return [r for r in s.server.requests if r.path == path]

    def store(self, s, settings):
        s.write_file(s.config_home / SETTINGS, json.dumps(settings))

    # ---- first run -----------------------------------------------------------------------

    def test_typed_address_connects_and_the_main_window_opens_the_backoffice(self):
        s = self.session()
        self.serve_manifest(s)
        s.server.add_page("/backoffice", s.server.page(
            "Quản lý spa", "<script>report('backoffice', location.href)</script>"))
        s.start()
        main = s.wait_windows("Orvane")[0]
        s.focus(main)
        time.sleep(0.5)
        s.screenshot("thiet-lap")
        self.assertEqual(s.server.requests, [])
        # The page has put the keyboard focus into the address field: typing goes there.
        s.type_into_field("  %s/ " % s.server.origin)
        s.keys("Return")
        self.assertEqual(s.wait_report("backoffice"), s.server.url("/backoffice"))
        self.assertEqual(len(self.fetched(s, MANIFEST)), 1)
        self.assertLess(s.server.requests.index(self.fetched(s, MANIFEST)[0]),
                        s.server.requests.index(self.fetched(s, "/backoffice")[0]))
        s.wait_settings({"server_address": s.server.origin, "receipt_printer": None,
                         "print_directly": True})
        self.assertEqual(s.windows_named("Orvane"), [main])

    def test_refused_address_is_shown_and_the_button_comes_back(self):
        s = self.session()
        self.serve_manifest(s, status=404, delay=4.0)
        s.start()
        main = s.wait_windows("Orvane")[0]
        s.focus(main)
        s.wait_text(main, "Kết nối")
        s.keys("Tab")
        s.type_into_field(s.server.origin)
        # The second Enter comes while the first call still waits: the button is disabled.
        s.keys("Return", "Return")
        during = s.page_text(main)
        self.assertIn("Đang kết nối...", during)
        message = ("Máy chủ trả mã 404. Kiểm tra lại địa chỉ, hoặc phần mềm của spa chưa cập nhật "
                   "bản có ứng dụng máy tính.")
        text = s.wait_text(main, message)
        self.assertIn("Kết nối", text)
        self.assertNotIn("Đang kết nối...", text)
        s.screenshot("thiet-lap-loi")
        self.assertEqual(len(self.fetched(s, MANIFEST)), 1)

        # Enabled again: Enter in the field makes a second attempt.
        s.keys("Tab", "Return")
        deadline = time.monotonic() + 10
        while len(self.fetched(s, MANIFEST)) < 2 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(len(self.fetched(s, MANIFEST)), 2)
        s.wait_text(main, message)
        self.assertEqual(self.fetched(s, "/backoffice"), [])
        self.assertIsNone(s.read_settings())
        s.assert_running()

    # ---- settings window -----------------------------------------------------------------

    def open_settings_window(self, s):
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", """<script>
window.addEventListener('load', () => {
  OrvaneDesktop.openSettings().then(v => report('mo-cai-dat', {ok: v}),
                                    e => report('mo-cai-dat', {loi: String(e && e.message || e)}));
});
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("mo-cai-dat"), {"ok": None})
        window = s.wait_windows("Cài đặt ứng dụng Orvane")[0]
        s.focus(window)
        return window

    def test_printer_choice_is_saved_and_read_again_after_a_restart(self):
        saved = {"receipt_printer": GONE_PRINTER, "print_directly": True}
        with Session(PROGRAM, env={"COMPUTERNAME": DEVICE}, name="cai-dat-lan-1") as s:
            self.serve_manifest(s)
            self.store(s, {"server_address": s.server.origin, **saved})
            window = self.open_settings_window(s)
            text = s.wait_text(window, "Ứng dụng Orvane bản 1.1.0 · Tên máy: " + DEVICE)
            for line in ("Cài đặt ứng dụng", "Các cài đặt này chỉ áp dụng cho máy tính này.",
                         "Máy in hoá đơn", "Chọn máy in", "Lưu", "In thử", "Đổi địa chỉ",
                         "In thẳng: bấm In là in luôn, không hiện hộp thoại chọn máy in"):
                self.assertIn(line, text)
            s.screenshot("cai-dat")

            # Keyboard order: printer list, check box, "Lưu", "In thử", address, "Đổi địa chỉ".
            # Home picks the first option (the system's default printer); space clears the box.
            s.click(window, 6, 6)
            s.keys("Tab", "Home", "Tab", "space", "Tab", "Return")
            s.wait_settings({"server_address": s.server.origin, "receipt_printer": None,
                             "print_directly": False})
            s.wait_text(window, "Đã lưu.")

            # The printer that is gone is still offered, last in the list.
            s.click(window, 6, 6)
            s.keys("Tab", "End", "Tab", "space", "Tab", "Return")
            s.wait_settings({"server_address": s.server.origin, **saved})
            kept = json.loads((s.config_home / SETTINGS).read_text(encoding="utf-8"))

        # A new run reads the file; saving its view unchanged writes the same choice again,
        # which only holds when the view was filled from what the new run read.
        s = self.session("cai-dat-lan-2")
        self.serve_manifest(s)
        kept["server_address"] = s.server.origin  # this run's fixture has its own port
        self.store(s, kept)
        path = s.config_home / SETTINGS
        before = path.stat().st_mtime_ns
        window = self.open_settings_window(s)
        s.wait_text(window, "Tên máy: " + DEVICE)
        s.click(window, 6, 6)
        s.keys("Tab", "Tab", "Tab", "Return")
        s.wait_text(window, "Đã lưu.")
        self.assertGreater(path.stat().st_mtime_ns, before)
        self.assertEqual(s.read_settings(), {"server_address": s.server.origin, **saved})

    def test_address_change_in_the_settings_window(self):
        s = self.session()
        self.serve_manifest(s)
        self.store(s, {"server_address": s.server.origin, "receipt_printer": None,
                       "print_directly": True})
        window = self.open_settings_window(s)
        s.wait_text(window, "Tên máy: " + DEVICE)
        port = int(s.server.origin.rsplit(":", 1)[1])
        nobody = "127.0.0.1:%d" % (port + 1 if port < 65535 else port - 1)

        # A refused address stays in the window with its message.
        s.click(window, 6, 6)
        s.keys("Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a")
        s.type_into_field("http://" + nobody)
        s.keys("Return")
        s.wait_text(window, "Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm.")
        s.screenshot("cai-dat-loi-dia-chi")
        self.assertEqual(s.read_settings()["server_address"], s.server.origin)

        # The same server under another name is a new origin: the main window goes there and
        # the settings window closes.
        s.server.add_page("/backoffice", s.server.page(
            "Quản lý spa", "<script>report('moi', location.href)</script>"))
        moved = "http://localhost:%d" % port
        s.click(window, 6, 6)
        s.keys("Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a")
        s.type_into_field(moved + "/")
        s.keys("Return")
        self.assertEqual(s.wait_report("moi"), moved + "/backoffice")
        self.assertEqual(s.wait_windows_gone("Cài đặt ứng dụng Orvane"), [])
        s.wait_settings({"server_address": moved, "receipt_printer": None,
                         "print_directly": True})

    def test_test_print_opens_the_receipt_window_which_prints_itself(self):
        s = self.session()
        self.serve_manifest(s)
        self.store(s, {"server_address": s.server.origin, "receipt_printer": GONE_PRINTER,
                       "print_directly": False})
        window = self.open_settings_window(s)
        s.wait_text(window, "Tên máy: " + DEVICE)
        s.click(window, 6, 6)
        s.keys("Tab", "Tab", "Tab", "Tab", "Return")
        receipt = s.wait_windows("In thử")[0]
        # No window manager places windows: move the receipt off the settings window.
        s.xdotool("windowmove", "--sync", str(receipt), "620", "0")
        # Without direct printing the receipt asks for the print dialog, which holds the keys
        # of the program's windows while it is open; cancelling it leaves the strip on screen.
        dialog = s.wait_windows("Print")[0]
        time.sleep(0.5)
        s.screenshot("in-thu-hop-thoai")
        s.focus(dialog)
        s.keys("Escape")
        self.assertEqual(s.wait_windows_gone("Print"), [])
        self.assertEqual(s.windows_named("In thử"), [receipt])
        s.wait_text(window, "Đã gửi phiếu in thử.")
        s.screenshot("in-thu")
        text = s.page_text(receipt)
        for line in ("Orvane", "Phiếu in thử", "Máy in đã kết nối đúng.",
                     "Khổ giấy 80 mm hoặc 58 mm đều in được."):
            self.assertIn(line, text)
        self.assertRegex(text, r"\d{1,2}:\d{2}:\d{2}")
        self.assertEqual(s.read_settings()["receipt_printer"], GONE_PRINTER)


if __name__ == "__main__":
    unittest.main()
