#!/usr/bin/env python3
"""How long the UI thread stalls while pages use the offline store, in the real program under
Xvfb (the program host of the end-to-end tests, whose probe posts work to the UI thread every
2 ms and records every wait above 4 ms). Two phases against a 20 MB data package:
  1. a local page polls offline_status 40 times, back to back;
  2. the spa's page saves the 20 MB package (full) three times.
Prints, per phase, the longest wait of the UI thread and the page's own time per call.

    tests/bench/offline_stalls.py build-dir/bin/orvane_program_host
"""

import json
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from harness import SETTINGS, Session  # noqa: E402

PACKAGE_JS = """
function largePackage() {
  const khach = [], the = [], don = [];
  for (let i = 0; i < 71500; ++i) {
    khach.push({so_dien_thoai: '09' + (10000000 + i), ten: 'Khách hàng số ' + i,
                ghi_chu: 'Thích phòng yên tĩnh, trà gừng sau khi xoa bóp'});
    the.push({id: i, con_lai: 1500000 - i, khach: '09' + (10000000 + i)});
    don.push({id: i, dong: [{ten: 'Gội đầu dưỡng sinh', gia: 250000, so_luong: 1}], tong: 250000});
  }
  return {loai: 'day-du', so_ngay_mat_mang: 7, nguoi_dung: {ten: 'Lê Thị Hoa'}, khach, the_tra_truoc: the, don};
}
"""

SERVER_PAGE = """<script>%s
window.addEventListener('load', async () => {
  const data = largePackage();
  const times = [];
  await OrvaneDesktop.offline.saveData(data, 'le.hoa');
  // The local page's phase goes first, alone.
  while ((await (await fetch('/trang-thai-xong')).text()) !== '1') {
    await new Promise(done => setTimeout(done, 200));
  }
  const started = Date.now();
  for (let i = 0; i < 3; ++i) {
    const t0 = performance.now();
    await OrvaneDesktop.offline.saveData(data, 'le.hoa');
    times.push(performance.now() - t0);
  }
  report('luu', {from: started, to: Date.now(), times});
});
</script>""" % PACKAGE_JS

LOCAL_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Đo</title>%s
<script>
window.addEventListener('load', async () => {
  let status = {};
  while (!status.has_data) {
    status = await OrvaneDesktop.offline.status();
    await new Promise(done => setTimeout(done, 200));
  }
  const started = Date.now();
  const times = [];
  for (let i = 0; i < 40; ++i) {
    const t0 = performance.now();
    await OrvaneDesktop.offline.status();
    times.push(performance.now() - t0);
  }
  report('trang-thai', {from: started, to: Date.now(), times});
});
</script></head><body></body></html>"""


def longest(latency_file, start_ms, end_ms):
    worst = 0.0
    for line in latency_file.read_text().splitlines():
        stamp, waited = line.split()
        if start_ms <= int(stamp) <= end_ms + 50:
            worst = max(worst, float(waited))
    return worst


def main(host):
    with Session(host, name="offline-stalls") as s:
        pages = s.root / "trang"
        pages.mkdir()
        (pages / "do.html").write_text(LOCAL_PAGE % s.server.report_script(), encoding="utf-8")
        latency = s.root / "ui-latency.txt"
        s.extra_env.update({"ORVANE_TEST_PAGES": str(pages), "ORVANE_TEST_LOCAL_PAGE": "do.html",
                            "ORVANE_TEST_UI_LATENCY": str(latency)})
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        s.server.add_page("/backoffice", s.server.page("Spa", "", SERVER_PAGE))
        s.server.add_route("/trang-thai-xong", lambda request: (
            200, {"Content-Type": "text/plain"}, b"1" if "trang-thai" in s.server.reports else b"0"))
        s.start()
        status = s.wait_report("trang-thai", timeout=300)
        saves = s.wait_report("luu", timeout=300)
        time.sleep(0.5)
        for name, phase in (("offline_status x40", status), ("offline_save_data 20 MB x3", saves)):
            times = sorted(phase["times"])
            print("%-28s longest UI-thread wait %6.1f ms; per call median %.0f ms, max %.0f ms" % (
                name, longest(latency, phase["from"], phase["to"]), times[len(times) // 2], times[-1]))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
