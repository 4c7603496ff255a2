// Amounts and names as a spa's real data gives them: amounts written the Vietnamese way, decimal and
// text amounts, what cannot be read, huge numbers, and names that are also the names of an object's
// own members.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page, openWith, snapshot, spaData } from './offline_page_fixture.mjs';

const TODAY = page.localDate(new Date());

function tileNamed(p, name) {
  const found = [...p.el('luoi-mat-hang').querySelectorAll('.o-mat-hang')]
    .find((t) => !t.hidden && t.querySelector('.ten').textContent === name);
  assert.ok(found, 'no tile ' + name);
  return found;
}

function change(p, node, value) {
  node.value = value;
  node.dispatchEvent(new p.window.Event('input', { bubbles: true }));
  node.dispatchEvent(new p.window.Event('change', { bubbles: true }));
}

const savedAs = (order) => ({ uid: 'c0ffee00-0000-4000-8000-000000000001', state: 'cho-gui', created_at: 1,
                              sent_at: null, result: null, error: null, payload: { ...order, ma_tam: '3FA9-0007' } });

test('the one reader of amounts and counts: numbers, plain texts and the Vietnamese way; nothing else, and never 0', () => {
  const read = [
    [150000, 150000], [1000.5, 1000.5], [0, 0], [-25000, -25000],
    ['150000', 150000], [' 72000 ', 72000], ['150000.00', 150000], ['1.5', 1.5], ['1.2500', 1.25],
    // Dots between thousands, a comma before decimals, a "đ" or "₫" after.
    ['150.000', 150000], ['1.250.000', 1250000], ['1.000.000', 1000000], ['1.250.000,50', 1250000.5],
    ['1,5', 1.5], ['0,25', 0.25], ['1234,5', 1234.5],
    ['200000đ', 200000], ['200.000đ', 200000], ['200.000 ₫', 200000], ['200.000 đ', 200000], ['150.000Đ', 150000],
    ['-50.000', -50000],
  ];
  for (const [value, number] of read) assert.equal(page.amount(value), number, JSON.stringify(value));
  const refused = [
    // A comma before three digits is thousands to some and decimals to others: not guessed.
    '150,000', '12,345', '1,250,000', '1.250.000.00', '1.25.000', '150.000,000.5',
    'giá liên hệ', '200000 VND', '₫200000', '1 250 000', '+5', '1e21', '0x10', '', '  ', '.5', '5.',
    null, undefined, NaN, Infinity, true, {}, [150000],
  ];
  for (const value of refused) assert.equal(page.amount(value), null, JSON.stringify(value));
  assert.deepEqual(['150.000', '1,5', 'x'].map(page.quantityText), ['150000', '1,5', 'không đọc được']);
});

test('a price from the data: read once, rounded, the same on tile, line, order and receipt; unreadable cannot be sold', async () => {
  const cases = [
    { gia: 1000.5, unit: 1001, tile: '1.001 ₫' },
    { gia: '150000.00', unit: 150000, tile: '150.000 ₫' },
    { gia: '150.000', unit: 150000, tile: '150.000 ₫' },
    { gia: '1.250.000', unit: 1250000, tile: '1.250.000 ₫' },
    { gia: '200000đ', unit: 200000, tile: '200.000 ₫' },
    { gia: ' 72000 ', unit: 72000, tile: '72.000 ₫' },
    { gia: 0, unit: 0, tile: '0 ₫' },
    { gia: '150,000', unit: null, tile: 'Giá "150,000" không đọc được, chưa bán được' },
    { gia: 'giá liên hệ', unit: null, tile: 'Giá "giá liên hệ" không đọc được, chưa bán được' },
    { gia: -50000, unit: null, tile: 'Giá -50000 không đọc được, chưa bán được' },
    { gia: undefined, unit: null, tile: 'Chưa có giá, chưa bán được' },
  ];
  for (const c of cases) {
    const created = [];
    const data = spaData({ mat_hang: [{ id: 7, ten: 'Tinh dầu', ma: 'TD', loai: 'san-pham', gia: c.gia }] });
    const p = await openWith(snapshot(data), {
      createOrder: (order) => { created.push(JSON.parse(JSON.stringify(order))); return savedAs(order); },
      print: null,
    });
    p.document.querySelector('[data-loai="retail"]').click();
    const tile = tileNamed(p, 'Tinh dầu');
    assert.equal(tile.querySelector('.gia').textContent, c.tile, String(c.gia));
    assert.equal(tile.disabled, c.unit === null, String(c.gia));
    if (c.unit === null) {
      // A click that reaches it anyway adds nothing.
      tile.dispatchEvent(new p.window.MouseEvent('click', { bubbles: true }));
      assert.equal(p.el('dong-don').querySelectorAll('.dong').length, 0, String(c.gia));
      p.window.close();
      continue;
    }
    tile.click();
    tile.click();
    const line = page.money(2 * c.unit);
    assert.equal(p.el('dong-don').querySelector('.dong-tien').textContent, line, String(c.gia));
    assert.equal(p.text('khach-can-tra'), line, String(c.gia));
    p.el('nut-thu-du').click();
    p.el('nut-luu').click();
    await p.settle();
    assert.equal(created.length, 1, String(c.gia));
    const order = created[0];
    assert.deepEqual([order.dong[0].gia, order.dong[0].so_luong, order.tong], [c.unit, 2, 2 * c.unit], String(c.gia));

    // The receipt of that order: the subtotal above the total it printed as stored.
    const local = savedAs(order);
    const model = page.receiptModel(snapshot(data, {}, [local]), 'may', local.uid);
    assert.equal(model.subtotal, model.total, String(c.gia));
    assert.equal(model.total, line, String(c.gia));
    p.window.close();
  }
});

test('amounts the Vietnamese way count everywhere the data gives them: cards, courses, receipts, lists and the summary', async () => {
  const data = spaData({
    the_tra_truoc: [{ so_dien_thoai: '0912345678', con_lai: '1.000.000', het_han: null },
                    { so_dien_thoai: '0912345678', con_lai: 200000.4, het_han: null },
                    // A balance that cannot be read pays nothing.
                    { so_dien_thoai: '0912345678', con_lai: '1,000,000', het_han: null }],
    lieu_trinh: [{ id: 9, so_dien_thoai: '0912345678', con_lai: '3', ten_dich_vu: 'X', ma: 'L9', mat_hang_id: 101 },
                 { id: 10, so_dien_thoai: '0912345678', con_lai: 'ba', ten_dich_vu: 'Y', ma: 'L10', mat_hang_id: 101 }],
    don: [{ id: 1, ma: 'HD1', trang_thai: 'da-xuat', tao_luc: '2026-12-14T01:00:00Z', xuat_luc: '2026-12-14T01:00:00Z',
            tong: '1.500.000', giam: '0', dong: [{ ten: 'Gội', so_luong: '1,5', gia: '1.000.000', giam: '' }],
            thanh_toan: [{ ten: 'Tiền mặt', so_tien: '1.500.000 ₫' }] },
          { id: 2, ma: 'HD2', trang_thai: 'da-xuat', tao_luc: '2026-12-14T00:00:00Z', xuat_luc: '2026-12-14T00:00:00Z',
            tong: '1,500,000', dong: [], thanh_toan: [] }],
  });
  const waiting = { uid: 'u1', state: 'cho-gui', created_at: 1, sent_at: null, result: null, error: null,
                    payload: { khach: { so_dien_thoai: '0912345678' }, tao_luc: '2026-12-14T02:00:00Z', tong: 50000,
                               dong: [{ lieu_trinh_id: 9, so_luong: 1 }], thanh_toan: [{ hinh_thuc_id: 3, so_tien: 50000 }] } };
  const state = page.stateFrom(snapshot(data, {}, [waiting]));
  assert.equal(page.cardBalance(state, '0912345678', TODAY), 1000000 + 200000 - 50000);
  assert.deepEqual(page.usablePrepaids(state, '0912345678', TODAY).map((u) => [u.course.id, u.left]), [[9, 2]]);

  const receipt = page.receiptModel(snapshot(data), 'don', '1');
  assert.deepEqual(receipt.lines.map((l) => [l.quantity, l.price, l.amount]), [['1,5', '1.000.000 ₫', '1.500.000 ₫']]);
  assert.deepEqual([receipt.subtotal, receipt.total, receipt.payments, receipt.mismatch],
                   ['1.500.000 ₫', '1.500.000 ₫', [['Tiền mặt', '1.500.000 ₫']], '']);

  const summary = page.dailySummary(data, [waiting]);
  assert.deepEqual(summary.days.map((d) => [d.date, d.count, d.total, d.unreadable, Object.fromEntries(d.methods)]),
                   [['2026-12-14', 3, 1550000, 1, { 'Thẻ trả trước': 50000, 'Tiền mặt': 1500000 }]]);

  // In the list: the total read, and the one that cannot be read says so in its row.
  const p = await openWith(snapshot(data, {}, [waiting]));
  p.document.querySelector('[data-the="don-cu"]').click();
  await p.settle();
  const totals = [...p.el('danh-sach-don-cu').querySelectorAll('tbody tr')].map((row) => [row.cells[0].textContent, row.cells[4].textContent]);
  assert.deepEqual(totals, [['HD1', '1.500.000 ₫'], ['HD2', 'không đọc được']]);
  p.document.querySelector('[data-the="tong-hop"]').click();
  await p.settle();
  const day = p.el('bang-tong-hop').querySelector('tbody tr');
  assert.equal(day.cells[2].textContent, '1.550.000 ₫1 đơn có số tiền không đọc được, không cộng vào');
  p.window.close();
});

test('a minus typed into an amount field is refused with a message, never turned into a positive amount', async () => {
  const p = await openWith(snapshot(spaData()));
  tileNamed(p, 'Gội đầu dưỡng sinh').click();
  const price = p.el('dong-don').querySelector('[data-tieu-diem$="-gia"]');
  for (const typed of ['-50.000', '−50000', '50.000-']) {
    change(p, price, typed);
    await p.settle();
    assert.equal(price.value, '120.000', typed);
    assert.equal(p.text('khach-can-tra'), '120.000 ₫', typed);
    assert.equal(p.alerts.at(-1), 'Số tiền không được âm.', typed);
  }
  change(p, price, '100.000');
  assert.equal(p.text('khach-can-tra'), '100.000 ₫');
  const extra = p.el('giam-them');
  change(p, extra, '20000');
  change(p, extra, '-30000');
  await p.settle();
  assert.equal(extra.value, '20.000');
  assert.equal(p.text('khach-can-tra'), '80.000 ₫');
  assert.equal(p.alerts.length, 4);
  p.window.close();
});

test('huge amounts: written out as dong, and an amount field keeps twelve digits', async () => {
  const shown = [
    [1e21, '1.000.000.000.000.000.000.000 ₫'], [-1e21, '-1.000.000.000.000.000.000.000 ₫'],
    [123456789012345678, '123.456.789.012.345.680 ₫'], ['1000000000000000000000', '1.000.000.000.000.000.000.000 ₫'],
  ];
  for (const [value, text] of shown) assert.equal(page.money(value), text, String(value));
  const typed = [['12345678901234567890123', 123456789012], ['1.234.567.890.123.456', 123456789012],
                 ['999999999999', 999999999999], ['0000000000001', 0]];
  for (const [text, value] of typed) assert.equal(page.amountOf(text), value, text);

  const p = await openWith(snapshot(spaData()));
  const field = p.el('giam-them');
  change(p, field, '12345678901234567890123');
  assert.equal(field.value, '123.456.789.012');
  change(p, field, field.value + '4');
  assert.equal(field.value, '123.456.789.012');
  assert.ok(Number(field.maxLength) > 0 && Number(field.maxLength) <= 20, 'the field has a sane length');
});

test('names that are also object members count like any other name', () => {
  const data = spaData({
    hinh_thuc_thanh_toan: [{ id: 1, ten: '__proto__' }, { id: 2, ten: 'constructor' }, { id: 3, ten: 'Tiền mặt' }],
    don: [
      { id: 1, ma: 'valueOf', trang_thai: 'da-xuat', xuat_luc: '2026-12-14T01:00:00Z', tong: 100000,
        thanh_toan: [{ ten: 'toString', so_tien: 100000 }] },
    ],
  });
  const local = (uid, code, method, amount) => ({
    uid, state: 'da-gui', created_at: 1, sent_at: 1, error: null, result: code ? { ma_don: code } : null,
    payload: { tao_luc: '2026-12-14T02:00:00Z', tong: amount, thanh_toan: [{ hinh_thuc_id: method, so_tien: amount }] } });
  const summary = page.dailySummary(data, [
    local('a', 'valueOf', 1, 100000),   // already in the data under its code: counted once
    local('b', 'hasOwnProperty', 1, 30000),
    local('c', null, 2, 20000),
  ]);
  assert.deepEqual(summary.methods, ['__proto__', 'constructor', 'toString']);
  assert.deepEqual(summary.days.map((d) => [d.count, d.total, [...d.methods].sort()]),
                   [[3, 150000, [['__proto__', 30000], ['constructor', 20000], ['toString', 100000]]]]);

  const state = page.stateFrom(snapshot(data));
  const form = { ...page.newForm(state), staff: new Map([['__proto__', '0911000001'], ['constructor', '0911000002'], ['x', '']]) };
  const order = page.buildOrder(form, { branch: '', name: '', reason: '', note: '' });
  assert.equal(JSON.stringify(order.chuc_danh), '{"__proto__":["0911000001"],"constructor":["0911000002"]}');

  const lookups = page.buildLookups(spaData({ hinh_thuc_thanh_toan: [{ id: '__proto__', ten: 'Lạ' }],
                                              ky_thuat_vien: [{ so_dien_thoai: 'constructor', ten: 'Ai' }] }));
  assert.equal(lookups.methods.get('__proto__').ten, 'Lạ');
  assert.equal(lookups.people.get('constructor'), 'Ai');
  assert.equal(lookups.people.get('toString'), undefined);
});
