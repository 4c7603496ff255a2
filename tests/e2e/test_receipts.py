"""Offline receipts in the real engine: the offline page's receipt view, served as a local page by
the test host with the program's bridge script, reads a snapshot and prints itself silently
through a private cupsd onto cups-pdf receipt rolls of 80 mm and 58 mm. The receipts are kept as
PDFs and PNGs among the artifacts."""

import json
import os
import pathlib
import socket
import time
import unittest

from harness import open_session
from print_harness import (STOCK_PPD, CupsServer, cups_unavailable, keep_pdf, pdf_page_sizes,
                           pdf_text, receipt_ppd)

HOST = os.environ.get("ORVANE_SHELL_HOST", "")
PAGES = pathlib.Path(__file__).resolve().parents[2] / "giao-dien"
LOGO = PAGES / "logo.png"

# Rolls cut at 200 mm, in PostScript points.
ROLLS = {
    "CUON80": ("X80MMY200MM", (227, 567), "Cuon 80 mm", "80 200"),
    "CUON58": ("X58MMY200MM", (164, 567), "Cuon 58 mm", "58 200"),
}


def roll_printers():
    """A started print server with a cups-pdf queue for each roll."""
    cups = CupsServer()
    try:
        cups.start()
        stock = STOCK_PPD.read_text(encoding="latin-1")
        for queue, (roll, points, label, _) in ROLLS.items():
            ppd = cups.root / (queue + ".ppd")
            ppd.write_text(receipt_ppd(stock, roll, points, label), encoding="latin-1")
            cups.add_queue(queue, ppd)
    except BaseException:
        cups.stop()
        raise
    return cups

class WithRollPrinters(unittest.TestCase):
    """One print server with the roll queues for the whole class, as `cls.cups`."""

    @classmethod
    def setUpClass(cls):
        cls.cups = roll_printers()

    @classmethod
    def tearDownClass(cls):
        cls.cups.stop()


UID = "0b7e2c1a-5d3f-4a8b-9c6d-1e2f3a4b5c6d"
LONG_NAME = ("Goi cham soc da mat chuyen sau ket hop massage co vai gay bang da nong va tinh dau "
             "thien nhien nhap khau SIEUDAIKHONGCACHTRONGTENDICHVUNAYDEKIEMTRA")


def spa_data(template, orders=()):
    return {
        "chi_nhanh": [{"id": 1, "ten": "Chi nhanh Quan 1", "dia_chi": "1 Le Loi, Quan 1",
                       "dien_thoai": "0281111111"},
                      {"id": 2, "ten": "Chi nhanh Quan 3", "dia_chi": "3 Vo Van Tan, Quan 3",
                       "dien_thoai": "0283333333"}],
        "hinh_thuc_thanh_toan": [{"id": 1, "ten": "Chuyển khoản"}, {"id": 2, "ten": "Tiền mặt"}],
        "ky_thuat_vien": [{"so_dien_thoai": "0900000001", "ten": "Anh"},
                          {"so_dien_thoai": "0900000002", "ten": "Binh"}],
        "hoa_don": template,
        "don": list(orders),
    }


def local_order():
    return {
        "uid": UID, "state": "cho-gui", "created_at": 1797220800, "sent_at": None,
        "result": None, "error": None,
        "payload": {
            "uid": UID, "ma_tam": "3FA9-0007", "tao_luc": "2026-12-14T03:05:00Z",
            "ten_nguoi_tao": "Thu Ngan", "chi_nhanh_id": 2,
            "khach": {"so_dien_thoai": "0912345678", "ten": "Nguyen Thi Lan"},
            "dong": [
                {"ten": LONG_NAME, "so_luong": 12, "gia": 1250000, "giam": 125000,
                 "lieu_trinh_id": 501, "ky_thuat_vien": ["0900000001", "0900000002"]},
                {"ten": "Goi dau duong sinh", "so_luong": 1, "gia": 120000, "giam": 0},
            ],
            "thanh_toan": [{"hinh_thuc_id": 1, "so_tien": 10000000},
                           {"hinh_thuc_id": 2, "so_tien": 3550000}],
            "giam_them": 70000, "tong": 13550000, "ghi_chu": "Khach quen, dat lich tuan sau",
        },
    }


def server_order():
    return {"id": 42, "ma": "HD0042", "chi_nhanh_id": 1, "trang_thai": "da-huy",
            "tao_luc": "2026-12-13T02:00:00Z", "xuat_luc": "2026-12-13T02:30:00Z",
            "ten_khach": "Tran Van Binh", "so_dien_thoai": "0987654321",
            "dong": [{"ten": "Massage doi", "so_luong": 1, "gia": 900000, "giam": 0}],
            "thanh_toan": [{"ten": "Tiền mặt", "so_tien": 900000}], "giam": 0, "tong": 900000}


def template(**fields):
    base = {"ten_cua_hang": "Sen Spa", "an_so_dien_thoai_khach": True,
            "so_tai_khoan": "0123456789", "ngan_hang": "Vietcombank",
            "chu_tai_khoan": "NGUYEN VAN A", "loi_cuoi": "Cam on quy khach",
            "chinh_sach": "Khong hoan tien dich vu da lam", "dong_cuoi_goi_mien_phi": "Goi 1800 1234"}
    base.update(fields)
    return base


@unittest.skipUnless(HOST, "ORVANE_SHELL_HOST names the built test host")
@unittest.skipIf(cups_unavailable(), cups_unavailable())
class ReceiptPrintTest(WithRollPrinters):
    def setUp(self):
        self.cups.reset(ROLLS)

    def print_receipt(self, queue, query, snapshot, name):
        """Opens the receipt view on the snapshot that `snapshot` makes for the session, waits
        for its one PDF and keeps it with a PNG; the PDF, the text of the printed document and
        the time it took."""
        s = open_session(self, HOST, name=name)
        s.server.add_route("/logo.png", lambda request: (
            200, {"Content-Type": "image/png"}, LOGO.read_bytes()))
        snapshot = snapshot(s)
        s.extra_env.update({
            "ORVANE_TEST_PAGES": str(PAGES),
            "ORVANE_TEST_URL": "mat-mang.html" + query,
            "ORVANE_TEST_BRIDGE": "1",
            "ORVANE_TEST_ANSWERS": json.dumps({"offline_read_data": {"ok": True, "value": snapshot}}),
            "ORVANE_TEST_PRINTER": queue,
            "ORVANE_TEST_PAPER": ROLLS[queue][3],
            "CUPS_SERVER": str(self.cups.socket),
        })
        started = time.monotonic()
        s.start()
        self.cups.wait_pdfs(s, 1)
        elapsed = time.monotonic() - started
        time.sleep(1)
        pdfs = self.cups.pdfs()
        self.assertEqual(len(pdfs), 1, pdfs)
        return keep_pdf(pdfs[0], name), pdf_text(self.cups.printed_document(pdfs[0])), elapsed

    def test_receipts_print_on_the_paper_of_their_template(self):
        cases = [
            ("CUON80", {}, 227),
            ("CUON58", {"kho_giay": 58, "logo_den_trang": True}, 164),
        ]
        for queue, fields, width in cases:
            with self.subTest(queue):
                self.cups.reset(ROLLS)

                def snapshot(s):
                    data = spa_data(template(logo=s.server.url("/logo.png"), **fields))
                    return {"du_lieu": data, "don_tren_may": [local_order()], "trang_thai": {},
                            "may": {}}
                pdf, text, _ = self.print_receipt(queue, "?in=may&ma=" + UID, snapshot,
                                                  "hoa-don-may-" + queue.lower())
                # A receipt longer than the test roll's 200 mm goes on as a second piece.
                sizes = pdf_page_sizes(pdf)
                self.assertIn(len(sizes), (1, 2), sizes)
                for size in sizes:
                    self.assertAlmostEqual(size[0], width, delta=1.5)
                for piece in ("3FA9-0007", "13.550.000", "Sen Spa", "SIEUDAIKHONG",
                              "0123456789", "091 *** *678"):
                    self.assertIn(piece, text)

    def test_a_logo_that_never_answers_holds_the_print_at_most_a_few_seconds(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)  # accepted by the kernel, never answered
        self.addCleanup(silent.close)
        logo = "http://127.0.0.1:%d/logo.png" % silent.getsockname()[1]
        snapshot = {"du_lieu": spa_data(template(logo=logo, kho_giay=58), [server_order()]),
                    "don_tren_may": [], "trang_thai": {}, "may": {}}
        _, text, elapsed = self.print_receipt("CUON58", "?in=don&ma=42", lambda s: snapshot,
                                              "hoa-don-logo-treo")
        self.assertIn("HD0042", text)
        self.assertIn("900.000", text)
        # Start-up, the cap and the print itself; a hanging image alone would never end.
        self.assertLess(elapsed, 40)


if __name__ == "__main__":
    unittest.main()
