// Amounts and names as a spa's real data gives them: decimal and text amounts, huge numbers, and
// names that are also the names of an object's own members.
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

test('a price from the data is rounded once, when the line is made: tile, line, order and receipt agree', async () => {
  const cases = [
    { gia: 1000.5, unit: 1001, tile: '1.001 ₫', line: '2.002 ₫' },
    { gia: '150000.00', unit: 150000, tile: '150.000 ₫', line: '300.000 ₫' },
    { gia: ' 72000 ', unit: 72000, tile: '72.000 ₫', line: '144.000 ₫' },
    { gia: 99999.49, unit: 99999, tile: '99.999 ₫', line: '199.998 ₫' },
    { gia: 'giá liên hệ', unit: 0, tile: '0 ₫', line: '0 ₫' },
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
    tile.click();
    tile.click();
    assert.equal(p.el('dong-don').querySelector('.dong-tien').textContent, c.line, String(c.gia));
    assert.equal(p.text('khach-can-tra'), c.line, String(c.gia));
    p.el('nut-thu-du').click();
    p.el('nut-luu').click();
    await p.settle();
    assert.equal(created.length, 1, String(c.gia));
    const order = created[0];
    assert.deepEqual([order.dong[0].gia, order.dong[0].so_luong, order.tong],
                     [c.unit, 2, 2 * c.unit], String(c.gia));
    assert.deepEqual(order.thanh_toan.map((t) => t.so_tien), c.unit > 0 ? [2 * c.unit] : [], String(c.gia));

    // The receipt of that order: the subtotal above the total it printed as stored.
    const local = savedAs(order);
    const model = page.receiptModel(snapshot(data, {}, [local]), 'may', local.uid);
    assert.equal(model.subtotal, model.total, String(c.gia));
    assert.equal(model.total, c.line, String(c.gia));
    p.window.close();
  }
});

test('text amounts count everywhere the data gives them: cards, courses, receipts and the summary', () => {
  const data = spaData({
    the_tra_truoc: [{ so_dien_thoai: '0912345678', con_lai: '500000.00', het_han: null },
                    { so_dien_thoai: '0912345678', con_lai: 200000.4, het_han: null }],
    lieu_trinh: [{ id: 9, so_dien_thoai: '0912345678', con_lai: '3', ten_dich_vu: 'X', ma: 'L9', mat_hang_id: 101 }],
    don: [{ id: 1, ma: 'HD1', trang_thai: 'da-xuat', tao_luc: '2026-12-14T01:00:00Z', xuat_luc: '2026-12-14T01:00:00Z',
            tong: '150000.00', giam: '0', dong: [{ ten: 'Gội', so_luong: '1', gia: '150000.00', giam: '' }],
            thanh_toan: [{ ten: 'Tiền mặt', so_tien: '150000.00' }] }],
  });
  const waiting = { uid: 'u1', state: 'cho-gui', created_at: 1, sent_at: null, result: null, error: null,
                    payload: { khach: { so_dien_thoai: '0912345678' }, tao_luc: '2026-12-14T02:00:00Z', tong: '50000',
                               dong: [{ lieu_trinh_id: 9, so_luong: '1' }], thanh_toan: [{ hinh_thuc_id: 3, so_tien: '50000.2' }] } };
  const state = page.stateFrom(snapshot(data, {}, [waiting]));
  assert.equal(page.cardBalance(state, '0912345678', TODAY), 500000 + 200000 - 50000);
  assert.deepEqual(page.usablePrepaids(state, '0912345678', TODAY).map((u) => u.left), [2]);

  const receipt = page.receiptModel(snapshot(data), 'don', '1');
  assert.deepEqual(receipt.lines.map((l) => [l.price, l.amount]), [['150.000 ₫', '150.000 ₫']]);
  assert.deepEqual([receipt.subtotal, receipt.total, receipt.payments], ['150.000 ₫', '150.000 ₫', [['Tiền mặt', '150.000 ₫']]]);

  const summary = page.dailySummary(data, [waiting]);
  assert.deepEqual(summary.days.map((d) => [d.date, d.count, d.total, Object.fromEntries(d.methods)]),
                   [['2026-12-14', 2, 200000, { 'Thẻ trả trước': 50000, 'Tiền mặt': 150000 }]]);
});

test('huge amounts: written out as dong, and an amount field keeps twelve digits', async () => {
  const shown = [
    [1e21, '1.000.000.000.000.000.000.000 ₫'], [-1e21, '-1.000.000.000.000.000.000.000 ₫'],
    [123456789012345678, '123.456.789.012.345.680 ₫'], ['1e21', '1.000.000.000.000.000.000.000 ₫'],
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
