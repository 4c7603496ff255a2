"""Offline mode in the real program against the fixture server: the spa's page hands over a full
and then a partial data package and reads the status; a page on the program's local origin (a
test page served beside the program's own) creates two orders and reads them back; the spa's
page then lists them, marks one sent and one refused, and is refused the local-only commands by
the permission sets."""

import json
import os
import unittest

from harness import FOLLOW_SCRIPT, SETTINGS, open_session
import test_program

HOST = os.environ.get("ORVANE_PROGRAM_HOST", "")

OUTCOME = """<script>
async function outcome(promise) {
  try { return {ok: await promise}; }
  catch (e) { return {err: (e instanceof Error) ? 'Error: ' + e.message : e}; }
}
</script>"""

SERVER_PAGE = """<script>
window.addEventListener('load', async () => {
  const o = OrvaneDesktop.offline;
  const seen = {};
  seen.partial_first = await outcome(o.saveData({khach: []}, 'le.an'));
  seen.full = await outcome(o.saveData({
    loai: 'day-du', so_ngay_mat_mang: 3, moc_lan_sau: 'moc-1', nguoi_dung: {ten: 'Lê An'},
    khach: [{so_dien_thoai: '901', ten: 'Hà'}], the_tra_truoc: [{id: 7, con_lai: 2}, {id: 8, con_lai: 1}]
  }, ' le.an '));
  seen.partial_other_user = await outcome(o.saveData({khach: []}, 'Le.an'));
  seen.partial = await outcome(o.saveData({
    khach: [{so_dien_thoai: 901, ten: 'Hà Mới'}, {so_dien_thoai: '0902', ten: 'Mai'}],
    the_tra_truoc: [{id: '7', con_lai: 0}], loai: 'mot-phan'
  }, 'le.an'));
  seen.status = await outcome(o.status());
  seen.create = await outcome(o.createOrder({dong: [1]}));
  seen.read = await outcome(o.readData());
  seen.retry = await outcome(o.retry('00000000-0000-4000-8000-000000000000'));
  seen.print = await outcome(o.print('may', 'abc'));
  report('may-chu-1', seen);

  let pending = [];
  for (let i = 0; i < 300 && pending.length < 2; ++i) {
    pending = await o.pending();
    if (pending.length < 2) await pause(100);
  }
  const later = {pending: pending};
  later.sent = await outcome(o.markSent(pending[0].uid, {id: 501}));
  later.failed = await outcome(o.markFailed(pending[1].uid, 'Hết liệu trình'));
  later.unknown = await outcome(o.markSent('00000000-0000-4000-8000-000000000000', null));
  later.after = await o.pending();
  later.status = await o.status();
  report('may-chu-2', later);
});
</script>"""

LOCAL_PAGE = """<!doctype html><html><head><meta charset='utf-8'><title>Trang thử</title>
%s%s%s
<script>
window.addEventListener('load', async () => {
  const o = OrvaneDesktop.offline;
  let status = {};
  for (let i = 0; i < 300 && !status.has_data; ++i) {
    status = await o.status();
    if (!status.has_data) await pause(100);
  }
  const seen = {status: status};
  seen.first = await outcome(o.createOrder({dong: [{ma: 'dv1', sl: 1}], khach: '0901', uid: 'cua-trang'}));
  seen.second = await outcome(o.createOrder({dong: [{ma: 'dv2', sl: 2}]}));
  seen.empty = await outcome(o.createOrder({dong: []}));
  seen.snapshot = await outcome(o.readData());
  report('trang-may-1', seen);

  let snapshot = null;
  for (let i = 0; i < 300; ++i) {
    snapshot = await o.readData();
    const states = snapshot.don_tren_may.map(d => d.state).sort();
    if (states.join() === 'da-gui,loi') break;
    await pause(100);
  }
  report('trang-may-2', snapshot);
});
</script></head><body><h1>Trang thử</h1></body></html>"""


@unittest.skipUnless(HOST, "ORVANE_PROGRAM_HOST names the program built with a test page")
class OfflineTest(unittest.TestCase):
    def test_server_hands_over_data_and_works_off_the_orders(self):
        s = open_session(self, HOST, env={"COMPUTERNAME": "QUẦY-MẤT-MẠNG"})
        pages = s.root / "trang"
        pages.mkdir()
        (pages / "thu-mat-mang.html").write_text(
            LOCAL_PAGE % (s.server.report_script(), FOLLOW_SCRIPT, OUTCOME), encoding="utf-8")
        s.extra_env.update({"ORVANE_TEST_PAGES": str(pages), "ORVANE_TEST_LOCAL_PAGE": "thu-mat-mang.html"})
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", "", FOLLOW_SCRIPT + OUTCOME + SERVER_PAGE))
        s.start()

        first = s.wait_report("may-chu-1")
        self.assertEqual(first["partial_first"], {"err": "Cần lấy đủ dữ liệu trước."})
        self.assertEqual(first["full"], {"ok": None})
        self.assertEqual(first["partial_other_user"], {"err": "Cần lấy đủ dữ liệu trước."})
        self.assertEqual(first["partial"], {"ok": None})
        status = first["status"]["ok"]
        self.assertEqual(sorted(status), ["expired", "failed_count", "full_synced_at", "has_data", "next_mark",
                                          "offline_days", "online", "pending_count", "seconds_left",
                                          "synced_at", "user", "user_name"])
        self.assertTrue(status["has_data"])
        self.assertFalse(status["expired"])
        self.assertEqual(status["offline_days"], 3)
        self.assertGreater(status["seconds_left"], 3 * 86400 - 120)
        self.assertLessEqual(status["seconds_left"], 3 * 86400)
        self.assertEqual((status["user"], status["user_name"], status["next_mark"]), ("le.an", "Lê An", "moc-1"))
        self.assertRegex(status["synced_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        for command, key in (("offline_create_order", "create"), ("offline_read_data", "read"),
                             ("offline_retry", "retry"), ("offline_print", "print")):
            self.assertEqual(first[key], {"err": "Command %s not allowed by ACL" % command}, key)

        local = s.wait_report("trang-may-1")
        created = [local["first"]["ok"], local["second"]["ok"]]
        self.assertEqual(local["empty"], {"err": "Đơn chưa có dịch vụ hoặc sản phẩm nào."})
        self.assertEqual([list(order) for order in created],
                         [["uid", "state", "payload", "created_at", "sent_at", "result", "error"]] * 2)
        codes = [order["payload"]["ma_tam"] for order in created]
        self.assertRegex(codes[0], r"^[0-9A-F]{4}-0001$")
        self.assertEqual(codes[1], codes[0][:5] + "0002")
        self.assertNotEqual(created[0]["uid"], "cua-trang")
        self.assertEqual(created[0]["payload"]["uid"], created[0]["uid"])
        self.assertEqual(created[0]["payload"]["ten_may"], "QUẦY-MẤT-MẠNG")
        self.assertEqual(created[0]["payload"]["nguoi_tao"], "le.an")
        snapshot = local["snapshot"]["ok"]
        self.assertEqual(list(snapshot), ["don_tren_may", "du_lieu", "may", "trang_thai"])
        self.assertEqual(snapshot["may"]["ten"], "QUẦY-MẤT-MẠNG")
        self.assertEqual(snapshot["may"]["phien_ban"], "1.1.0")
        self.assertEqual(codes[0][:4], snapshot["may"]["ma"][:4].upper())
        self.assertEqual(sorted(order["uid"] for order in snapshot["don_tren_may"]),
                         sorted(order["uid"] for order in created))
        data = snapshot["du_lieu"]
        self.assertEqual(data["loai"], "day-du")
        self.assertEqual(data["khach"], [{"so_dien_thoai": 901, "ten": "Hà Mới"},
                                         {"so_dien_thoai": "0902", "ten": "Mai"}])
        self.assertEqual(data["the_tra_truoc"], [{"id": 8, "con_lai": 1}])
        # The spa's page may already have taken the first order while this page read: the count
        # is that of the orders it read still waiting.
        self.assertEqual(snapshot["trang_thai"]["pending_count"],
                         sum(1 for order in snapshot["don_tren_may"] if order["state"] == "cho-gui"))

        later = s.wait_report("may-chu-2")
        self.assertEqual(sorted(p["uid"] for p in later["pending"]), sorted(o["uid"] for o in created))
        self.assertEqual(later["sent"], {"ok": None})
        self.assertEqual(later["failed"], {"ok": None})
        self.assertEqual(later["unknown"], {"err": "Không tìm thấy đơn trên máy."})
        self.assertEqual(later["after"], [])
        self.assertEqual((later["status"]["pending_count"], later["status"]["failed_count"]), (0, 1))

        final = {order["uid"]: order for order in s.wait_report("trang-may-2")["don_tren_may"]}
        sent, failed = final[later["pending"][0]["uid"]], final[later["pending"][1]["uid"]]
        self.assertEqual((sent["state"], sent["result"], sent["error"]), ("da-gui", {"id": 501}, None))
        self.assertIsInstance(sent["sent_at"], int)
        self.assertEqual((failed["state"], failed["error"], failed["sent_at"]), ("loi", "Hết liệu trình", None))
        s.assert_running()

    def test_a_pages_calls_take_effect_in_the_order_it_sent_them(self):
        # A package over 1 MiB is read on a worker; what the page sends right after it must not
        # overtake it.
        s = open_session(self, HOST)
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", "", OUTCOME + """<script>
function big(ten) {
  const khach = [];
  for (let i = 0; i < 22000; ++i) khach.push({so_dien_thoai: '09' + (10000000 + i), ten: ten + ' ' + i});
  return {loai: 'day-du', so_ngay_mat_mang: 3, nguoi_dung: {ten: ten}, khach};
}
window.addEventListener('load', async () => {
  const o = OrvaneDesktop.offline;
  const seen = {};
  const small = {loai: 'day-du', so_ngay_mat_mang: 3, nguoi_dung: {ten: 'Trần Bình'}, khach: []};
  const saved = [o.saveData(big('Lê An'), 'le.an'), o.saveData(small, 'tran.binh')];
  seen.saved = [await outcome(saved[0]), await outcome(saved[1])];
  seen.after_save = await o.status();
  const cleared = [o.saveData(big('Lê An'), 'le.an'), o.clear()];
  seen.cleared = [await outcome(cleared[0]), await outcome(cleared[1])];
  seen.after_clear = await o.status();
  report('thu-tu', seen);
});
</script>"""))
        s.start()
        seen = s.wait_report("thu-tu", timeout=60)
        self.assertEqual(seen["saved"], [{"ok": None}, {"ok": None}])
        self.assertEqual((seen["after_save"]["has_data"], seen["after_save"]["user"]), (True, "tran.binh"))
        self.assertEqual(seen["cleared"], [{"ok": None}, {"ok": None}])
        self.assertFalse(seen["after_clear"]["has_data"])
        s.assert_running()


    def test_what_the_store_was_handed_is_done_when_the_last_window_closes(self):
        s = open_session(self, HOST)
        pages = s.root / "trang"
        pages.mkdir()
        # A page of ours takes one order; a second run reads it back.
        (pages / "tao-don.html").write_text("""<!doctype html><html><head><meta charset='utf-8'>
<title>Trang thử</title>%s%s<script>
window.addEventListener('load', async () => {
  const o = OrvaneDesktop.offline;
  while (!(await o.status()).has_data) await pause(100);
  report('don', (await o.createOrder({dong: [{ma: 'dv1', sl: 1}]})).uid);
});
</script></head><body></body></html>""" % (s.server.report_script(), FOLLOW_SCRIPT), encoding="utf-8")
        (pages / "doc-don.html").write_text("""<!doctype html><html><head><meta charset='utf-8'>
<title>Trang thử</title>%s<script>
window.addEventListener('load', async () => {
  report('tren-may', (await OrvaneDesktop.offline.readData()).don_tren_may);
});
</script></head><body></body></html>""" % s.server.report_script(), encoding="utf-8")
        s.extra_env.update({"ORVANE_TEST_PAGES": str(pages), "ORVANE_TEST_LOCAL_PAGE": "tao-don.html"})
        s.write_file(s.config_home / SETTINGS, json.dumps(
            {"server_address": s.server.origin, "receipt_printer": None, "print_directly": True}))
        go = []
        s.server.add_route("/lenh", lambda request: (
            200, {"Content-Type": "text/plain"}, b"di" if go else b"cho"))
        # Once the test says so, the spa's page hands over a large package and, behind it,
        # marks the order sent; an answer of a later call says both were taken in.
        s.server.add_page("/backoffice", s.server.page("Quản lý spa", "", FOLLOW_SCRIPT + """<script>
window.addEventListener('load', async () => {
  const o = OrvaneDesktop.offline;
  await o.saveData({loai: 'day-du', so_ngay_mat_mang: 3, nguoi_dung: {ten: 'Lê An'}, khach: []}, 'le.an');
  while ((await (await fetch('/lenh')).text()) !== 'di') await pause(100);
  const uid = (await o.pending())[0].uid;
  const khach = [];
  for (let i = 0; i < 150000; ++i) khach.push({so_dien_thoai: '09' + (10000000 + i), ten: 'Khách ' + i});
  o.saveData({loai: 'day-du', so_ngay_mat_mang: 3, nguoi_dung: {ten: 'Lê An'}, khach}, 'le.an');
  o.markSent(uid, {id: 9});
  await OrvaneDesktop.information();
  report('da-goi', uid);
});
</script>"""))
        s.start()
        uid = s.wait_report("don")
        test_program.close_window(s.display, s.wait_windows("Trang thử")[0])
        s.wait_windows_gone("Trang thử")
        go.append(True)
        self.assertEqual(s.wait_report("da-goi", timeout=60), uid)
        test_program.close_window(s.display, s.wait_windows("Orvane")[0])
        self.assertEqual(s.wait_exit(timeout=20), 0)
        s.stop()

        s.server.add_page("/backoffice", s.server.page("Quản lý spa", ""))
        s.extra_env["ORVANE_TEST_LOCAL_PAGE"] = "doc-don.html"
        s.start()
        orders = s.wait_report("tren-may", timeout=60)
        self.assertEqual([(order["uid"], order["state"], order["result"]) for order in orders],
                         [(uid, "da-gui", {"id": 9})])


if __name__ == "__main__":
    unittest.main()
