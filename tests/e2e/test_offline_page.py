"""The offline order page in the real engine: the test host (shell_host.cpp) serves the program's
own page files, with the bridge script, and answers the offline commands with a fixture snapshot;
orders are taken through real X input and the page's calls are read back from the host's record.
Screenshots of each screen are kept as artifacts, at 1,366 x 768 and at 1,024 x 768 (stacked).
Then the built program itself: started with stored data and its server down, it opens on the
page; the orders taken there land in its store, and data grown old saves nothing."""

import datetime
import json
import os
import pathlib
import re
import shutil
import subprocess
import time
import unittest

from harness import SETTINGS, open_session

HOST = os.environ.get("ORVANE_SHELL_HOST", "")
PROGRAM = os.environ.get("ORVANE_PROGRAM", "")
STORE_TOOL = os.environ.get("ORVANE_STORE_OFFLINE_DATA", "")
PAGES = pathlib.Path(__file__).resolve().parent.parent.parent / "giao-dien"
TITLE = "Orvane thử nghiệm"

SERVICES = [
    ("Massage body đá nóng", "MB60", 350000, 60, 10), ("Massage Thái", "MT90", 450000, 90, 10),
    ("Gội đầu dưỡng sinh", "GD30", 120000, 30, 11), ("Chăm sóc da mặt", "CS75", 550000, 75, 11),
]

DATA = {
    "loai": "day-du", "so_ngay_mat_mang": 7,
    "chi_nhanh": [{"id": 1, "ten": "Chi nhánh Quận 1"}, {"id": 2, "ten": "Chi nhánh Quận 3"}],
    "chi_nhanh_mac_dinh": 1,
    "nhom": [{"id": 10, "ten": "Massage"}, {"id": 11, "ten": "Chăm sóc da"}, {"id": 13, "ten": "Sản phẩm"}],
    "mat_hang": [{"id": 100 + i, "ten": t, "ma": m, "loai": "dich-vu", "nhom_id": g, "gia": p, "phut": ph}
                 for i, (t, m, p, ph, g) in enumerate(SERVICES)]
                + [{"id": 201, "ten": "Tinh dầu sả chanh", "ma": "TD01", "loai": "san-pham", "nhom_id": 13,
                    "gia": 85000}],
    "hinh_thuc_thanh_toan": [{"id": 1, "ten": "Tiền mặt", "tien_mat": True}, {"id": 2, "ten": "Chuyển khoản"},
                             {"id": 3, "ten": "Thẻ trả trước", "the_tra_truoc": True}],
    "ky_thuat_vien": [{"so_dien_thoai": "0900000001", "ten": "Ánh", "chi_nhanh_id": 1},
                      {"so_dien_thoai": "0900000002", "ten": "Bình", "chi_nhanh_id": 2}],
    "chuc_danh": [],
    "khach": [{"so_dien_thoai": "0912345678", "ten": "Nguyễn Thị Lân", "ghi_chu": "Dị ứng tinh dầu bạc hà"}],
    "the_tra_truoc": [{"so_dien_thoai": "0912345678", "con_lai": 1500000, "het_han": None}],
    "lieu_trinh": [{"id": 501, "so_dien_thoai": "0912345678", "con_lai": 6, "het_han": "2099-06-30",
                    "ten_dich_vu": "Liệu trình massage body 10 buổi", "ma": "LT501", "mat_hang_id": 100}],
    "nguoi_dung": {"tao_don_san_pham": True, "ten": "Thu Ngân Hà"}, "don": [],
}


def snapshot(data, **status):
    fields = {"expired": False, "failed_count": 0, "full_synced_at": "2026-12-14T01:00:00Z",
              "has_data": data is not None, "next_mark": None, "offline_days": 7, "online": False,
              "pending_count": 0, "seconds_left": 540000, "synced_at": "2026-12-14T01:00:00Z",
              "user": "u1", "user_name": "Thu Ngân Hà"}
    fields.update(status)
    return {"don_tren_may": [], "du_lieu": data, "trang_thai": fields,
            "may": {"ma": "3fa9" + "0" * 28, "phien_ban": "1.1.0", "ten": "QUAY-LE-TAN"}}


def saved_order(code, total):
    return {"uid": "c0ffee00-0000-4000-8000-000000000001", "state": "cho-gui", "created_at": 1,
            "sent_at": None, "result": None, "error": None, "payload": {"ma_tam": code, "tong": total}}


def ninety_days_of_orders(widest, unreadable=False, refund=False):
    """Two invoiced orders a day for 100 days, one in cash and one by transfer, each of `widest`
    on the oldest day the summary shows; one order whose time is no time text; with `unreadable`
    a total that cannot be read, with `refund` a cash refund of 1,000,000 on the newest day."""
    noon = datetime.datetime.now(datetime.timezone.utc).replace(hour=12, minute=0, second=0, microsecond=0)
    orders = []
    for day in range(1, 101):
        for n in range(2):
            total = widest if day == 90 else 300000 + n * 50000
            orders.append({"id": len(orders) + 1, "ma": "HD%d" % (len(orders) + 1), "trang_thai": "da-xuat",
                           "xuat_luc": (noon - datetime.timedelta(days=day)).isoformat(),
                           "ten_khach": "Khách %d" % day, "so_dien_thoai": "09%08d" % day,
                           "dong": [{"ten": "Massage Thái", "so_luong": 1, "gia": total, "giam": 0}],
                           "thanh_toan": [{"ten": ["Tiền mặt", "Chuyển khoản"][n], "so_tien": total}],
                           "giam": 0, "tong": total})
    if unreadable:
        orders[150]["tong"] = "12,345"
    if refund:
        orders[0].update(tong=-1000000, thanh_toan=[{"ten": "Tiền mặt", "so_tien": -1000000}])
    orders.append(dict(orders[2], id=999, ma="HD999", xuat_luc="31/12/2026 10:00"))
    return orders


# Opens "Đơn 90 ngày" and keeps it open while the page prepares its lists at rest, then opens
# "Tổng hợp theo ngày" and keeps it open through the summary's preparation 1.5 s later; then
# scrolls each table to its end. Writes what it saw under the page.
LONG_LISTS = """<script>
(async function () {
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  // A preparation lays its table out on a stage that comes and goes in one task.
  let staged = 0;
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) if (node.classList && node.classList.contains('lay-truoc')) staged++;
    }
  }).observe(document.documentElement, {childList: true, subtree: true});
  while (document.getElementById('man-chinh').hidden) await pause(50);
  const open = async (key) => { document.querySelector('[data-the="' + key + '"]').click(); await frame(); };
  const rows = (id) => document.querySelectorAll('#' + id + ' tbody tr');
  const widths = (id) => Array.from(document.querySelectorAll('#' + id + ' th'),
                                    (head) => head.getBoundingClientRect().width.toFixed(1)).join(' ');
  const note = (seen, id) => { if (!seen.widths.includes(widths(id))) seen.widths.push(widths(id)); };
  async function scrollThrough(id, seen) {
    const holder = document.getElementById(id);
    const end = holder.querySelector('.cuoi-bang');
    note(seen, id);
    for (let step = 0; step < 100 && end && !end.hidden; step++) {
      holder.scrollTop = holder.scrollHeight;
      await frame();
      note(seen, id);
    }
    seen.last = rows(id).length;
  }
  const orders = {widths: []}, summary = {widths: []};
  await open('don-cu');
  orders.first = rows('danh-sach-don-cu').length;
  for (let waited = 0; staged === 0 && waited < 20000; waited += 50) await pause(50);
  orders.prepared = staged;
  orders.rested = rows('danh-sach-don-cu').length;
  await open('tong-hop');
  summary.first = rows('bang-tong-hop').length;
  note(summary, 'bang-tong-hop');
  await pause(3000);
  summary.rested = rows('bang-tong-hop').length;
  await scrollThrough('bang-tong-hop', summary);
  summary.days = Array.from(rows('bang-tong-hop'), (row) => Array.from(row.cells, (cell) => cell.textContent).join('|'));
  await open('don-cu');
  await scrollThrough('danh-sach-don-cu', orders);
  orders.codes = Array.from(rows('danh-sach-don-cu'), (row) => row.cells[0].textContent);
  const out = document.createElement('pre');
  out.textContent = 'KIEM-TRA' + JSON.stringify({orders, summary}) + 'HET';
  document.body.appendChild(out);
})();
</script>"""


def money(whole):
    return "{:,} ₫".format(whole).replace(",", ".")


def tab(s, count):
    for _ in range(count):
        s.keys("Tab")


def walk_in_service_order(s, window):
    """From the empty form at 1,366 px: "Massage body đá nóng" with the first technician, paid in
    full in cash, saved with "Lưu đơn", all from the keyboard."""
    # The item search, then on through the type switch and the three group buttons to the tile.
    s.click(window, 300, 161)
    s.type_into_field("body")
    tab(s, 6)
    s.keys("Return")
    # Branch, customer, then the line's remove, minus, plus, price and discount: the technician.
    tab(s, 8)
    s.keys("Down")
    # Commission staff are absent: the extra discount, the note, then the two payment buttons.
    tab(s, 4)
    s.keys("Return")
    tab(s, 1)
    s.keys("Return")


def retail_sale(s, window, top):
    """Switches to a sale with the type button whose centre is `top` px from the window's top,
    adds the one product, pays in full and presses "Lưu đơn", all from the keyboard."""
    s.click(window, 784, top)
    time.sleep(0.5)
    s.click(window, 784, top)
    # The one tile (a single group shows no group buttons).
    tab(s, 1)
    s.keys("Return")
    # Branch, customer, the line's five controls, the extra discount, the note, two buttons.
    tab(s, 11)
    s.keys("Return")
    tab(s, 1)
    s.keys("Return")


def sale_under_the_red_bar(s, window, label, timeout=20):
    """Waits for the red bar of expired data, then presses the keys of `retail_sale`: the form
    fills but both save buttons are disabled. Gives the page's text afterwards."""
    text = s.wait_text(window, "Dữ liệu trên máy đã cũ hơn 7 ngày nên không tạo đơn mới được.",
                       timeout=timeout)
    assert "đã quá hạn" in text, text
    retail_sale(s, window, 216)
    time.sleep(2)
    s.screenshot(label)
    return s.page_text(window)


@unittest.skipUnless(HOST, "ORVANE_SHELL_HOST names the built test host")
class OfflinePageTest(unittest.TestCase):
    def open(self, snap, size=(1366, 768), answers=None, script=""):
        s = open_session(self, HOST)
        pages = PAGES
        if script:
            pages = s.root / "trang"
            shutil.copytree(PAGES, pages)
            html = pages / "mat-mang.html"
            modules = '<script type="module" src="mat-mang.js"></script>'
            html.write_text(html.read_text(encoding="utf-8").replace(modules, modules + script), encoding="utf-8")
        self.calls_file = s.root / "calls.jsonl"
        given = {"offline_read_data": {"ok": True, "value": snap},
                 "offline_status": {"ok": True, "value": snap["trang_thai"]},
                 "offline_check_connection": {"ok": True, "value": False}}
        given.update(answers or {})
        s.extra_env.update({"ORVANE_TEST_URL": "mat-mang.html", "ORVANE_TEST_PAGES": str(pages),
                            "ORVANE_TEST_BRIDGE": "1", "ORVANE_TEST_ANSWERS": json.dumps(given),
                            "ORVANE_TEST_CALLS_FILE": str(self.calls_file)})
        s.start()
        window = s.wait_windows(TITLE)[0]
        s.xdotool("windowmove", str(window), "0", "0")
        s.xdotool("windowsize", "--sync", str(window), str(size[0]), str(size[1]))
        return s, window

    def calls(self, command):
        if not self.calls_file.exists():
            return []
        lines = self.calls_file.read_text(encoding="utf-8").splitlines()
        return [json.loads(line)["arguments"] for line in lines if json.loads(line)["command"] == command]

    def wait_call(self, s, command, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.calls(command)
            if found:
                return found
            time.sleep(0.2)
        shot = s.screenshot("no-" + command)
        raise AssertionError("no %s call within %s s (screenshot %s)" % (command, timeout, shot))

    def test_a_walk_in_service_order_with_a_technician_and_cash(self):
        s, window = self.open(snapshot(DATA), answers={
            "offline_create_order": {"ok": True, "value": saved_order("3FA9-0007", 350000)}})
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.")
        s.screenshot("man-hinh-chinh-1366x768")
        walk_in_service_order(s, window)
        orders = self.wait_call(s, "offline_create_order")
        s.wait_text(window, "Mã tạm 3FA9-0007 · 350.000 ₫")
        s.screenshot("da-luu-don-1366x768")
        order = orders[0]["order"]
        self.assertEqual(order["loai"], "service")
        self.assertIsNone(order["khach"])
        self.assertEqual(order["chi_nhanh_id"], 1)
        self.assertEqual(order["dong"], [{"mat_hang_id": 100, "ten": "Massage body đá nóng", "so_luong": 1,
                                          "gia": 350000, "giam": 0, "lieu_trinh_id": None,
                                          "ky_thuat_vien": ["0900000001"]}])
        self.assertEqual(order["thanh_toan"], [{"hinh_thuc_id": 1, "so_tien": 350000}])
        self.assertEqual(order["tong"], 350000)
        self.assertEqual(self.calls("offline_print"), [], '"Lưu đơn" does not print')

    def test_a_customer_with_a_course_saved_and_printed_in_the_stacked_layout(self):
        s, window = self.open(snapshot(DATA), size=(1024, 768), answers={
            "offline_create_order": {"ok": True, "value": saved_order("3FA9-0008", 0)}})
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.")
        s.screenshot("man-hinh-chinh-1024x768")
        # From the item search: the type switch, three groups and four tiles, the branch, the customer.
        s.click(window, 300, 161)
        tab(s, 11)
        s.type_into_field("0912")
        s.keys("Return")
        # "Đổi khách", then "Dùng 1 buổi".
        tab(s, 2)
        s.keys("Return")
        time.sleep(1)
        s.screenshot("khach-co-lieu-trinh-1024x768")
        # The course line's remove, minus and plus, then its technician.
        tab(s, 4)
        s.keys("Down")
        # The extra discount, the note, the two payment buttons, then "Lưu và in hoá đơn".
        tab(s, 4)
        s.keys("Return")
        tab(s, 2)
        s.keys("Return")
        order = self.wait_call(s, "offline_create_order")[0]["order"]
        text = s.wait_text(window, "Mã tạm 3FA9-0008 · 0 ₫")
        self.assertIn("Đơn nằm trên máy, có mạng lại sẽ tự gửi lên phần mềm.", text)
        self.assertEqual(order["khach"], {"so_dien_thoai": "0912345678", "ten": "Nguyễn Thị Lân", "moi": False})
        self.assertEqual(order["dong"], [{"mat_hang_id": 100, "ten": "Liệu trình massage body 10 buổi",
                                          "so_luong": 1, "gia": 0, "giam": 0, "lieu_trinh_id": 501,
                                          "ky_thuat_vien": ["0900000001"]}])
        self.assertEqual((order["thanh_toan"], order["tong"]), ([], 0))
        self.assertEqual(self.wait_call(s, "offline_print"),
                         [{"kind": "may", "identifier": "c0ffee00-0000-4000-8000-000000000001"}])

    def test_a_retail_sale(self):
        s, window = self.open(snapshot(DATA), answers={
            "offline_create_order": {"ok": True, "value": saved_order("3FA9-0009", 85000)}})
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.")
        retail_sale(s, window, 161)
        order = self.wait_call(s, "offline_create_order")[0]["order"]
        self.assertEqual(order["loai"], "retail")
        self.assertEqual(order["dong"], [{"mat_hang_id": 201, "ten": "Tinh dầu sả chanh", "so_luong": 1,
                                          "gia": 85000, "giam": 0, "lieu_trinh_id": None, "ky_thuat_vien": []}])
        self.assertEqual(order["thanh_toan"], [{"hinh_thuc_id": 1, "so_tien": 85000}])

    def test_expired_data_shows_the_red_bar_and_saves_nothing(self):
        s, window = self.open(snapshot(DATA, expired=True, seconds_left=0), answers={
            "offline_create_order": {"ok": True, "value": saved_order("3FA9-0010", 85000)}})
        text = sale_under_the_red_bar(s, window, "het-han-1366x768")
        self.assertIn("Khách cần trả\n85.000 ₫", text)
        self.assertEqual(self.calls("offline_create_order"), [])

    def test_keyboard_and_long_names(self):
        """A technician's name of 4,800 characters: its list opens and the program runs on.
        Amounts typed and left with Tab keep the keyboard where it was going, and a saved sale
        is not saved again from behind its dialog."""
        long_name = "An " + "Nguyễn Thị Kỹ Thuật Viên Tên Dài " * 150
        data = dict(DATA, ky_thuat_vien=[{"so_dien_thoai": "0900000009", "ten": long_name, "chi_nhanh_id": 1}]
                    + DATA["ky_thuat_vien"])
        s, window = self.open(snapshot(data), answers={
            "offline_create_order": {"ok": True, "value": saved_order("3FA9-0011", 190000)}})
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.")
        # The "Massage body đá nóng" tile from the item search, then on to the line's technician.
        s.click(window, 300, 161)
        s.type_into_field("body")
        tab(s, 6)
        s.keys("Return")
        tab(s, 8)
        # A click opens the list over the window; the long name is shortened in it.
        s.click(window, 1120, 457)
        time.sleep(1.5)
        s.screenshot("danh-sach-ten-dai")
        s.assert_running()
        s.keys("Escape")
        time.sleep(0.5)
        s.keys("Down")
        # Back to the unit price: a new price, Tab, a discount, Tab: on to the technician.
        s.keys("shift+Tab", "shift+Tab", "ctrl+a")
        s.xdotool("type", "--delay", "30", "200000")
        s.keys("Tab")
        s.xdotool("type", "--delay", "30", "10000")
        s.keys("Tab")
        # The extra discount, the note, "Thêm hình thức thanh toán", "Thu đủ tiền": one payment
        # of the whole 190,000; back to its amount: 100,000, Tab past its remove button to
        # "Thêm hình thức thanh toán", which adds the 90,000 left.
        tab(s, 4)
        s.keys("Return")
        s.keys("shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a")
        s.xdotool("type", "--delay", "30", "100000")
        tab(s, 2)
        s.keys("Return")
        # "Thu đủ tiền", then "Lưu đơn".
        tab(s, 2)
        s.keys("Return")
        order = self.wait_call(s, "offline_create_order")[0]["order"]
        self.assertEqual(order["dong"], [{"mat_hang_id": 100, "ten": "Massage body đá nóng", "so_luong": 1,
                                          "gia": 200000, "giam": 10000, "lieu_trinh_id": None,
                                          "ky_thuat_vien": ["0900000009"]}])
        self.assertEqual(order["thanh_toan"], [{"hinh_thuc_id": 1, "so_tien": 100000},
                                               {"hinh_thuc_id": 1, "so_tien": 90000}])
        self.assertEqual(order["tong"], 190000)
        # The dialog holds the keyboard, and the saved sale is not saved again: Shift+Tab twice
        # and Enter, which reached "Lưu và in hoá đơn" behind it, save nothing more.
        time.sleep(1)
        s.screenshot("da-luu-ban-phim")
        s.keys("shift+Tab", "shift+Tab", "Return")
        time.sleep(3)
        s.screenshot("da-luu-shift-tab")
        self.assertEqual(len(self.calls("offline_create_order")), 1)
        # "Tạo đơn mới" starts the next sale.
        if "Đã lưu đơn trên máy" in s.page_text(window):
            s.click(window, 853, 429)
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.")
        s.assert_running()

    def test_long_lists_come_in_batches_under_steady_columns(self):
        """Side by side, the first rows at once and the rest as the table is scrolled; stacked,
        where the page scrolls and not the table, every row comes in by itself. The 90-day list
        keeps its order; the summary's columns keep their widths when its widest day comes in
        (a bold total, a long note, a minus), and the page's preparing its lists at rest leaves
        the rows on screen where they are."""
        runs = [((1366, 768), ninety_days_of_orders(12345678900, unreadable=True)),
                ((1024, 768), ninety_days_of_orders(12345678900, unreadable=True)),
                ((1366, 768), ninety_days_of_orders(10000000, refund=True))]
        for size, orders in runs:
            with self.subTest(size=size, widest=orders[178]["tong"]):
                s, window = self.open(snapshot(dict(DATA, don=orders)), size=size, script=LONG_LISTS)
                text = s.wait_text(window, "HET", timeout=60)
                seen = json.loads(text[text.index("KIEM-TRA") + 8:text.index("HET")])
                listed, summary = seen["orders"], seen["summary"]
                # 200 of the 201 orders, newest first; 90 days and the undated.
                if size[0] == 1366:
                    self.assertLess(listed["first"], 200)
                    self.assertLess(summary["first"], 91)
                self.assertGreater(listed["prepared"], 0)
                self.assertGreaterEqual(listed["rested"], listed["first"])
                self.assertEqual(listed["codes"], ["HD%d" % n for n in range(1, 201)])
                self.assertGreaterEqual(summary["rested"], summary["first"])
                self.assertEqual(summary["last"], 91)
                self.assertEqual(len(summary["widths"]), 1, summary["widths"])
                # The widest day, the note, the refund and the undated, as they read.
                days = [day.split("|") for day in summary["days"]]
                widest = orders[178]["tong"]
                self.assertEqual(days[89][1:], ["2", money(2 * widest), money(widest), money(widest)])
                self.assertEqual(days[90][:2], ["Không rõ ngày", "1"])
                if orders[150]["tong"] == "12,345":
                    self.assertEqual(days[75][2], "350.000 ₫1 đơn có số tiền không đọc được, không cộng vào")
                if orders[0]["tong"] < 0:
                    self.assertEqual(days[0][2:], ["-650.000 ₫", "350.000 ₫", "-1.000.000 ₫"])
                s.screenshot("danh-sach-dai-%dx%d" % size)
                s.stop()

    def test_no_data_screen(self):
        s, window = self.open(snapshot(None, pending_count=3, has_data=False, expired=True))
        text = s.wait_text(window, "Máy chưa có dữ liệu để tạo đơn khi mất mạng")
        self.assertIn("Máy còn 3 đơn chưa gửi, sẽ tự gửi khi có mạng.", text)
        s.screenshot("chua-co-du-lieu-1366x768")


# The server site's page once the server is back: it reads the orders waiting on the machine.
PENDING_PAGE = """<script>
window.addEventListener('load', async () => {
  report('cho-gui', await OrvaneDesktop.offline.pending());
});
</script>"""

EIGHT_DAYS = 8 * 86400
SAVED_CODE = re.compile(r"Mã tạm ([0-9A-F]{4}-\d{4,}) · ([\d.]+) ₫")


@unittest.skipUnless(PROGRAM and STORE_TOOL,
                     "ORVANE_PROGRAM and ORVANE_STORE_OFFLINE_DATA name the built programs")
class OfflinePageInProgramTest(unittest.TestCase):
    def store(self, s, seconds_ago=0):
        subprocess.run([STORE_TOOL, json.dumps(DATA), "thu.ngan", str(seconds_ago)],
                       env=s.environment(), check=True, timeout=30)

    def start_offline(self, s):
        """Starts the program while its server is down; the main window is the offline page."""
        s.server.stop()
        s.start()
        window = s.wait_windows("Orvane")[0]
        s.xdotool("windowmove", str(window), "0", "0")
        s.xdotool("windowsize", "--sync", str(window), "1366", "768")
        return window

    def test_orders_taken_while_the_server_is_down_wait_in_the_store(self):
        s = open_session(self, PROGRAM)
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", "", PENDING_PAGE))
        self.store(s)

        window = self.start_offline(s)
        text = s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.", timeout=40)
        self.assertIn("Đang mất mạng", text)
        s.screenshot("trong-chuong-trinh-1366x768")
        walk_in_service_order(s, window)
        codes = SAVED_CODE.findall(s.wait_text(window, "Mã tạm"))
        s.screenshot("trong-chuong-trinh-da-luu-don")
        # "Tạo đơn mới" in the centred dialog (reading the text moved the focus off it).
        s.click(window, 853, 429)
        s.wait_text(window, "Bấm dịch vụ bên trái để thêm vào đơn.")
        # The new form keeps the item search, which no product matches.
        s.click(window, 300, 161)
        s.type_into_field("tinh")
        retail_sale(s, window, 161)
        codes += SAVED_CODE.findall(s.wait_text(window, "Mã tạm"))
        self.assertEqual([total for _, total in codes], ["350.000", "85.000"])
        prefix = codes[0][0][:4]
        self.assertEqual([code for code, _ in codes], [prefix + "-0001", prefix + "-0002"])
        s.stop()

        # The same package saved eight days ago is too old: the red bar, and the keys of a sale
        # fill the form but save nothing.
        self.store(s, EIGHT_DAYS)
        window = self.start_offline(s)
        text = sale_under_the_red_bar(s, window, "trong-chuong-trinh-het-han", timeout=40)
        self.assertIn("Khách cần trả\n85.000 ₫", text)
        self.assertNotIn("Mã tạm", text)
        s.stop()

        # The server is back: its page finds the two orders waiting, as the page built them.
        s.server.resume()
        s.start()
        waiting = {order["ma_tam"]: order for order in s.wait_report("cho-gui", timeout=40)}
        self.assertEqual(sorted(waiting), [code for code, _ in codes])
        service, sale = waiting[codes[0][0]], waiting[codes[1][0]]
        self.assertEqual((service["loai"], service["tong"], service["khach"]), ("service", 350000, None))
        self.assertEqual(service["dong"][0]["ky_thuat_vien"], ["0900000001"])
        self.assertEqual(service["thanh_toan"], [{"hinh_thuc_id": 1, "so_tien": 350000}])
        self.assertEqual((sale["loai"], sale["tong"], sale["dong"][0]["mat_hang_id"]),
                         ("retail", 85000, 201))
        self.assertEqual(sale["thanh_toan"], [{"hinh_thuc_id": 1, "so_tien": 85000}])
        self.assertEqual({service["ten_nguoi_tao"], sale["ten_nguoi_tao"]}, {"Thu Ngân Hà"})


if __name__ == "__main__":
    unittest.main()
