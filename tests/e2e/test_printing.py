"""Receipts end to end: the built program on Xvfb prints through a CUPS server of the test's own
(cupsd on a private socket, cups-pdf queues writing PDFs into a temporary folder), with the spa's
pages served by the fixture server on 127.0.0.1."""

import json
import os
import time
import unittest

from harness import SETTINGS, FixtureServer, open_session
from print_harness import (ROLL_POINTS, STOCK_PPD, CupsServer, cups_unavailable, pdf_page_sizes,
                           pdf_text, receipt_ppd)

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")

A4_POINTS = (595, 842)


@unittest.skipUnless(PROGRAM, "ORVANE_PROGRAM names the built program")
@unittest.skipIf(cups_unavailable(), cups_unavailable())
class PrintingTest(unittest.TestCase):
    QUEUES = ("RECEIPT", "Bep", "a-quay")

    @classmethod
    def setUpClass(cls):
        cls.cups = CupsServer()
        try:
            cls.cups.start()
            ppd = cls.cups.root / "receipt.ppd"
            ppd.write_text(receipt_ppd(STOCK_PPD.read_text(encoding="latin-1")),
                           encoding="latin-1")
            cls.cups.add_queue("RECEIPT", ppd)
            cls.cups.add_queue("Bep", STOCK_PPD)
            cls.cups.add_queue("a-quay", STOCK_PPD)
            cls.cups.run("lpadmin", "-d", "Bep")
        except BaseException:
            cls.cups.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cups.stop()

    def setUp(self):
        self.cups.reset(self.QUEUES)

    # ---- helpers ----------------------------------------------------------------------------

    def session(self, receipt_printer, print_directly):
        s = open_session(self, PROGRAM, env={"CUPS_SERVER": str(self.cups.socket)})
        s.write_file(s.config_home / SETTINGS, json.dumps({
            "server_address": s.server.origin, "receipt_printer": receipt_printer,
            "print_directly": print_directly}))
        return s

    def page(self, s, body):
        return s.server.page("Quản lý spa", body,
                             head="<style>body{margin:0;font:14px sans-serif}</style>")

    def wait_for(self, s, what, check, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = check()
            if found:
                return found
            s.assert_running()
            time.sleep(0.25)
        shot = s.screenshot("no-" + what)
        self.fail("no %s within %d s (screenshot %s)\n%s\n%s" % (
            what, timeout, shot, s.output()[-3000:], self.cups.log_tail()[-4000:]))

    def assert_size(self, pdf, points):
        width, height = pdf_page_sizes(pdf)[0]
        self.assertAlmostEqual(width, points[0], delta=1.5)
        self.assertAlmostEqual(height, points[1], delta=1.5)

    def close_dialog(self, s, window_id):
        s.xdotool("windowfocus", "--sync", str(window_id), "key", "Escape")

    # ---- tests ------------------------------------------------------------------------------

    def test_list_printers_sorts_by_bytes_and_names_the_default(self):
        s = self.session(None, True)
        s.server.add_page("/backoffice", self.page(s, """<script>
OrvaneDesktop.printers().then(list => report('may-in', list), e => report('may-in', String(e)));
</script>"""))
        s.start()
        self.assertEqual(s.wait_report("may-in", timeout=60),
                         {"printers": ["Bep", "RECEIPT", "a-quay"], "default_printer": "Bep",
                          "default_printer_choice": "Máy in mặc định của máy"})

    def test_only_the_bridge_prints_silently_and_a_frame_print_needs_a_click_for_the_dialog(self):
        s = self.session("RECEIPT", True)
        other = FixtureServer(host="127.0.0.2")
        self.addCleanup(other.close)
        step = ["cho"]
        s.server.add_route("/lenh", lambda request: (
            200, {"Content-Type": "text/plain"}, step[0].encode()))
        s.server.add_page("/backoffice", self.page(s, """<p>HOA-DON-TRANG-CHINH</p>
<iframe id="cung" src="/khung.html" style="border:0;height:40px"></iframe>
<iframe id="ngoai" src="%s" style="border:0;height:40px"></iframe>
<script>
window.addEventListener('load', () => {
  OrvaneDesktop.print();
  let done = 'cho';
  setInterval(async () => {
    const wanted = await (await fetch('/lenh')).text();
    if (wanted === done) return;
    done = wanted;
    document.getElementById(wanted.split('#')[0]).contentWindow.postMessage('in', '*');
  }, 300);
});
</script>""" % other.url("/khung-ngoai.html")))
        # A frame's print() is the engine's own: the bridge script replaces only the top's.
        # Without the user's click it shows nothing.
        s.server.add_page("/khung.html", self.page(s, """<p>KHUNG-CUNG-NGUON</p><script>
window.addEventListener('message', () => window.print());
</script>"""))
        # Someone else's frame tries three silent prints in a row, without a click.
        other.add_page("/khung-ngoai.html", self.page(s, """<p>KHUNG-NGOAI</p><script>
window.addEventListener('message', () => { print(); print(); print(); });
</script>"""))
        s.start()
        first = self.cups.wait_pdfs(s, 1)
        self.assertEqual(len(first), 1)
        self.assertIn("HOA-DON-TRANG-CHINH", pdf_text(self.cups.printed_document(first[0])))
        # The page is laid out on the roll, not shrunk from a sheet.
        self.assert_size(first[0], ROLL_POINTS)
        self.assertEqual(s.windows_named("Print"), [])
        # The main window stays after a successful print.
        self.assertEqual(len(s.windows_named("Orvane")), 1)

        for frame in ("cung", "ngoai"):
            step[0] = frame
            time.sleep(3)
            self.assertEqual(s.windows_named("Print"), [], frame)
        # Right after a click on the page, the spa's own frame gets the dialog, once; Escape
        # gives nothing to print with again.
        s.click(s.windows_named("Orvane")[0], 600, 500)
        step[0] = "cung#2"
        shown = self.wait_for(s, "print dialog", lambda: s.windows_named("Print"), timeout=10)[0]
        time.sleep(1)
        self.assertEqual(self.cups.jobs("RECEIPT"), "")
        for _ in range(5):
            self.close_dialog(s, shown)
            deadline = time.monotonic() + 4
            while shown in s.windows_named("Print") and time.monotonic() < deadline:
                time.sleep(0.2)
            if shown not in s.windows_named("Print"):
                break
        self.assertNotIn(shown, s.windows_named("Print"))
        step[0] = "ngoai#2"
        time.sleep(3)
        time.sleep(2)
        self.assertEqual(s.windows_named("Print"), [])
        self.assertEqual(self.cups.jobs("RECEIPT"), "")
        self.assertEqual(self.cups.pdfs(), first)
        s.assert_running()

    def test_a_print_window_closes_after_its_silent_print(self):
        s = self.session("RECEIPT", True)
        s.server.add_page("/backoffice", self.page(s, """<p>TRANG-CHINH</p><script>
window.addEventListener('load', () => window.open('/hoa-don/7', '_blank'));
</script>"""))
        s.server.add_page("/hoa-don/7", self.page(s, """<p>HOA-DON-SO-7</p><script>
document.title = 'Hoa don 7';
window.addEventListener('load', () => setTimeout(() => window.print(), 500));
</script>""").replace("<title>Quản lý spa</title>", "<title>Hoa don 7</title>"))
        s.start()
        self.wait_for(s, "popup", lambda: s.windows_named("Hoa don 7"))
        printed = self.cups.wait_pdfs(s, 1)
        text = pdf_text(self.cups.printed_document(printed[0]))
        self.assertIn("HOA-DON-SO-7", text)
        self.assertNotIn("TRANG-CHINH", text)
        self.assert_size(printed[0], ROLL_POINTS)
        self.wait_for(s, "popup closed", lambda: not s.windows_named("Hoa don 7"),
                      timeout=20)
        self.assertEqual(len(s.windows_named("Orvane")), 1)

    def test_a_receipt_written_into_a_blank_window_prints_without_a_referrer(self):
        s = self.session("RECEIPT", True)
        # The spa sends no referrer, as much server software has it, and writes its receipt into
        # a window of its own.
        s.server.add_page("/backoffice", self.page(s, """<p>TRANG-CHINH</p><script>
window.addEventListener('load', () => {
  const w = window.open('');
  w.document.write('<title>Hoa don trang</title><p>HOA-DON-VIET-VAO</p>');
  w.print();
  report('da-in', {opener: w.opener === window});
});
</script>"""), headers={"Referrer-Policy": "no-referrer"})
        s.start()
        self.assertEqual(s.wait_report("da-in"), {"opener": True})
        printed = self.cups.wait_pdfs(s, 1)
        text = pdf_text(self.cups.printed_document(printed[0]))
        self.assertIn("HOA-DON-VIET-VAO", text)
        self.assertNotIn("TRANG-CHINH", text)
        self.assert_size(printed[0], ROLL_POINTS)
        self.wait_for(s, "receipt window closed", lambda: len(s.visible_windows()) == 1,
                      timeout=20)
        self.assertEqual(len(s.windows_named("Orvane")), 1)

    def test_the_test_receipt_window_prints_and_closes(self):
        s = self.session("RECEIPT", True)
        s.server.add_page("/backoffice", self.page(s, """<script>
window.addEventListener('load', () => OrvaneDesktop.openSettings());
</script>"""))
        s.start()
        settings = self.wait_for(s, "settings window",
                                 lambda: s.windows_named("Cài đặt ứng dụng Orvane"))
        time.sleep(2)  # the view fills its printer choice first
        # Printer choice, "In thẳng", "Lưu", then "In thử".
        s.xdotool("windowfocus", "--sync", str(settings[0]), "key", "--delay", "150",
                  "Tab", "Tab", "Tab", "Tab", "space")
        printed = self.cups.wait_pdfs(s, 1)
        text = pdf_text(self.cups.printed_document(printed[0]))
        self.assertIn("Orvane", text)
        self.assertIn("58 mm", text)
        self.assert_size(printed[0], ROLL_POINTS)
        self.wait_for(s, "test window closed", lambda: not s.windows_named("In thử"),
                      timeout=20)
        self.assertEqual(len(s.windows_named("Cài đặt ứng dụng Orvane")), 1)
        # The settings were saved unchanged on the way.
        saved = json.loads((s.config_home / SETTINGS).read_text(encoding="utf-8"))
        self.assertEqual((saved["receipt_printer"], saved["print_directly"]), ("RECEIPT", True))

    def test_no_chosen_printer_prints_on_the_default_queue_and_its_paper(self):
        s = self.session(None, True)
        s.server.add_page("/backoffice", self.page(s, """<p>HOA-DON-MAC-DINH</p><script>
window.addEventListener('load', () => window.print());
</script>"""))
        s.start()
        printed = self.cups.wait_pdfs(s, 1)
        self.assertIn("HOA-DON-MAC-DINH", pdf_text(self.cups.printed_document(printed[0])))
        self.assert_size(printed[0], A4_POINTS)

    def test_the_dialog_opens_once_when_a_silent_print_cannot_be_made(self):
        cases = [
            ("print_directly off", "RECEIPT", False, None),
            ("missing printer", "Da-go-bo", True, None),
            ("stopped queue", "RECEIPT", True, "cupsdisable"),
            ("refusing queue", "RECEIPT", True, "cupsreject"),
        ]
        for name, printer, directly, break_queue in cases:
            with self.subTest(name):
                self.cups.reset(self.QUEUES)
                if break_queue:
                    self.cups.run(break_queue, "RECEIPT")
                s = self.session(printer, directly)
                s.server.add_page("/backoffice", self.page(s, """<p>HOA-DON-HOP-THOAI</p>
<script>window.addEventListener('load', () => window.print());</script>"""))
                s.start()
                dialogs = self.wait_for(s, "print dialog", lambda: s.windows_named("Print"))
                time.sleep(2)
                self.assertEqual(len(s.windows_named("Print")), 1)
                # Nothing went to the print system: no job waits and no PDF was made.
                self.assertEqual(self.cups.jobs("RECEIPT"), "")
                self.assertEqual(self.cups.pdfs(), [])
                self.close_dialog(s, dialogs[0])
                self.wait_for(s, "dialog closed", lambda: not s.windows_named("Print"),
                              timeout=20)
                s.assert_running()
                self.assertEqual(self.cups.pdfs(), [])
                s.__exit__(None, None, None)


if __name__ == "__main__":
    unittest.main()
