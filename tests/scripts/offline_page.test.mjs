// The offline order page: its shared utilities, start, header, connection state and tabs.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page, openPage, openWith, snapshot, spaData, fails } from './offline_page_fixture.mjs';

const OUTSIDE = 'Trang này chỉ mở được trong ứng dụng Orvane cho máy tính.';
const STILL_OFFLINE = 'Vẫn chưa kết nối được máy chủ. Kiểm tra dây mạng, wifi hoặc modem rồi thử lại.';
const PANELS = ['tao-don', 'don-tren-may', 'don-cu', 'tong-hop'];

test('money: whole dong, dots between thousands, " ₫"; what cannot be read says so, never 0', () => {
  const cases = [
    [150000, '150.000 ₫'], [0, '0 ₫'], [999, '999 ₫'], [1000, '1.000 ₫'], [1234567890, '1.234.567.890 ₫'],
    [149999.5, '150.000 ₫'], [0.4, '0 ₫'], [-25000, '-25.000 ₫'], ['72000', '72.000 ₫'],
    ['150000.00', '150.000 ₫'], [' 1000.5 ', '1.001 ₫'], ['1.250.000', '1.250.000 ₫'],
    [null, 'không đọc được'], [undefined, 'không đọc được'], ['', 'không đọc được'], ['abc', 'không đọc được'],
    [NaN, 'không đọc được'], [Infinity, 'không đọc được'], [{}, 'không đọc được'], [true, 'không đọc được'],
  ];
  for (const [value, shown] of cases) assert.equal(page.money(value), shown, String(value));
});

test('plain: lower case without marks, đ as d, missing as empty', () => {
  const cases = [
    ['Lân', 'lan'], ['lan', 'lan'], ['LÂN', 'lan'], ['Đức', 'duc'], ['đặng', 'dang'],
    ['Nguyễn Thị Ánh', 'nguyen thi anh'], ['Gội đầu GD30', 'goi dau gd30'], [null, ''], [undefined, ''],
    [42, '42'], ['  Ở  ', '  o  '],
  ];
  for (const [text, form] of cases) assert.equal(page.plain(text), form, String(text));
});

test('dates: local time and date texts, empty for what cannot be read', () => {
  const times = [
    ['2026-12-14T03:05:00Z', '10:05 14/12/2026'], ['2026-01-01T17:00:00Z', '00:00 02/01/2026'],
    ['2026-12-31T16:59:59Z', '23:59 31/12/2026'], [null, ''], ['', ''], ['hôm qua', ''], [undefined, ''],
  ];
  for (const [text, shown] of times) assert.equal(page.formatDateTime(text), shown, String(text));
  const dates = [['2026-12-09', '09/12/2026'], ['2027-01-31', '31/01/2027'], [null, ''], ['', '']];
  for (const [key, shown] of dates) assert.equal(page.formatDate(key), shown, String(key));
  const moments = [
    [new Date('2026-12-14T16:59:59Z'), '2026-12-14'], [new Date('2026-12-14T17:00:00Z'), '2026-12-15'],
    [Date.UTC(2027, 0, 5, 0, 0), '2027-01-05'],
  ];
  for (const [moment, key] of moments) assert.equal(page.localDate(moment), key, String(moment));
});

test('errorText', () => {
  const failures = [
    ['Không mở được kho dữ liệu trên máy.', 'Không mở được kho dữ liệu trên máy.'],
    [new Error('Ứng dụng chưa sẵn sàng'), 'Ứng dụng chưa sẵn sàng'], [{ message: 'hỏng' }, 'hỏng'],
    [42, '42'], [null, 'null'],
  ];
  for (const [reason, text] of failures) assert.equal(page.errorText(reason), text);
});

test('lookups: items and methods by id, names by phone with commission staff winning', () => {
  const maps = page.buildLookups(spaData({
    chuc_danh: [{ khoa: 'k', ten: 'K', nhan_vien: [{ so_dien_thoai: '0900000001', ten: 'Ánh (tư vấn)' }] }],
  }));
  assert.equal(maps.products.get('202').ten, 'Kem dưỡng ẩm');
  assert.equal(maps.methods.get('3').the_tra_truoc, true);
  assert.equal(maps.people.get('0900000002'), 'Bình');
  assert.equal(maps.people.get('0900000001'), 'Ánh (tư vấn)');
  assert.deepEqual(page.buildLookups(null), { products: new Map(), methods: new Map(), people: new Map() });
  assert.deepEqual(page.buildLookups({ mat_hang: 'x' }).products, new Map());
});

test('the data line: user, update time, days and hours left or expired', () => {
  const base = { synced_at: '2026-12-14T01:00:00Z', expired: false };
  const cases = [
    [{ seconds_left: 90000, user_name: 'Thu Ngân' },
     'Người tạo đơn: Thu Ngân · Dữ liệu cập nhật 08:00 14/12/2026 · còn dùng được 1 ngày 1 giờ'],
    [{ seconds_left: 3000, user_name: null }, 'Dữ liệu cập nhật 08:00 14/12/2026 · còn dùng được 0 giờ'],
    [{ seconds_left: 86399, user_name: '' }, 'Dữ liệu cập nhật 08:00 14/12/2026 · còn dùng được 23 giờ'],
    [{ seconds_left: 604800 }, 'Dữ liệu cập nhật 08:00 14/12/2026 · còn dùng được 7 ngày 0 giờ'],
    [{ seconds_left: 0, expired: true, user_name: 'A' }, 'Người tạo đơn: A · Dữ liệu cập nhật 08:00 14/12/2026 · đã quá hạn'],
    [{ synced_at: null, seconds_left: 0, expired: true }, 'Dữ liệu cập nhật  · đã quá hạn'],
  ];
  for (const [fields, line] of cases) assert.equal(page.dataLine({ ...base, ...fields }), line);
});

test('outside the program only the one sentence is shown', async () => {
  for (const desktop of ['none', 'no-offline']) {
    const p = openPage({ desktop });
    await p.settle();
    assert.equal(p.document.body.textContent, OUTSIDE, desktop);
    assert.equal(p.document.body.children.length, 0, desktop);
    assert.deepEqual(p.names(), [], desktop);
  }
});

test('a failed load replaces the page with the failure', async () => {
  for (const reason of ['Không mở được kho dữ liệu trên máy.', new Error('Ứng dụng chưa sẵn sàng')]) {
    const p = openPage({ answers: { readData: fails(reason) } });
    await p.settle();
    assert.equal(p.document.body.textContent, 'Không đọc được dữ liệu trên máy: ' + page.errorText(reason));
    assert.equal(p.document.body.children.length, 0);
  }
});

test('the receipt query does not load the order screen', async () => {
  const p = openPage({ query: '?in=may&ma=abc' });
  await p.settle();
  assert.equal(p.shown('man-chinh'), false);
  assert.equal(p.shown('chua-co-du-lieu'), false);
});

test('no data: the card, the waiting orders sentence, no polling, and the connection check', async () => {
  const intro = 'Khi có mạng, mở phần mềm trong ứng dụng và đăng nhập bằng tài khoản được tạo đơn. ' +
    'Máy tự lấy dữ liệu trong vòng 30 giây, sau đó mất mạng vẫn tạo đơn được.';
  const cases = [[0, intro], [3, intro + '\n\nMáy còn 3 đơn chưa gửi, sẽ tự gửi khi có mạng.']];
  for (const [count, text] of cases) {
    const p = await openWith(snapshot(null, { has_data: false, pending_count: count }),
                             { checkConnection: false });
    assert.equal(p.shown('chua-co-du-lieu'), true);
    assert.equal(p.shown('man-chinh'), false);
    assert.equal(p.text('chu-chua-co-du-lieu'), text);
    await p.tick(60000);
    assert.equal(p.count('status'), 0);
    p.el('nut-thu-lai-giua').click();
    await p.settle();
    assert.deepEqual(p.alerts, [STILL_OFFLINE]);
    assert.equal(p.count('reload'), 0);
  }
  const back = await openWith(snapshot(null, { has_data: false }), { checkConnection: true, reload: null });
  back.el('nut-thu-lai-giua').click();
  await back.settle();
  assert.equal(back.count('reload'), 1);
});

function headerState(p) {
  return {
    badge: p.text('nhan-ket-noi'),
    badgeClass: p.el('nhan-ket-noi').className,
    back: p.shown('nut-ve-phan-mem'),
    count: p.shown('dem-cho-gui') ? p.text('dem-cho-gui') : null,
    green: p.shown('dai-co-mang') ? p.el('dai-co-mang').querySelector('p').textContent : null,
    red: p.shown('dai-het-han') ? p.text('dai-het-han').trim() : null,
    save: [p.el('nut-luu').disabled, p.el('nut-luu-in').disabled],
  };
}

test('the header follows the status: badge, button, count, green and red bars, save buttons', async () => {
  const expiredRed = (days) => `Dữ liệu trên máy ${days ? `đã cũ hơn ${days} ngày` : 'đã quá hạn'} nên không ` +
    'tạo đơn mới được. Cần có mạng để cập nhật. Đơn đã tạo vẫn xem và in lại được.';
  const cases = [
    { fields: {}, want: { badge: 'Đang mất mạng', badgeClass: 'nhan-ket-noi mat-mang', back: false, count: null,
                          green: null, red: null, save: [false, false] } },
    { fields: { online: true, pending_count: 2 },
      want: { badge: 'Đã có mạng', badgeClass: 'nhan-ket-noi co-mang', back: true, count: '2',
              green: 'Đã có mạng lại. Bấm "Về phần mềm" để gửi 2 đơn trên máy lên phần mềm.', red: null,
              save: [false, false] } },
    { fields: { online: true },
      want: { badge: 'Đã có mạng', badgeClass: 'nhan-ket-noi co-mang', back: true, count: null,
              green: 'Đã có mạng lại. Bấm "Về phần mềm" để làm tiếp trên phần mềm.', red: null,
              save: [false, false] } },
    { fields: { expired: true, seconds_left: 0, offline_days: 3, pending_count: 5 },
      want: { badge: 'Đang mất mạng', badgeClass: 'nhan-ket-noi mat-mang', back: false, count: '5', green: null,
              red: expiredRed(3), save: [true, true] } },
    { fields: { expired: true, seconds_left: 0, offline_days: undefined },
      want: { badge: 'Đang mất mạng', badgeClass: 'nhan-ket-noi mat-mang', back: false, count: null, green: null,
              red: expiredRed(null), save: [true, true] } },
  ];
  for (const c of cases) {
    const p = await openWith(snapshot(spaData(), c.fields));
    assert.deepEqual(headerState(p), c.want, JSON.stringify(c.fields));
    assert.equal(p.shown('man-chinh'), true);
  }
});

test('the status is polled every 15 s; answers redraw the header, failures change nothing', async () => {
  const answers = [snapshot(null, { pending_count: 4 }).trang_thai, fails('Không mở được kho dữ liệu trên máy.'),
                   snapshot(null, { expired: true, online: true }).trang_thai];
  let n = 0;
  const p = await openWith(snapshot(spaData()), { status: () => answers[n++] });
  await p.tick(14999);
  assert.equal(p.count('status'), 0);
  await p.tick(1);
  assert.equal(p.count('status'), 1);
  assert.equal(p.text('dem-cho-gui'), '4');
  await p.tick(15000);
  assert.equal(p.count('status'), 2);
  assert.equal(p.text('dem-cho-gui'), '4');
  assert.equal(p.text('nhan-ket-noi'), 'Đang mất mạng');
  await p.tick(15000);
  assert.deepEqual(headerState(p).save, [true, true]);
  assert.equal(p.text('nhan-ket-noi'), 'Đã có mạng');
  assert.equal(p.shown('dai-het-han'), true);
});

test('"Thử kết nối lại" in the header: busy label, the outcomes, the label back', async () => {
  const p = await openWith(snapshot(spaData()));
  const button = p.el('nut-thu-ket-noi');
  button.click();
  await p.settle();
  assert.equal(button.textContent, 'Đang thử...');
  assert.equal(button.disabled, true);
  p.pending.find((c) => c.name === 'checkConnection').resolve(false);
  await p.settle();
  assert.deepEqual(p.alerts, [STILL_OFFLINE]);
  assert.equal(button.textContent, 'Thử kết nối lại');
  assert.equal(button.disabled, false);
  assert.equal(p.text('nhan-ket-noi'), 'Đang mất mạng');

  button.click();
  await p.settle();
  p.pending.filter((c) => c.name === 'checkConnection')[1].reject('Ứng dụng chưa sẵn sàng');
  await p.settle();
  assert.equal(p.alerts.length, 1);
  assert.equal(button.textContent, 'Thử kết nối lại');
  assert.equal(button.disabled, false);

  const q = await openWith(snapshot(spaData()), { checkConnection: true, reload: fails('Chưa có địa chỉ phần mềm.') });
  q.el('nut-thu-ket-noi').click();
  await q.settle();
  assert.equal(q.text('nhan-ket-noi'), 'Đã có mạng');
  assert.equal(q.count('reload'), 1);
  assert.deepEqual(q.alerts, ['Chưa có địa chỉ phần mềm.']);
});

test('both "Về phần mềm" buttons return to the server site', async () => {
  const p = await openWith(snapshot(spaData(), { online: true }), { reload: null });
  p.el('nut-ve-phan-mem').click();
  p.el('nut-ve-phan-mem-dai').click();
  await p.settle();
  assert.equal(p.count('reload'), 2);
  assert.deepEqual(p.alerts, []);
});

test('__orvaneKetNoi: ignored before the load, back after 8 s with an empty form, kept when lost again', async () => {
  const early = openPage({ answers: { reload: null } });
  await early.settle();
  assert.deepEqual(early.names(), ['readData']);
  assert.equal(typeof early.window.__orvaneKetNoi, 'function');
  early.window.__orvaneKetNoi(true);
  await early.tick(10000);
  assert.equal(early.count('reload'), 0);

  const p = await openWith(snapshot(spaData()), { reload: null });
  p.window.__orvaneKetNoi(true);
  assert.equal(p.text('nhan-ket-noi'), 'Đã có mạng');
  assert.equal(p.shown('dai-co-mang'), true);
  await p.tick(7999);
  assert.equal(p.count('reload'), 0);
  await p.tick(1);
  assert.equal(p.count('reload'), 1);

  const q = await openWith(snapshot(spaData()), { reload: null });
  q.window.__orvaneKetNoi(true);
  await q.tick(3000);
  q.window.__orvaneKetNoi(false);
  assert.equal(q.text('nhan-ket-noi'), 'Đang mất mạng');
  assert.equal(q.shown('nut-ve-phan-mem'), false);
  await q.tick(20000);
  assert.equal(q.count('reload'), 0);

  const noData = await openWith(snapshot(null, { has_data: false }), { reload: null });
  noData.window.__orvaneKetNoi(1);
  await noData.tick(8000);
  assert.equal(noData.count('reload'), 1);
});

test('branches: one option per branch in order, the row hidden for a single branch', async () => {
  const p = await openWith(snapshot(spaData()));
  assert.deepEqual([...p.el('chi-nhanh').options].map((o) => [o.value, o.text]),
                   [['1', 'Chi nhánh Quận 1'], ['2', 'Chi nhánh Quận 3']]);
  assert.equal(p.shown('hang-chi-nhanh'), true);
  for (const branches of [[{ id: 7, ten: 'Duy nhất' }], []]) {
    const q = await openWith(snapshot(spaData({ chi_nhanh: branches })));
    assert.equal(q.shown('hang-chi-nhanh'), false);
    assert.equal(q.el('chi-nhanh').options.length, branches.length);
  }
});

test('tabs: "Tạo đơn" at start, one panel shown at a time, the chosen button marked', async () => {
  const p = await openWith(snapshot(spaData()));
  const visible = () => PANELS.filter((key) => p.shown('ngan-' + key));
  const marked = () => [...p.el('the-chon').querySelectorAll('button.dang-chon')].map((b) => b.dataset.the);
  assert.deepEqual(visible(), ['tao-don']);
  assert.deepEqual(marked(), ['tao-don']);
  for (const key of ['don-cu', 'tong-hop', 'don-tren-may', 'tao-don']) {
    p.document.querySelector(`[data-the="${key}"]`).click();
    assert.deepEqual(visible(), [key]);
    assert.deepEqual(marked(), [key]);
  }
  p.el('dem-cho-gui').click();
  assert.deepEqual(visible(), ['don-tren-may']);
});
