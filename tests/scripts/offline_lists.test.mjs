// The offline page's lists: orders taken on this machine, the server's orders of 90 days, and the
// money per day.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page, openWith, snapshot, spaData, fails } from './offline_page_fixture.mjs';

function local(uid, fields = {}, payload = {}) {
  return {
    uid, state: 'cho-gui', created_at: 0, sent_at: null, result: null, error: null,
    payload: { uid, ma_tam: '3FA9-' + uid, tao_luc: '2026-12-14T03:00:00Z', khach: null, tong: 100000,
               thanh_toan: [{ hinh_thuc_id: 2, so_tien: 100000 }], dong: [{ ten: 'X', so_luong: 1, gia: 100000 }],
               ...payload },
    ...fields,
  };
}

function server(id, fields = {}) {
  return {
    id, ma: 'HD' + id, trang_thai: 'da-xuat', tao_luc: '2026-12-13T02:00:00Z', xuat_luc: '2026-12-13T02:00:00Z',
    ten_khach: 'Khách ' + id, so_dien_thoai: '', dong: [{ ten: 'Gội đầu', so_luong: 1 }],
    thanh_toan: [{ ten: 'Tiền mặt', so_tien: 100000 }], tong: 100000, ...fields,
  };
}

const rows = (p, id) => [...p.el(id).querySelectorAll('tbody tr')];
const cells = (row) => [...row.cells].map((cell) => cell.textContent);
const choose = async (p, key) => { p.document.querySelector(`[data-the="${key}"]`).click(); await p.settle(); };

test('badges of local and server orders', () => {
  const localCases = [
    [{ state: 'cho-gui' }, 'Chờ gửi', 'vang'],
    [{ state: 'loi', result: { trang_thai: 'can-xu-ly' } }, 'Máy chủ chưa nhận', 'do'],
    [{ state: 'da-gui', result: { trang_thai: 'can-xu-ly' } }, 'Đã gửi · quản lý cần xem', 'vang'],
    [{ state: 'da-gui', result: { trang_thai: 'da-xuat' } }, 'Đã gửi', 'xanh'],
    [{ state: 'da-gui', result: null }, 'Đã gửi', 'xanh'],
  ];
  for (const [order, text, colour] of localCases) assert.deepEqual(page.localOrderBadge(order), { text, colour });
  const serverCases = [['da-huy', 'Đã huỷ', 'do'], ['nhap', 'Đơn nháp', 'xam'], ['da-xuat', 'Đã xuất hoá đơn', 'xanh'],
                       [undefined, 'Đã xuất hoá đơn', 'xanh']];
  for (const [state, text, colour] of serverCases) assert.deepEqual(page.serverOrderBadge(state), { text, colour });
});

test('the server\'s orders: newest first, 200 shown of what matched', () => {
  const many = Array.from({ length: 250 }, (_, i) => server(i + 1, {
    tao_luc: new Date(Date.UTC(2026, 9, 1) + i * 3600e3).toISOString(),
  }));
  const all = page.searchServerOrders(many.slice().reverse().concat([null]), '');
  assert.equal(all.matched, 250);
  assert.equal(all.shown.length, 200);
  assert.deepEqual(all.shown.slice(0, 2).map((o) => o.id), [250, 249]);
  assert.equal(all.shown[199].id, 51);
  assert.deepEqual(page.searchServerOrders(undefined, 'x'), { shown: [], matched: 0 });
});

test('search: codes and names in search form, phones only by 3 digits or more', () => {
  const orders = [
    server(1, { ma: 'HD0012', ten_khach: 'Nguyễn Thị Lân', so_dien_thoai: '0912345678' }),
    server(2, { ma: 'HD0200', ten_khach: 'Trần Văn Bình', so_dien_thoai: '0987 654 321' }),
    server(3, { ma: 'HD0300', ten_khach: 'Lê Lan', so_dien_thoai: null }),
  ];
  const cases = [
    ['lan', [1, 3]], ['LÂN', [1, 3]], ['  lân ', [1, 3]], ['binh', [2]], ['hd0', [1, 2, 3]], ['hd02', [2]],
    ['12', [1]], ['45', []], ['345', [1]], ['0912 345', [1]], ['654321', [2]], ['321', [2]],
    ['nobody', []], ['', [1, 2, 3]], ['   ', [1, 2, 3]],
  ];
  for (const [text, ids] of cases) {
    assert.deepEqual(page.searchServerOrders(orders, text).shown.map((o) => o.id).sort(), ids, JSON.stringify(text));
  }
});

test('daily summary: invoiced server orders, local orders not yet in the data, by local day; the undated last', () => {
  const data = spaData({
    don: [
      server(1, { xuat_luc: '2026-12-13T02:00:00Z', tong: 500000, thanh_toan: [
        { ten: 'Tiền mặt', so_tien: 300000 }, { ten: 'momo', so_tien: 200000 }] }),
      server(2, { xuat_luc: '2026-12-13T18:00:00Z', tong: 250000, thanh_toan: [{ ten: 'Chuyển khoản', so_tien: 250000 }] }),
      server(3, { trang_thai: 'da-huy', tong: 1e6 }),
      server(4, { trang_thai: 'nhap', ma: 'HD-NHAP', tong: 1e6 }),
      server(5, { xuat_luc: null, tong: 1e6 }),
      server(6, { xuat_luc: '2026-12-12T03:00:00Z', tong: 'nhiều', thanh_toan: [{ ten: 'Tiền mặt', so_tien: null }] }),
      // A time as a person writes it is no time text: counted, but not on a day it may not be.
      server(7, { xuat_luc: '31/12/2026 10:00', tong: '1.500.000', thanh_toan: [{ ten: 'momo', so_tien: '1.500.000đ' }] }),
    ],
  });
  const locals = [
    // Already in the data under its server code: counted once, as the server's order.
    local('a', { state: 'da-gui', result: { ma_don: 'HD1' } }, { tong: 500000 }),
    // Sent, but its code is not in the package yet; refused; waiting: all counted.
    local('b', { state: 'da-gui', result: { ma_don: 'HD999' } }, { tao_luc: '2026-12-13T20:00:00Z', tong: 70000,
      thanh_toan: [{ hinh_thuc_id: 1, so_tien: 70000 }] }),
    local('c', { state: 'loi', error: 'Sai giá' }, { tao_luc: '2026-12-14T01:00:00Z', tong: 40000,
      thanh_toan: [{ hinh_thuc_id: 77, so_tien: 40000 }] }),
    // A draft's code is remembered too.
    local('d', { state: 'da-gui', result: { ma_don: 'HD-NHAP' } }),
    local('e', {}, { tao_luc: 'không rõ' }),
  ];
  const summary = page.dailySummary(data, locals);
  assert.deepEqual(summary.methods, ['Chuyển khoản', 'Khác', 'Tiền mặt', 'momo']);
  assert.deepEqual(summary.days.map((day) => ({ ...day, methods: Object.fromEntries(day.methods) })), [
    { date: '2026-12-14', count: 3, total: 250000 + 70000 + 40000, unreadable: 0,
      methods: { 'Chuyển khoản': 320000, 'Khác': 40000 } },
    { date: '2026-12-13', count: 1, total: 500000, unreadable: 0, methods: { 'Tiền mặt': 300000, 'momo': 200000 } },
    // Amounts that cannot be read add nothing, and the day says how many orders had them.
    { date: '2026-12-12', count: 1, total: 0, unreadable: 1, methods: { 'Tiền mặt': 0 } },
    { date: null, count: 3, total: 1e6 + 1500000 + 100000, unreadable: 0,
      methods: { 'Tiền mặt': 200000, 'momo': 1500000 } },
  ]);
  assert.deepEqual(page.dailySummary(null, []), { methods: [], days: [] });
  assert.deepEqual(page.dailySummary(spaData(), null), { methods: [], days: [] });
});

test('daily summary keeps the 90 most recent days', () => {
  const don = Array.from({ length: 100 }, (_, i) => server(i + 1, {
    xuat_luc: new Date(Date.UTC(2026, 8, 1, 3) + i * 86400e3).toISOString(),
  }));
  const days = page.dailySummary(spaData({ don }), []).days;
  assert.equal(days.length, 90);
  assert.equal(days[0].date, '2026-12-09');
  assert.equal(days[89].date, '2026-09-11');
});

// ---- The tabs on the page ----------------------------------------------------------------------

test('"Đơn trên máy": note, rows, badges, errors and remarks; empty text without orders', async () => {
  const orders = [
    local('u1', { state: 'loi', error: 'Giá không khớp' }, { khach: { so_dien_thoai: '0911222333' }, tong: 650000 }),
    local('u2', { state: 'da-gui', result: { ma_don: 'HD77', trang_thai: 'can-xu-ly', ghi_chu: ['Sai giá.', 'Xem lại.'] } },
          { khach: { ten: 'Lê Lan', so_dien_thoai: '0911222333' } }),
    local('u3'),
  ];
  const p = await openWith(snapshot(spaData(), { pending_count: 1 }, orders));
  await choose(p, 'don-tren-may');
  assert.match(p.text('ngan-don-tren-may'), /^Đơn tạo trên máy này lúc mất mạng\. "Chờ gửi" sẽ tự gửi lên khi có mạng/);
  assert.deepEqual([...p.el('danh-sach-tren-may').querySelectorAll('th')].map((th) => th.textContent),
                   ['Mã tạm', 'Tạo lúc', 'Khách', 'Tổng', 'Trạng thái', '']);
  const [refused, review, waiting] = rows(p, 'danh-sach-tren-may').map(cells);
  assert.deepEqual(refused, ['3FA9-u1', '10:00 14/12/2026', '0911222333', '650.000 ₫',
                             'Máy chủ chưa nhậnGiá không khớp', 'In lạiGửi lại']);
  assert.deepEqual(review, ['3FA9-u2Mã đơn HD77', '10:00 14/12/2026', 'Lê Lan', '100.000 ₫',
                            'Đã gửi · quản lý cần xemSai giá. Xem lại.', 'In lại']);
  assert.deepEqual(waiting, ['3FA9-u3', '10:00 14/12/2026', 'Khách vãng lai', '100.000 ₫', 'Chờ gửi', 'In lại']);
  const badge = rows(p, 'danh-sach-tren-may')[1].querySelector('.nhan-trang-thai');
  assert.equal(badge.className, 'nhan-trang-thai vang');

  const empty = await openWith(snapshot(spaData(), {}, []));
  await choose(empty, 'don-tren-may');
  assert.equal(empty.text('danh-sach-tren-may'), 'Chưa có đơn nào tạo trên máy này.');
});

test('"Gửi lại": the order goes back to the queue and the list and count are redrawn', async () => {
  const refused = local('u1', { state: 'loi', error: 'Giá không khớp' });
  let stored = snapshot(spaData(), { pending_count: 0, failed_count: 1 }, [refused]);
  const p = await openWith(null, {
    readData: () => stored,
    retry: (uid) => {
      stored = snapshot(spaData(), { pending_count: 1 }, [{ ...refused, state: 'cho-gui', error: null }]);
      return uid === 'u1' ? null : fails('Không tìm thấy đơn trên máy.');
    },
  });
  await choose(p, 'don-tren-may');
  assert.equal(p.shown('dem-cho-gui'), false);
  const [, , , , , buttons] = rows(p, 'danh-sach-tren-may')[0].cells;
  buttons.querySelectorAll('button')[1].click();
  await p.settle();
  assert.deepEqual(p.calls.filter((c) => c.name === 'retry').map((c) => c.args), [['u1']]);
  assert.equal(p.count('readData'), 2);
  assert.deepEqual(cells(rows(p, 'danh-sach-tren-may')[0]).slice(4), ['Chờ gửi', 'In lại']);
  assert.equal(p.text('dem-cho-gui'), '1');
});

test('a failed "Gửi lại" changes nothing', async () => {
  const p = await openWith(snapshot(spaData(), {}, [local('u1', { state: 'loi', error: 'Sai' })]),
                           { retry: fails('Không mở được kho dữ liệu trên máy.') });
  await choose(p, 'don-tren-may');
  const before = p.el('danh-sach-tren-may').innerHTML;
  rows(p, 'danh-sach-tren-may')[0].querySelectorAll('button')[1].click();
  await p.settle();
  assert.equal(p.count('retry'), 1);
  assert.equal(p.count('readData'), 1);
  assert.equal(p.el('danh-sach-tren-may').innerHTML, before);
  assert.deepEqual(p.alerts, []);
});

test('"In lại" in both lists prints the order, and a refused print window is told', async () => {
  const snap = snapshot(spaData({ don: [server('a-42')] }), {}, [local('u1')]);
  const cases = [
    ['don-tren-may', 'danh-sach-tren-may', ['may', 'u1']],
    ['don-cu', 'danh-sach-don-cu', ['don', 'a-42']],
  ];
  for (const [tab, list, args] of cases) {
    const p = await openWith(snap, { print: null });
    await choose(p, tab);
    rows(p, list)[0].querySelector('button').click();
    await p.settle();
    assert.deepEqual(p.calls.filter((c) => c.name === 'print').map((c) => c.args), [args]);
    assert.deepEqual(p.alerts, []);

    const refused = await openWith(snap, { print: fails('Không tạo được cửa sổ') });
    await choose(refused, tab);
    rows(refused, list)[0].querySelector('button').click();
    await refused.settle();
    assert.deepEqual(refused.alerts, ['Không mở được cửa sổ in: Không tạo được cửa sổ']);
  }
});

test('"Đơn 90 ngày": rows, 200 of 250 with the count line, the search redraws', async () => {
  const don = Array.from({ length: 250 }, (_, i) => server(i + 1, {
    tao_luc: new Date(Date.UTC(2026, 9, 1) + i * 3600e3).toISOString(), xuat_luc: null,
  }));
  don.push(server(900, { tao_luc: '2026-09-01T00:00:00Z', xuat_luc: '2026-09-02T03:00:00Z', ten_khach: 'Nguyễn Thị Lân',
    so_dien_thoai: '0912345678', trang_thai: 'da-huy', tong: 350000,
    dong: [{ ten: 'Massage', so_luong: 2 }, { ten: 'Gội đầu', so_luong: 1 }] }));
  const p = await openWith(snapshot(spaData({ don }), {}, []));
  await choose(p, 'don-cu');
  const search = p.el('tim-don-cu');
  assert.equal(search.placeholder, 'Tìm theo mã đơn, số điện thoại hoặc tên khách');
  assert.equal(rows(p, 'danh-sach-don-cu').length, 200);
  assert.equal(cells(rows(p, 'danh-sach-don-cu')[0])[0], 'HD250');
  assert.match(p.text('danh-sach-don-cu'), /Đang hiện 200 \/ 251 đơn\. Gõ để tìm đơn cũ hơn\.$/);

  search.value = 'lan';
  search.dispatchEvent(new p.window.Event('input'));
  assert.deepEqual(rows(p, 'danh-sach-don-cu').map(cells), [[
    'HD900', '10:00 02/09/2026', 'Nguyễn Thị Lân0912345678', 'Massage × 2, Gội đầu × 1', '350.000 ₫', 'Đã huỷ', 'In lại',
  ]]);
  assert.doesNotMatch(p.text('danh-sach-don-cu'), /Đang hiện/);
  search.value = 'không ai';
  search.dispatchEvent(new p.window.Event('input'));
  const shown = [...p.el('danh-sach-don-cu').children].filter((node) => !node.hidden).map((node) => node.textContent);
  assert.deepEqual(shown, ['Không có đơn phù hợp.']);
});

test('"Tổng hợp theo ngày": columns per method, "–" where a day has none, empty text', async () => {
  const don = [
    server(1, { xuat_luc: '2026-12-13T02:00:00Z', tong: 300000, thanh_toan: [{ ten: 'Tiền mặt', so_tien: 300000 }] }),
    server(2, { xuat_luc: '2026-12-12T02:00:00Z', tong: 500000, thanh_toan: [{ ten: 'Chuyển khoản', so_tien: 500000 }] }),
    server(3, { trang_thai: 'nhap', xuat_luc: '2026-12-12T02:00:00Z', tong: 1e6 }),
  ];
  const p = await openWith(snapshot(spaData({ don }), {}, [local('u1')]));
  await choose(p, 'tong-hop');
  assert.match(p.text('ngan-tong-hop'), /^Tiền theo ngày xuất hoá đơn, tính từ đơn 90 ngày/);
  assert.deepEqual([...p.el('bang-tong-hop').querySelectorAll('th')].map((th) => th.textContent),
                   ['Ngày', 'Số đơn', 'Tổng tiền', 'Chuyển khoản', 'Tiền mặt']);
  assert.deepEqual(rows(p, 'bang-tong-hop').map(cells), [
    ['14/12/2026', '1', '100.000 ₫', '–', '100.000 ₫'],
    ['13/12/2026', '1', '300.000 ₫', '–', '300.000 ₫'],
    ['12/12/2026', '1', '500.000 ₫', '500.000 ₫', '–'],
  ]);

  const empty = await openWith(snapshot(spaData({ don: [server(3, { trang_thai: 'da-huy' })] }), {}, []));
  await choose(empty, 'tong-hop');
  assert.equal(empty.text('bang-tong-hop'), 'Chưa có đơn nào trong 90 ngày.');
});

test('prepared lists: the summary\'s table is kept until a snapshot is read anew; entries that are no order are passed over', async () => {
  const don = [server(1, { xuat_luc: '2026-12-13T02:00:00Z', tong: 300000, thanh_toan: [{ ten: 'Tiền mặt', so_tien: 300000 }] }),
               7, 'x', true, null];
  let orders = [local('u1', { state: 'loi', error: 'Máy chủ trả lỗi' })];
  // The program reads the snapshot anew every time: new objects, as here.
  const p = await openWith(() => JSON.parse(JSON.stringify(snapshot(spaData({ don }), {}, orders))),
                           { retry: () => { orders = orders.concat([local('u2', {}, { tong: 200000, thanh_toan: [{ hinh_thuc_id: 2, so_tien: 200000 }] })]); return null; } });
  await p.tick(10000);
  await choose(p, 'don-cu');
  assert.deepEqual(rows(p, 'danh-sach-don-cu').map((row) => row.cells[0].textContent), ['HD1']);

  const table = () => p.el('bang-tong-hop').querySelector('table');
  const summary = () => rows(p, 'bang-tong-hop').map(cells);
  const before = [['14/12/2026', '1', '100.000 ₫', '100.000 ₫'], ['13/12/2026', '1', '300.000 ₫', '300.000 ₫']];
  await choose(p, 'tong-hop');
  const first = table();
  assert.deepEqual(summary(), before);
  await choose(p, 'tao-don');
  await choose(p, 'tong-hop');
  assert.equal(table(), first);
  assert.deepEqual(summary(), before);

  await choose(p, 'don-tren-may');
  [...p.el('danh-sach-tren-may').querySelectorAll('button')].find((b) => b.textContent === 'Gửi lại').click();
  await p.settle();
  await p.tick(10000);
  await choose(p, 'tong-hop');
  assert.notEqual(table(), first);
  assert.deepEqual(summary(), [['14/12/2026', '2', '300.000 ₫', '300.000 ₫'], before[1]]);
});
