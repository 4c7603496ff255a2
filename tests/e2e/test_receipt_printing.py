"""Receipts from the offline page of the built program: the server is down and data is stored, so
the program opens on the offline page; an order taken through real X input and saved with "Lưu và
in hoá đơn" prints one receipt silently through a private cupsd onto a cups-pdf roll, and "In lại"
in "Đơn trên máy" and in "Đơn 90 ngày" prints again. The data's amounts are written as a
Vietnamese shop writes them, and the printed totals are what the data says. Each print window
closes after its print, and a logo address that never answers does not hold a receipt back. The
receipts are kept as PDFs and PNGs among the artifacts."""

import json
import os
import re
import socket
import subprocess
import time
import unittest

from harness import SETTINGS, open_session
from print_harness import cups_unavailable, keep_pdf, pdf_fonts, pdf_page_sizes, pdf_text
from test_receipts import ROLLS, WithRollPrinters, server_order, spa_data, template

PROGRAM = os.environ.get("ORVANE_PROGRAM", "")
STORE_TOOL = os.environ.get("ORVANE_STORE_OFFLINE_DATA", "")

MAIN_TITLE = "Orvane"
SIZE = (1366, 768)

# Points in the window at 1,366 x 768.
TILE = (138, 230)
NEW_ORDER = (853, 429)
LOCAL_TAB = (186, 92)
LOCAL_REPRINT = (1303, 216)
SERVER_TAB = (354, 92)
SERVER_REPRINT = (1304, 234)


def tab(s, count):
    for _ in range(count):
        s.keys("Tab")


def data_package(**template_fields):
    """A full package with one service, one technician and cash, the receipt template, and one
    server order for the 90-day list, its amounts written as a Vietnamese shop writes them."""
    order = server_order()
    order.update({"trang_thai": "da-xuat", "giam": "0", "tong": "900.000 ₫",
                  "dong": [{"ten": "Massage doi", "so_luong": "1,5", "gia": "600.000", "giam": ""}],
                  "thanh_toan": [{"ten": "Tiền mặt", "so_tien": "900.000đ"}]})
    data = spa_data(template(**template_fields), [order])
    data.update({
        "loai": "day-du", "so_ngay_mat_mang": 7, "nguoi_dung": {"ten": "Thu Ngan"},
        "chi_nhanh_mac_dinh": 1,
        "nhom": [{"id": 10, "ten": "Massage"}],
        "mat_hang": [{"id": 100, "ten": "Massage body da nong", "ma": "MB60", "loai": "dich-vu",
                      "nhom_id": 10, "gia": "350.000", "phut": 60}],
        "hinh_thuc_thanh_toan": [{"id": 2, "ten": "Tiền mặt", "tien_mat": True},
                                 {"id": 1, "ten": "Chuyển khoản"}],
        "ky_thuat_vien": [{"so_dien_thoai": "0900000001", "ten": "Anh", "chi_nhanh_id": 1}],
        "chuc_danh": [], "khach": [], "the_tra_truoc": [], "lieu_trinh": [],
    })
    return data


@unittest.skipUnless(PROGRAM and STORE_TOOL,
                     "ORVANE_PROGRAM and ORVANE_STORE_OFFLINE_DATA name the built programs")
@unittest.skipIf(cups_unavailable(), cups_unavailable())
class OfflineReceiptTest(WithRollPrinters):
    def offline_program(self, queue, data):
        """The program started on the offline page, with `data` stored and its server down."""
        self.cups.reset(ROLLS)
        s = open_session(self, PROGRAM, env={"CUPS_SERVER": str(self.cups.socket)})
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": queue, "print_directly": True}))
        subprocess.run([STORE_TOOL, json.dumps(data), "le.an"], env=s.environment(), check=True,
                       timeout=30)
        s.server.stop()
        s.start()
        window = s.wait_windows(MAIN_TITLE, timeout=60)[0]
        s.xdotool("windowmove", str(window), "0", "0")
        s.xdotool("windowsize", "--sync", str(window), str(SIZE[0]), str(SIZE[1]))
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.", timeout=60)
        return s, window

    def printed(self, s, window, seen, name):
        """The one PDF that came besides those `seen` (which it joins), kept among the artifacts
        with a PNG, and the text of its document, once the print window has closed again."""
        self.cups.wait_pdfs(s, len(seen) + 1)
        # A second job for the same press would come as soon as the first.
        time.sleep(3)
        new = sorted(set(self.cups.pdfs()) - set(seen))
        if len(new) != 1:
            self.fail("one receipt per press: %s (screenshot %s)" % (new, s.screenshot("receipts")))
        seen.extend(new)
        deadline = time.monotonic() + 20
        while s.visible_windows() != [window] and time.monotonic() < deadline:
            time.sleep(0.2)
        left = s.visible_windows()
        if left != [window]:
            titles = [s.xdotool("getwindowname", str(w), check=False).stdout.strip() for w in left]
            self.fail("windows left after the print: %s (screenshot %s)" % (
                titles, s.screenshot("windows-left")))
        document = self.cups.printed_document(new[0])
        # Every letter in the one font the package brings: a font without the Vietnamese
        # letters sets words in two fonts.
        self.assertEqual(pdf_fonts(document), {"DejaVuSans"})
        return keep_pdf(new[0], name), pdf_text(document)

    def test_saved_and_listed_orders_print_on_the_roll_of_the_template(self):
        with socket.socket() as silent:
            silent.bind(("127.0.0.1", 0))
            silent.listen(8)  # accepted by the kernel, never answered
            # The 58 mm template's logo never loads: each receipt still prints after a short wait.
            hanging_logo = "http://127.0.0.1:%d/logo.png" % silent.getsockname()[1]
            # The 58 mm one also carries a spa's real lengths: a long branch, item and shop name,
            # and a closing text of 10,000 characters, of which the first 2,000 are printed (54
            # times its sentence).
            long_58 = data_package(kho_giay=58, logo=hanging_logo,
                                   ten_cua_hang="Sen Spa & Beauty Center Bình Thạnh",
                                   loi_cuoi="Cảm ơn quý khách đã sử dụng dịch vụ. " * 270)
            long_58["chi_nhanh"][0]["ten"] = "Chi nhánh Quận Bình Thạnh - Cơ sở 2"
            long_58["mat_hang"][0]["ten"] = "Massage body đá nóng kết hợp xông hơi thảo dược và đắp mặt nạ vàng"
            cases = [
                ("CUON80", data_package(), 227, 0),
                ("CUON58", long_58, 164, 54),
            ]
            for queue, data, width, thanks in cases:
                with self.subTest(queue):
                    self.take_and_reprint_an_order(queue, data, width, thanks)
                    self.doCleanups()

    def take_and_reprint_an_order(self, queue, data, width, thanks):
        s, window = self.offline_program(queue, data)
        s.focus(window)
        # The service's tile, then past branch, customer and the line's remove, minus, plus,
        # price and discount to its technician.
        s.click(window, *TILE)
        tab(s, 8)
        s.keys("Down")
        # The extra discount, the note, "Thêm hình thức thanh toán", then "Thu đủ tiền".
        tab(s, 4)
        s.keys("Return")
        # "Lưu đơn", then "Lưu và in hoá đơn".
        tab(s, 2)
        s.keys("Return")
        text = s.wait_text(window, "Đã lưu đơn trên máy")
        code = re.search(r"Mã tạm ([0-9A-F]{4}-0001) · 350\.000 ₫", text)
        self.assertIsNotNone(code, text)
        seen = []
        pdf, receipt = self.printed(s, window, seen, "hoa-don-luu-va-in-" + queue.lower())
        sizes = pdf_page_sizes(pdf)
        for size in sizes:
            self.assertAlmostEqual(size[0], width, delta=1.5)
        self.assertIn(code.group(1), receipt)
        self.assertRegex(receipt, r"1 × 350\.000 ₫ +350\.000 ₫")
        self.assertRegex(receipt, r"Tổng cộng +350\.000 ₫")
        # Every label on one line, whatever the values beside it; a spa's own text is printed
        # whole up to the length a spa writes, and runaway data takes a bounded length of paper.
        for label in ("Thời gian", "Chi nhánh", "Khách hàng", "Thu ngân", "Tạm tính", "Tổng cộng"):
            self.assertIn(label, receipt)
        self.assertEqual(receipt.count("Cảm"), thanks, receipt)
        self.assertLess(sum(height for _, height in sizes), 650 / 25.4 * 72,
                        "the receipt is longer than 65 cm: %s" % sizes)

        # "Tạo đơn mới" closes the dialog and takes the page back to its top, where the tabs are.
        s.click(window, *NEW_ORDER)
        s.click(window, *LOCAL_TAB)
        s.wait_text(window, code.group(1))
        s.click(window, *LOCAL_REPRINT)
        _, receipt = self.printed(s, window, seen, "hoa-don-in-lai-may-" + queue.lower())
        self.assertIn(code.group(1), receipt)

        s.click(window, *SERVER_TAB)
        s.wait_text(window, "HD0042")
        s.click(window, *SERVER_REPRINT)
        _, receipt = self.printed(s, window, seen, "hoa-don-in-lai-don-" + queue.lower())
        self.assertIn("HD0042", receipt)
        self.assertRegex(receipt, r"1,5 × 600\.000 ₫ +900\.000 ₫")
        self.assertRegex(receipt, r"Tạm tính +900\.000 ₫")
        self.assertRegex(receipt, r"Tổng cộng +900\.000 ₫")
        self.assertNotIn("không khớp", receipt)
        s.assert_running()


if __name__ == "__main__":
    unittest.main()
