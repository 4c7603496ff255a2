#!/usr/bin/env python3
"""Typing in the offline order page's searches and opening its lists, in the real engine under Xvfb,
with a data package of 5,000 customers, 2,000 items and 9,980 server orders of 90 days paid in
nine ways, next to the same page in Chromium --app. Each keystroke is one input event on the
field plus the style and layout it causes; the script prints the median, the 95th percentile and
the maximum per keystroke for the item search (tiles shown and hidden), the customer search
(suggestions redrawn) and the search of "Đơn 90 ngày"; the time to open "Đơn 90 ngày" and
"Tổng hợp theo ngày" (the click on the tab, with the style and layout it causes, after a pause in
which the page prepares them; the first opening apart); and the first frame of the order screen
(milliseconds from the start of the navigation to the frame after the screen is shown).

    tests/bench/offline_page_search.py build-dir/bin/orvane_shell_host [--chromium /usr/bin/chromium]

The page's own scripts and style sheets run unchanged; only the program's object is replaced by
one that answers the snapshot, as the page sees it when the program serves it. Chromium gets the
same files from a server on 127.0.0.1 (Debian's `chromium`; without it only orvane is measured).
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from harness import Session, desktop_environment, kill_group  # noqa: E402

PAGES = pathlib.Path(__file__).resolve().parent.parent.parent / "giao-dien"
CUSTOMERS = 5000
ITEMS = 2000
ORDERS = 9980

DESKTOP = """<script>
(function () {
  const given = ['Lan', 'Hoa', 'Mai', 'Đức', 'Bình', 'Ánh', 'Hùng', 'Thảo', 'Tuấn', 'Ngọc'];
  const family = ['Nguyễn', 'Trần', 'Lê', 'Phạm', 'Hoàng', 'Võ', 'Đặng', 'Bùi'];
  const words = ['Massage', 'Gội đầu', 'Chăm sóc da', 'Tắm trắng', 'Xông hơi', 'Tẩy tế bào', 'Ngâm chân'];
  const khach = [];
  for (let i = 0; i < %(customers)d; i++) {
    khach.push({so_dien_thoai: '09' + String(10000000 + i * 7919 %% 90000000).padStart(8, '0'),
                ten: family[i %% family.length] + ' Thị ' + given[(i * 7) %% given.length] + ' ' + i,
                ghi_chu: i %% 5 ? null : 'Ghi chú ' + i});
  }
  const mat_hang = [];
  for (let i = 0; i < %(items)d; i++) {
    mat_hang.push({id: i + 1, ten: words[i %% words.length] + ' loại ' + i, ma: 'MH' + i,
                   loai: i %% 4 ? 'dich-vu' : 'san-pham', nhom_id: 1 + i %% 12, gia: 50000 + (i %% 40) * 10000,
                   phut: 30 + i %% 4 * 15, so_ky_thuat_vien: 1});
  }
  const nhom = Array.from({length: 12}, (_, i) => ({id: i + 1, ten: 'Nhóm ' + (i + 1)}));
  const methods = ['Tiền mặt', 'Chuyển khoản', 'Thẻ trả trước', 'Momo', 'ZaloPay', 'VNPay', 'Thẻ tín dụng', 'Voucher',
                   'Thẻ quà tặng'];
  const states = ['da-xuat', 'da-xuat', 'da-xuat', 'da-xuat', 'da-xuat', 'da-xuat', 'nhap', 'da-huy'];
  const don = [];
  for (let i = 0; i < %(orders)d; i++) {
    const time = new Date(Date.now() - i * 90 * 86400000 / %(orders)d).toISOString();
    const customer = khach[(i * 31) %% khach.length];
    const price = 100000 + (i %% 25) * 20000;
    don.push({id: 100000 + i, ma: 'HD' + (20000 + i), chi_nhanh_id: 1 + i %% 2, trang_thai: states[i %% states.length],
              tao_luc: time, xuat_luc: time, ten_khach: customer.ten, so_dien_thoai: customer.so_dien_thoai,
              dong: [{ten: words[i %% words.length] + ' loại ' + (i %% 50), so_luong: 1 + i %% 2, gia: price, giam: 0}],
              thanh_toan: [{ten: methods[Math.floor(i / 8) %% methods.length], so_tien: price * (1 + i %% 2)}],
              giam: 0, tong: price * (1 + i %% 2)});
  }
  const data = {chi_nhanh: [{id: 1, ten: 'Chi nhánh 1'}, {id: 2, ten: 'Chi nhánh 2'}], chi_nhanh_mac_dinh: 1,
                nhom, mat_hang, khach, hinh_thuc_thanh_toan: [{id: 1, ten: 'Tiền mặt', tien_mat: true}],
                ky_thuat_vien: [], chuc_danh: [], the_tra_truoc: [], lieu_trinh: [],
                nguoi_dung: {tao_don_san_pham: true}, don};
  const status = {expired: false, online: false, pending_count: 0, seconds_left: 500000, offline_days: 7,
                  synced_at: new Date().toISOString(), user_name: 'Đo'};
  const answer = (value) => () => Promise.resolve(value);
  window.OrvaneDesktop = {version: '1.1.0', reload: answer(null), offline: {
    readData: answer({trang_thai: status, du_lieu: data, don_tren_may: [], may: {}}),
    status: answer(status), checkConnection: answer(false), createOrder: answer(null), print: answer(null)}};
})();
</script>"""

MEASURE = """<script>
(function () {
  function typeInto(id, text, times) {
    const field = document.getElementById(id);
    for (let n = 1; n <= text.length; n++) {
      const t0 = performance.now();
      field.value = text.slice(0, n);
      field.dispatchEvent(new Event('input', {bubbles: true}));
      void document.body.offsetHeight;
      times.push(performance.now() - t0);
    }
    for (let n = text.length - 1; n >= 0; n--) {
      const t0 = performance.now();
      field.value = text.slice(0, n);
      field.dispatchEvent(new Event('input', {bubbles: true}));
      void document.body.offsetHeight;
      times.push(performance.now() - t0);
    }
  }
  function figures(times) {
    const first = times[0];
    times.sort((a, b) => a - b);
    return {keystrokes: times.length, first: first, median: times[Math.floor(times.length / 2)],
            p95: times[Math.ceil(times.length * 0.95) - 1], max: times[times.length - 1]};
  }
  // The first frame drawn once the order screen is shown.
  let firstFrame = null;
  new MutationObserver(function (changes, watcher) {
    if (document.getElementById('man-chinh').hidden) return;
    watcher.disconnect();
    requestAnimationFrame(function () { requestAnimationFrame(function () { firstFrame = performance.now(); }); });
  }).observe(document.getElementById('man-chinh'), {attributes: true});
  function run() {
    if (document.getElementById('man-chinh').hidden || firstFrame === null) return setTimeout(run, 100);
    const result = {firstFrame: firstFrame};
    const items = [];
    for (let round = 0; round < 5; round++) {
      for (const text of ['massage loai 12', 'cham soc', 'MH99', 'goi dau']) typeInto('tim-mat-hang', text, items);
    }
    result.items = figures(items);
    const customers = [];
    for (let round = 0; round < 5; round++) {
      for (const text of ['nguyen thi lan', '0910', 'Trần Thị Mai 4', '+84 912 345 678']) typeInto('tim-khach', text, customers);
    }
    result.customers = figures(customers);
    // A pause, as when an order is done: the page prepares its lists while keys and mouse rest.
    setTimeout(function () { lists(result); }, 4000);
  }
  function lists(result) {
    const tab = (key) => document.querySelector('[data-the="' + key + '"]');
    function open(key, times) {
      const t0 = performance.now();
      tab(key).click();
      void document.body.offsetHeight;
      times.push(performance.now() - t0);
    }
    const orders = [], opened = [], summaries = [];
    for (let round = 0; round < 10; round++) {
      open('don-cu', opened);
      for (const text of ['HD2345', 'nguyen thi mai', '0910', 'loai 7']) typeInto('tim-don-cu', text, orders);
      open('tong-hop', summaries);
      tab('tao-don').click();
    }
    result.orders = figures(orders);
    result.openOrders = figures(opened);
    result.openSummary = figures(summaries);
    if (window.report) window.report('ket-qua', result);
    document.body.textContent = 'KET-QUA' + JSON.stringify(result) + 'HET';
  }
  // Time for the window to take its measured size first.
  setTimeout(run, 3000);
})();
</script>"""


def page_folder(root, server=None):
    """The page files with the stand-in object and the measuring script put in."""
    folder = root / "trang"
    shutil.copytree(PAGES, folder)
    html = (PAGES / "mat-mang.html").read_text(encoding="utf-8")
    modules = '<script type="module" src="mat-mang.js"></script>'
    before = (server.report_script() if server else "") + DESKTOP % {
        "customers": CUSTOMERS, "items": ITEMS, "orders": ORDERS}
    html = html.replace(modules, before + modules + MEASURE)
    (folder / "mat-mang.html").write_text(html, encoding="utf-8")
    return folder


def measure_orvane(host):
    with Session(host, name="offline-page-search") as s:
        folder = page_folder(s.root)
        s.extra_env.update({"ORVANE_TEST_URL": "mat-mang.html", "ORVANE_TEST_PAGES": str(folder)})
        s.start()
        window = s.wait_windows("Orvane thử nghiệm")[0]
        s.xdotool("windowsize", str(window), "1366", "768")
        deadline = time.monotonic() + 300
        text = ""
        while "HET" not in text and time.monotonic() < deadline:
            time.sleep(2)
            text = s.page_text(window)
        if "HET" not in text:
            sys.exit("no figures within 300 s\n" + text[-2000:])
    return json.loads(text[text.index("KET-QUA") + 7:text.index("HET")])


def measure_chromium(chromium, host):
    with Session(host, name="offline-page-search-chromium") as s:
        s.server.add_files(page_folder(s.root, s.server))
        profile = pathlib.Path(tempfile.mkdtemp(prefix="chromium-", dir=s.root))
        command = [chromium, "--app=" + s.server.url("/mat-mang.html"), "--no-sandbox", "--disable-gpu",
                   "--no-first-run", "--no-default-browser-check", "--disable-sync",
                   "--window-size=1366,768", "--user-data-dir=" + str(profile)]
        process = subprocess.Popen(command, env=desktop_environment(s._folders, s.display),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            return s.server.wait_report("ket-qua", timeout=300)
        finally:
            kill_group(process)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("host")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    options = parser.parse_args()
    results = [("orvane", measure_orvane(pathlib.Path(options.host).resolve()))]
    if os.access(options.chromium, os.X_OK):
        results.append(("chromium --app", measure_chromium(options.chromium, pathlib.Path(options.host).resolve())))
    else:
        print("Chromium not found at %s; measuring orvane only." % options.chromium)
    print("%d customers, %d items, %d server orders; milliseconds per keystroke or tab (event, redraw,"
          " style and layout)" % (CUSTOMERS, ITEMS, ORDERS))
    for name, figures in results:
        print(name)
        print("  %-20s %.0f" % ("first frame", figures["firstFrame"]))
        for key, label, unit in (("items", "item search", "keystrokes"),
                                 ("customers", "customer search", "keystrokes"),
                                 ("orders", "90-day search", "keystrokes"),
                                 ("openOrders", "open 90-day list", "opens"),
                                 ("openSummary", "open daily summary", "opens")):
            f = figures[key]
            print("  %-20s %4d %-10s  median %.1f  p95 %.1f  max %.1f%s" % (
                label, f["keystrokes"], unit, f["median"], f["p95"], f["max"],
                "  first %.1f" % f["first"] if unit == "opens" else ""))


if __name__ == "__main__":
    main()
