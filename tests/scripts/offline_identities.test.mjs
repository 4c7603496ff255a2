// Who and what an order names, when a spa's real data is not tidy: two items with one id, a group id
// given as text, many customers with like names, phones written in several ways, no technicians, and
// times that are not time texts.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page, openWith, snapshot, spaData } from './offline_page_fixture.mjs';

const TODAY = page.localDate(new Date());

function input(p, id, value) {
  p.el(id).value = value;
  p.el(id).dispatchEvent(new p.window.Event('input', { bubbles: true }));
}

const tiles = (p) => [...p.el('luoi-mat-hang').querySelectorAll('.o-mat-hang')].filter((t) => !t.hidden);
const suggestions = (p) => [...p.el('goi-y-khach').children].map((n) => n.textContent);

function saving(created) {
  return (order) => {
    created.push(JSON.parse(JSON.stringify(order)));
    return { uid: 'c0ffee00-0000-4000-8000-000000000001', state: 'cho-gui', created_at: 1, sent_at: null,
             result: null, error: null, payload: { ...order, ma_tam: '3FA9-0007' } };
  };
}

test('a line is the item chosen, even where two items share one id', async () => {
  const created = [];
  const data = spaData({
    nhom: [], ky_thuat_vien: [],
    mat_hang: [{ id: 5003, ten: 'Massage Thái 60 phút', ma: 'MT60', loai: 'dich-vu', gia: '450.000' },
               { id: 5003, ten: 'Massage Thái 90 phút', ma: 'MT90', loai: 'dich-vu', gia: '780.000' }],
  });
  const p = await openWith(snapshot(data), { createOrder: saving(created) });
  const [short, long] = tiles(p);
  long.click();
  short.click();
  long.click();
  const lines = [...p.el('dong-don').querySelectorAll('.dong')].map((row) => [
    row.querySelector('.dong-ten b').textContent, row.querySelector('.dong-ten .nho').textContent,
    row.querySelector('.so-luong .so').textContent, row.querySelector('.dong-tien').textContent]);
  assert.deepEqual(lines, [['Massage Thái 90 phút', 'MT90', '2', '1.560.000 ₫'],
                           ['Massage Thái 60 phút', 'MT60', '1', '450.000 ₫']]);
  p.el('nut-thu-du').click();
  p.el('nut-luu').click();
  await p.settle();
  assert.deepEqual(created[0].dong.map((l) => [l.mat_hang_id, l.ten, l.gia, l.so_luong]),
                   [[5003, 'Massage Thái 90 phút', 780000, 2], [5003, 'Massage Thái 60 phút', 450000, 1]]);
  assert.equal(created[0].tong, 2010000);
  p.window.close();
});

test('groups and the items in them compare their ids the same way, text or number', async () => {
  const cases = [[{ id: '13' }, 13], [{ id: 13 }, '13'], [{ id: 13 }, 13]];
  for (const [group, named] of cases) {
    const data = spaData({
      nhom: [{ ...group, ten: 'Gội' }, { id: 14, ten: 'Da' }],
      mat_hang: [{ id: 1, ten: 'Gội thảo dược', loai: 'dich-vu', nhom_id: named, gia: 100000 },
                 { id: 2, ten: 'Chăm sóc da', loai: 'dich-vu', nhom_id: 14, gia: 200000 }],
    });
    const p = await openWith(snapshot(data));
    const button = [...p.el('nhom-mat-hang').children].find((b) => b.textContent === 'Gội');
    button.click();
    assert.deepEqual(tiles(p).map((t) => t.querySelector('.ten').textContent), ['Gội thảo dược'], JSON.stringify(group));
    assert.ok(p.el('nhom-mat-hang').querySelector('.dang-chon') === [...p.el('nhom-mat-hang').children][1]);
    p.window.close();
  }
});

test('customer search: whole words and the start of the name first, an exact phone before all, at most eight', async () => {
  const khach = [
    ...Array.from({ length: 9 }, (_, i) => ({ so_dien_thoai: '09100000' + String(i).padStart(2, '0'), ten: 'Nguyễn Thanh Tuyết ' + i })),
    { so_dien_thoai: '0988777666', ten: 'Lê Thị Ánh Tuyết' },
    { so_dien_thoai: '0977666555', ten: 'Ánh Tuyết' },
    // The same name in decomposed form, and one without the marks typed.
    { so_dien_thoai: '0966555444', ten: 'Trần Anh Tuyết'.normalize('NFD') },
    { so_dien_thoai: '0955444333', ten: 'Ánh Tuyết Hồng'.normalize('NFD') },
  ];
  const state = page.stateFrom(snapshot(spaData({ khach })));
  const found = (text) => page.customerSuggestions(state, text).matches.map((c) => c.so_dien_thoai);
  const cases = [
    // Start of the name and whole words with the marks as typed, then without them, then inside a word.
    ['Ánh Tuyết', ['0977666555', '0955444333', '0988777666', '0966555444', '0910000000', '0910000001', '0910000002', '0910000003']],
    ['anh tuyet', ['0977666555', '0955444333', '0988777666', '0966555444', '0910000000', '0910000001', '0910000002', '0910000003']],
    ['thanh', ['0910000000', '0910000001', '0910000002', '0910000003', '0910000004', '0910000005', '0910000006', '0910000007']],
    // An exact phone; digits inside a phone from three on.
    ['0955444333', ['0955444333']], ['444', ['0966555444', '0955444333']], ['0977', ['0977666555']],
  ];
  for (const [text, phones] of cases) assert.deepEqual(found(text), phones, text);

  const p = await openWith(snapshot(spaData({ khach })));
  input(p, 'tim-khach', 'Ánh Tuyết');
  p.el('tim-khach').dispatchEvent(new p.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(p.el('thong-tin-khach').firstChild.textContent, 'Ánh Tuyết · 0977666555');
  p.window.close();
});

test('phones compare by their digits, +84 read as 0: a stored customer is found, never made again', async () => {
  const khach = [
    { so_dien_thoai: '+84905556666', ten: 'Quốc tế' },
    { so_dien_thoai: '090 444 5555', ten: 'Có cách' },
    { so_dien_thoai: 912000111, ten: 'Số không có 0' },
    { so_dien_thoai: '84933222111', ten: 'Không có dấu cộng' },
  ];
  const state = page.stateFrom(snapshot(spaData({
    khach,
    the_tra_truoc: [{ so_dien_thoai: '0905556666', con_lai: '300.000', het_han: null }],
    lieu_trinh: [{ id: 7, so_dien_thoai: '+84 905 556 666', con_lai: 2, ten_dich_vu: 'Gội', ma: 'L7', mat_hang_id: 103 }],
  })));
  const cases = [
    ['0905556666', 'Quốc tế'], ['+84 905 556 666', 'Quốc tế'], ['0904445555', 'Có cách'], ['090 444 5555', 'Có cách'],
    ['0912000111', 'Số không có 0'], ['0933222111', 'Không có dấu cộng'], ['+84933222111', 'Không có dấu cộng'],
  ];
  for (const [typed, name] of cases) {
    const found = page.customerSuggestions(state, typed);
    assert.deepEqual([found.matches[0]?.ten, found.newPhone], [name, null], typed);
  }
  // Partial digits find them too.
  assert.deepEqual(page.customerSuggestions(state, '0912').matches.map((c) => c.ten), ['Số không có 0']);
  assert.deepEqual(page.customerSuggestions(state, '+84 905').matches.map((c) => c.ten), ['Quốc tế']);
  // The card and the course of that phone, however each of them writes it.
  assert.equal(page.cardBalance(state, '+84905556666', TODAY), 300000);
  assert.deepEqual(page.usablePrepaids(state, '+84905556666', TODAY).map((u) => u.left), [2]);

  const p = await openWith(snapshot(spaData({ khach })));
  input(p, 'tim-khach', '0905 556 666');
  assert.deepEqual(suggestions(p), ['Quốc tế · +84905556666']);
  p.window.close();
});

test('without a technician in the data, a service order is saved without one', async () => {
  const created = [];
  const p = await openWith(snapshot(spaData({ ky_thuat_vien: [] })), { createOrder: saving(created) });
  tiles(p).find((t) => t.querySelector('.ten').textContent === 'Massage đôi').click();
  assert.equal(p.el('dong-don').querySelectorAll('.ky-thuat-vien select').length, 0);
  p.el('nut-thu-du').click();
  p.el('nut-luu').click();
  await p.settle();
  assert.equal(p.text('loi-don'), '');
  assert.deepEqual(created[0].dong.map((l) => l.ky_thuat_vien), [[]]);
  p.window.close();

  // With one, the check stands.
  const q = await openWith(snapshot(spaData()));
  tiles(q).find((t) => t.querySelector('.ten').textContent === 'Massage đôi').click();
  q.el('nut-thu-du').click();
  q.el('nut-luu').click();
  await q.settle();
  assert.equal(q.text('loi-don'), 'Chọn kỹ thuật viên cho "Massage đôi".');
  q.window.close();
});

test('orders whose time is not a time text: listed last as undated, counted in the summary as undated', async () => {
  const order = (id, fields) => ({ id, ma: 'HD' + id, trang_thai: 'da-xuat', ten_khach: 'K', dong: [],
                                    thanh_toan: [{ ten: 'Tiền mặt', so_tien: 100000 }], tong: 100000, ...fields });
  const don = [
    order(1, { tao_luc: '2026-12-13T02:00:00Z', xuat_luc: '2026-12-13T02:00:00Z' }),
    order(2, { tao_luc: '31/12/2026 10:00', xuat_luc: '31/12/2026 10:00' }),
    order(3, { tao_luc: '2026-12-14T02:00:00+07:00', xuat_luc: '2026-12-14T02:00:00+07:00' }),
    order(4, { tao_luc: '2026-12-13T20:00:00Z', xuat_luc: '2026-12-13T20:00:00Z' }),
  ];
  assert.deepEqual(page.searchServerOrders(don, '').shown.map((o) => o.id), [4, 3, 1, 2]);
  const summary = page.dailySummary(spaData({ don }), []);
  assert.deepEqual(summary.days.map((d) => [d.date, d.count, d.total]),
                   [['2026-12-14', 2, 200000], ['2026-12-13', 1, 100000], [null, 1, 100000]]);

  const p = await openWith(snapshot(spaData({ don })));
  p.document.querySelector('[data-the="don-cu"]').click();
  await p.settle();
  const rows = [...p.el('danh-sach-don-cu').querySelectorAll('tbody tr')];
  assert.deepEqual(rows.map((r) => r.cells[1].textContent),
                   ['03:00 14/12/2026', '02:00 14/12/2026', '09:00 13/12/2026', 'Không rõ ngày31/12/2026 10:00']);
  p.document.querySelector('[data-the="tong-hop"]').click();
  await p.settle();
  const days = [...p.el('bang-tong-hop').querySelectorAll('tbody tr')].map((r) => [r.cells[0].textContent, r.cells[1].textContent]);
  assert.deepEqual(days, [['14/12/2026', '2'], ['13/12/2026', '1'], ['Không rõ ngày', '1']]);
  p.window.close();
});
