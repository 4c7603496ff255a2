// The "Tạo đơn" panel of the offline order page: arithmetic, balances, checks, the order sent to
// the program, and the form driven the way staff drive it.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page, openWith, snapshot, spaData, fails } from './offline_page_fixture.mjs';

const TODAY = page.localDate(new Date());
const YESTERDAY = page.localDate(new Date(Date.now() - 86400000));

function line(fields) {
  return { key: 1, itemId: 101, name: 'Massage', price: 0, discount: 0, quantity: 1, courseId: null,
           courseCode: null, courseMax: null, slots: [], ...fields };
}

test('arithmetic: line totals never negative, the applied extra discount, the total', () => {
  const cases = [
    { lines: [{ price: 100000, discount: 30000, quantity: 2 }], extra: 50000, sums: [140000, 50000, 90000] },
    { lines: [{ price: 100000, discount: 120000, quantity: 3 }], extra: 0, sums: [0, 0, 0] },
    { lines: [{ price: 350000, discount: 0, quantity: 1 }, { price: 50000, discount: 10000, quantity: 2 }],
      extra: 500000, sums: [430000, 430000, 0] },
    { lines: [{ price: 0, discount: 0, quantity: 4 }], extra: 1, sums: [0, 0, 0] },
    { lines: [], extra: 20000, sums: [0, 0, 0] },
  ];
  for (const c of cases) {
    const form = { lines: c.lines.map(line), extra: c.extra };
    const { subtotal, applied, total } = page.totals(form);
    assert.deepEqual([subtotal, applied, total], c.sums, JSON.stringify(c));
  }
  const matches = [[90000, 90000, true], [89999, 90000, true], [90001, 90000, true], [89998, 90000, false],
                   [90002, 90000, false], [0, 0, true], [1, 0, true], [2, 0, false]];
  for (const [sum, total, ok] of matches) assert.equal(page.paymentsMatch(sum, total), ok, `${sum} vs ${total}`);
});

test('amount fields keep only their digits; fields show the grouped form', () => {
  const cases = [['150.000', 150000], ['150,000 ₫', 150000], ['-5', 5], ['1.5', 15], ['', 0], ['abc', 0],
                 [null, 0], ['  0  ', 0], ['007', 7]];
  for (const [text, amount] of cases) assert.equal(page.amountOf(text), amount, String(text));
  assert.equal(page.grouped(1234567), '1.234.567');
  assert.equal(page.grouped(0), '0');
});

test('normalizePhone: 0 and nine digits, from +84 and 84 forms; anything else is no phone', () => {
  const cases = [
    ['0912345678', '0912345678'], ['0912 345 678', '0912345678'], ['+84 912 345 678', '0912345678'],
    ['+84912345678', '0912345678'], ['84912345678', '0912345678'], ['(091) 234-5678', '0912345678'],
    ['849123456789', null], ['8491234567', null], ['091234567', null], ['09123456789', null],
    ['1912345678', null], ['+840912345678', null], ['', null], [null, null], ['Lan', null], ['+84 91234567', null],
  ];
  for (const [text, phone] of cases) assert.equal(page.normalizePhone(text), phone, String(text));
});

test('service slots: none in a sale, one for an add-on, otherwise as many as needed (at least one)', () => {
  const cases = [
    [{ so_ky_thuat_vien: 2 }, 'retail', 0], [{ dich_vu_them: true, so_ky_thuat_vien: 3 }, 'service', 1],
    [{ so_ky_thuat_vien: 2 }, 'service', 2], [{}, 'service', 1], [{ so_ky_thuat_vien: 0 }, 'service', 1],
    [{ so_ky_thuat_vien: 'ba' }, 'service', 1], [undefined, 'service', 1],
  ];
  for (const [item, type, slots] of cases) assert.equal(page.serviceSlots(item, type), slots, JSON.stringify(item));
});

// Local orders of the customer 0912345678 (card 500,000, course 501 with 3 treatments).
function localOrder(state, fields, payload) {
  return { uid: 'u-' + Math.random(), state, created_at: 1, sent_at: null, result: null, error: null, ...fields,
           payload: { khach: { so_dien_thoai: '0912345678', ten: 'Lân', moi: false }, dong: [], thanh_toan: [],
                      ...payload } };
}

test('cardBalance and usablePrepaids count this machine\'s outstanding orders and expiry dates', () => {
  const syncedSeconds = Date.parse('2026-12-14T01:00:00Z') / 1000;
  const cardPaid = (amount) => ({ thanh_toan: [{ hinh_thuc_id: 3, so_tien: amount }, { hinh_thuc_id: 2, so_tien: 999 }] });
  const courseUsed = (count) => ({ dong: [{ lieu_trinh_id: 501, so_luong: count }, { lieu_trinh_id: null, so_luong: 5 }] });
  const cases = [
    { name: 'nothing on the machine', orders: [], balance: 500000, left: 3 },
    { name: 'a waiting order', orders: [localOrder('cho-gui', {}, { ...cardPaid(200000), ...courseUsed(2) })],
      balance: 300000, left: 1 },
    { name: 'a refused order still counts', orders: [localOrder('loi', {}, { ...cardPaid(100000), ...courseUsed(1) })],
      balance: 400000, left: 2 },
    { name: 'sent after the data was saved', orders: [localOrder('da-gui', { sent_at: syncedSeconds + 1 }, cardPaid(50000))],
      balance: 450000, left: 3 },
    { name: 'sent before the data was saved', orders: [localOrder('da-gui', { sent_at: syncedSeconds }, { ...cardPaid(50000), ...courseUsed(3) })],
      balance: 500000, left: 3 },
    { name: 'more spent than the card holds', orders: [localOrder('cho-gui', {}, cardPaid(800000))], balance: 0, left: 3 },
    { name: 'all treatments used', orders: [localOrder('cho-gui', {}, courseUsed(3))], balance: 500000, left: null },
    { name: 'another customer', orders: [localOrder('cho-gui', {}, { ...cardPaid(200000), ...courseUsed(2),
      khach: { so_dien_thoai: '0987654321' } })], balance: 300000, left: 1 },
  ];
  for (const c of cases) {
    const state = page.stateFrom(snapshot(spaData(), {}, c.orders));
    const usable = page.usablePrepaids(state, '0912345678', TODAY);
    if (c.name === 'another customer') {
      // Course lines count whoever the order was for; card payments only for the card's owner.
      assert.equal(page.cardBalance(state, '0912345678', TODAY), 500000, c.name);
      continue;
    }
    assert.equal(page.cardBalance(state, '0912345678', TODAY), c.balance, c.name);
    assert.deepEqual(usable.map((u) => u.left), c.left === null ? [] : [c.left], c.name);
  }

  const expiry = [
    { het_han: TODAY, counts: true }, { het_han: YESTERDAY, counts: false }, { het_han: null, counts: true },
    { het_han: '2099-01-01', counts: true },
  ];
  for (const { het_han, counts } of expiry) {
    const data = spaData({
      the_tra_truoc: [{ so_dien_thoai: '0912345678', con_lai: 200000, het_han },
                      { so_dien_thoai: '0912345678', con_lai: 0, het_han: null },
                      { so_dien_thoai: '0912345678', con_lai: -50000, het_han: null }],
      lieu_trinh: [{ id: 9, so_dien_thoai: '0912345678', con_lai: 2, het_han, ten_dich_vu: 'X', ma: 'L9', mat_hang_id: 101 }],
    });
    const state = page.stateFrom(snapshot(data));
    assert.equal(page.cardBalance(state, '0912345678', TODAY), counts ? 200000 : 0, String(het_han));
    assert.equal(page.usablePrepaids(state, '0912345678', TODAY).length, counts ? 1 : 0, String(het_han));
  }
  const state = page.stateFrom(snapshot(spaData()));
  for (const phone of [null, '', undefined]) {
    assert.equal(page.cardBalance(state, phone, TODAY), 0);
    assert.deepEqual(page.usablePrepaids(state, phone, TODAY), []);
  }
  assert.equal(page.cardBalance(page.stateFrom(snapshot(null)), '0912345678', TODAY), 0);
});

test('the checks: every problem, in order, with its exact text', () => {
  const state = page.stateFrom(snapshot(spaData()));
  const base = () => ({ ...page.newForm(state, 'service'), lines: [line({ price: 100000, slots: ['0900000001'] })],
                        payments: [{ methodId: 2, amount: 100000 }] });
  const fields = { name: '', reason: '', note: '', branch: '2' };
  const cases = [
    { name: 'a correct order', form: base(), problems: [] },
    { name: 'everything wrong at once',
      form: { ...base(), type: 'service', lines: [], customer: { phone: '0900111222', name: '', isNew: true },
              extra: 10000, payments: [{ methodId: 3, amount: 5 }] },
      problems: ['Đơn chưa có dịch vụ nào.', 'Nhập tên khách mới.', 'Nhập lý do giảm thêm.',
                 'Thanh toán dư 5 ₫. Chỉ nhập đúng số tiền của đơn.',
                 'Thanh toán bằng thẻ trả trước cần chọn khách đã có thẻ.'] },
    { name: 'an empty sale', form: { ...base(), type: 'retail', lines: [], payments: [] },
      problems: ['Đơn chưa có sản phẩm nào.'] },
    { name: 'technicians missing on two lines', form: { ...base(), lines: [
        line({ name: 'Massage đôi', price: 50000, slots: ['', ''] }), line({ name: 'Gội', price: 50000, slots: [''] }),
        line({ name: 'Không cần', price: 0, slots: [] }), line({ name: 'Một người', slots: ['', '0900000002'] })] },
      problems: ['Chọn kỹ thuật viên cho "Massage đôi".', 'Chọn kỹ thuật viên cho "Gội".'] },
    { name: 'no technician asked in a sale', form: { ...base(), type: 'retail', lines: [line({ price: 100000, slots: [''] })] },
      problems: [] },
    { name: 'no payment', form: { ...base(), payments: [] },
      problems: ['Chưa nhập thanh toán. Khách chưa trả thì chọn hình thức "Chưa thu" (nếu spa có).'] },
    { name: 'nothing to pay and no payment', form: { ...base(), lines: [line({ price: 0, slots: ['x'] })], payments: [] },
      problems: [] },
    { name: '1 dong short', form: { ...base(), payments: [{ methodId: 2, amount: 99999 }] }, problems: [] },
    { name: '1 dong over', form: { ...base(), payments: [{ methodId: 2, amount: 100001 }] }, problems: [] },
    { name: '2 dong short', form: { ...base(), payments: [{ methodId: 2, amount: 99998 }] },
      problems: ['Thanh toán còn thiếu 2 ₫.'] },
    { name: '2 dong over', form: { ...base(), payments: [{ methodId: 2, amount: 60000 }, { methodId: 1, amount: 40002 }] },
      problems: ['Thanh toán dư 2 ₫. Chỉ nhập đúng số tiền của đơn.'] },
    { name: 'extra discount with a reason', form: { ...base(), extra: 30000, payments: [{ methodId: 2, amount: 70000 }] },
      fields: { reason: 'Khách quen' }, problems: [] },
    { name: 'new customer with a name', form: { ...base(), customer: { phone: '0900111222', name: '', isNew: true } },
      fields: { name: '  Chị Lan ' }, problems: [] },
    { name: 'new customer with blanks for a name', form: { ...base(), customer: { phone: '0900111222', name: '', isNew: true } },
      fields: { name: '   ' }, problems: ['Nhập tên khách mới.'] },
  ];
  for (const c of cases) {
    assert.deepEqual(page.checkOrder(state, c.form, { ...fields, ...c.fields }, TODAY), c.problems, c.name);
  }
});

test('the card check: within 1 dong of the balance passes, 2 dong over is refused', () => {
  const orders = [localOrder('cho-gui', {}, { thanh_toan: [{ hinh_thuc_id: 3, so_tien: 200000 }] })];
  const state = page.stateFrom(snapshot(spaData(), {}, orders));
  const customer = { phone: '0912345678', name: 'Nguyễn Thị Lân', isNew: false };
  const cases = [[300000, []], [300001, []], [300002, ['Thẻ của khách chỉ còn 300.000 ₫, đang trừ 300.002 ₫.']]];
  for (const [card, problems] of cases) {
    const form = { ...page.newForm(state), customer, lines: [line({ price: card, slots: ['0900000001'] })],
                   payments: [{ methodId: 3, amount: card }] };
    assert.deepEqual(page.checkOrder(state, form, { name: '', reason: '' }, TODAY), problems, String(card));
  }
});

test('the new form takes the default branch, else the first one', () => {
  const cases = [[spaData(), 2], [spaData({ chi_nhanh_mac_dinh: null }), 1], [spaData({ chi_nhanh: [], chi_nhanh_mac_dinh: undefined }), null]];
  for (const [data, branch] of cases) {
    const form = page.newForm(page.stateFrom(snapshot(data)));
    assert.deepEqual(form, { type: 'service', branch, customer: null, lines: [], payments: [], staff: new Map(), extra: 0 });
  }
});

test('customer suggestions: phone digits from 3, names from 2 letters, 8 at most, a new number offered', () => {
  const many = Array.from({ length: 12 }, (_, i) => ({ so_dien_thoai: '09330000' + String(i).padStart(2, '0'), ten: 'Khách ' + i }));
  const state = page.stateFrom(snapshot(spaData({ khach: [...spaData().khach, ...many] })));
  const phones = (text) => {
    const found = page.customerSuggestions(state, text);
    return found && [found.matches.map((c) => c.so_dien_thoai), found.newPhone];
  };
  const cases = [
    ['', null], ['   ', null],
    ['09', [[], null]], ['091', [['0912345678', '0911222333'], null]], ['345 678', [['0912345678'], null]],
    // Both hold the word; the one written with the marks as typed comes first.
    ['lan', [['0911222333', '0912345678'], null]], ['LÂN', [['0912345678', '0911222333'], null]], ['l', [[], null]],
    ['binh', [['0987654321'], null]],
    ['0912345678', [['0912345678'], null]], ['0912 345 678', [['0912345678'], null]],
    ['+84 912 345 678', [['0912345678'], null]], ['84912345678', [['0912345678'], null]],
    ['+84 900 111 222', [[], '0900111222']], ['84900111222', [[], '0900111222']], ['0900111222', [[], '0900111222']],
    ['0900 111', [[], null]], ['093300', [many.slice(0, 8).map((c) => c.so_dien_thoai), null]],
  ];
  for (const [text, want] of cases) assert.deepEqual(phones(text), want, text);
});

test('technicians: the chosen branch and those of none first, each part in Vietnamese order', () => {
  const state = page.stateFrom(snapshot(spaData()));
  const names = (branch) => page.technicianOrder(state, branch).map((t) => t.ten);
  assert.deepEqual(names(2), ['Ánh', 'Bình', 'An', 'Vy']);
  assert.deepEqual(names(1), ['An', 'Bình', 'Vy', 'Ánh']);
  assert.deepEqual(names(null), ['Bình', 'An', 'Ánh', 'Vy']);
});

// ---- The form in the page --------------------------------------------------------------------

function input(p, target, value, events = ['input']) {
  const node = typeof target === 'string' ? p.el(target) : target;
  node.value = value;
  for (const name of events) node.dispatchEvent(new p.window.Event(name, { bubbles: true }));
}

function choose(p, select, value) {
  input(p, select, value, ['change']);
}

function tiles(p) {
  return [...p.el('luoi-mat-hang').querySelectorAll('.o-mat-hang')].filter((t) => !t.hidden).map((t) =>
    [...t.children].map((c) => c.textContent));
}

function tile(p, name) {
  const found = [...p.el('luoi-mat-hang').querySelectorAll('.o-mat-hang')]
    .find((t) => !t.hidden && t.querySelector('.ten').textContent === name);
  assert.ok(found, 'no tile ' + name);
  return found;
}

// The line under the tiles that says nothing matches, when shown.
function noTiles(p) {
  const note = p.el('luoi-mat-hang').querySelector('.trong');
  return note && !note.hidden ? note.textContent : null;
}

function lines(p) {
  return [...p.el('dong-don').querySelectorAll('.dong')].map((row) => ({
    name: row.querySelector('.dong-ten b').textContent,
    note: row.querySelector('.dong-ten .nho')?.textContent ?? null,
    total: row.querySelector('.dong-tien').textContent,
    quantity: row.querySelector('.so-luong .so').textContent,
    fields: [...row.querySelectorAll('.dong-so input')].map((f) => [f.title, f.value]),
    left: row.querySelector('.con-buoi')?.textContent ?? null,
    slots: [...row.querySelectorAll('.ky-thuat-vien select')].map((s) => [s.title, s.value]),
  }));
}

function lineRow(p, index) {
  return p.el('dong-don').querySelectorAll('.dong')[index];
}

function sums(p) {
  return [p.text('tam-tinh'), p.text('giam-gia'), p.text('khach-can-tra')];
}

function payments(p) {
  return [...p.el('thanh-toan').children].map((node) => node.classList.contains('hang-thanh-toan')
    ? [node.querySelector('select').selectedOptions[0]?.text, node.querySelector('input').value]
    : node.textContent);
}

function suggestions(p) {
  return p.shown('goi-y-khach') ? [...p.el('goi-y-khach').children].map((n) => n.textContent) : null;
}

function pick(p, text) {
  const found = [...p.el('goi-y-khach').querySelectorAll('button')].find((b) => b.textContent === text);
  assert.ok(found, 'no suggestion ' + text);
  found.click();
}

function saved(payload) {
  return (order) => ({ uid: 'c0ffee00-0000-4000-8000-000000000001', state: 'cho-gui', created_at: 1, sent_at: null,
                       result: null, error: null, payload: { ...order, ma_tam: '3FA9-0007', ...payload } });
}

test('tiles: groups, search by name or code without marks, type switch, and the empty text', async () => {
  const p = await openWith(snapshot(spaData()));
  assert.equal(noTiles(p), null);
  assert.deepEqual(tiles(p), [
    ['Massage body đá nóng', 'MB60 · 60 phút', '350.000 ₫'], ['Massage đôi', 'MD90 · 90 phút', '900.000 ₫'],
    ['Gội đầu dưỡng sinh', 'GD30 · 30 phút', '120.000 ₫'], ['Đắp mặt nạ', 'MN · dịch vụ thêm', '50.000 ₫']]);
  const groups = () => [...p.el('nhom-mat-hang').children].map((b) => b.textContent + (b.classList.contains('dang-chon') ? '*' : ''));
  assert.deepEqual(groups(), ['Tất cả*', 'Massage', 'Chăm sóc da']);
  p.el('nhom-mat-hang').children[2].click();
  assert.deepEqual(groups(), ['Tất cả', 'Massage', 'Chăm sóc da*']);
  assert.deepEqual(tiles(p).map((t) => t[0]), ['Gội đầu dưỡng sinh', 'Đắp mặt nạ']);
  input(p, 'tim-mat-hang', '  DAP ');
  assert.deepEqual(tiles(p).map((t) => t[0]), ['Đắp mặt nạ']);
  p.el('nhom-mat-hang').children[0].click();
  input(p, 'tim-mat-hang', 'md9');
  assert.deepEqual(tiles(p).map((t) => t[0]), ['Massage đôi']);
  input(p, 'tim-mat-hang', 'không có');
  assert.deepEqual(tiles(p), []);
  assert.equal(noTiles(p), 'Không có dịch vụ phù hợp.');
  input(p, 'tim-mat-hang', '');

  assert.equal(p.shown('chon-loai'), true);
  assert.equal(p.el('tim-mat-hang').placeholder, 'Tìm dịch vụ theo tên hoặc mã');
  p.document.querySelector('[data-loai="retail"]').click();
  assert.equal(p.el('tim-mat-hang').placeholder, 'Tìm sản phẩm theo tên hoặc mã');
  assert.deepEqual(tiles(p), [['Tinh dầu sả', 'TD01', '85.000 ₫'], ['Kem dưỡng ẩm', 'KD02', '240.000 ₫']]);
  assert.deepEqual(groups(), [], 'a single group shows no buttons');
  assert.equal(p.text('dong-don'), 'Bấm sản phẩm bên trái để thêm vào đơn.');
  input(p, 'tim-mat-hang', 'xyz');
  assert.equal(noTiles(p), 'Không có sản phẩm phù hợp.');

  for (const data of [spaData({ nguoi_dung: { tao_don_san_pham: false } }), spaData({ nguoi_dung: null }),
                      spaData({ mat_hang: spaData().mat_hang.filter((m) => m.loai === 'dich-vu') })]) {
    const q = await openWith(snapshot(data));
    assert.equal(q.shown('chon-loai'), false);
  }
});

test('adding items: the same tile grows one line, add-ons take the first technician, quantities and prices', async () => {
  const p = await openWith(snapshot(spaData()));
  assert.equal(p.text('dong-don'), 'Bấm dịch vụ bên trái để thêm vào đơn.');
  for (let i = 0; i < 3; i++) tile(p, 'Gội đầu dưỡng sinh').click();
  assert.deepEqual(lines(p).map((l) => [l.name, l.quantity, l.total]), [['Gội đầu dưỡng sinh', '3', '360.000 ₫']]);
  choose(p, lineRow(p, 0).querySelector('.ky-thuat-vien select'), '0900000002');
  tile(p, 'Massage đôi').click();
  tile(p, 'Đắp mặt nạ').click();
  const now = lines(p);
  assert.deepEqual(now[1].slots, [['Kỹ thuật viên 1', ''], ['Kỹ thuật viên 2', '']]);
  assert.deepEqual(now[2].slots, [['Kỹ thuật viên', '0900000002']]);
  assert.deepEqual(now[0].fields, [['Đơn giá', '120.000'], ['Giảm mỗi lần', '']]);
  assert.deepEqual(sums(p), ['1.310.000 ₫', '0 ₫', '1.310.000 ₫']);

  const row = lineRow(p, 0);
  const [less, more] = row.querySelectorAll('.so-luong button');
  less.click(); less.click(); less.click();
  assert.equal(lines(p)[0].quantity, '1');
  const [price, discount] = lineRow(p, 0).querySelectorAll('.dong-so input');
  choose(p, price, '100k000đ');
  choose(p, lineRow(p, 0).querySelectorAll('.dong-so input')[1], '130.000');
  assert.deepEqual(lines(p)[0].fields, [['Đơn giá', '100.000'], ['Giảm mỗi lần', '100.000']]);
  assert.equal(lines(p)[0].total, '0 ₫');
  choose(p, lineRow(p, 0).querySelectorAll('.dong-so input')[1], '30000');
  lineRow(p, 0).querySelectorAll('.so-luong button')[1].click();
  assert.equal(lines(p)[0].total, '140.000 ₫');
  choose(p, lineRow(p, 0).querySelectorAll('.dong-so input')[0], '20.000');
  assert.equal(lines(p)[0].total, '0 ₫', 'a lower price never makes a negative line');
  assert.equal(less.isConnected && more.isConnected, false, 'the lines were redrawn');

  lineRow(p, 1).querySelector('.nut-bo').click();
  assert.deepEqual(lines(p).map((l) => l.name), ['Gội đầu dưỡng sinh', 'Đắp mặt nạ']);
});

test('the extra discount field, its reason, and the totals', async () => {
  const p = await openWith(snapshot(spaData()));
  assert.equal(p.el('giam-them').value, '0');
  assert.equal(p.shown('hang-ly-do'), false);
  tile(p, 'Massage body đá nóng').click();
  input(p, 'giam-them', '50000', ['input', 'change']);
  assert.equal(p.el('giam-them').value, '50.000');
  assert.equal(p.shown('hang-ly-do'), true);
  assert.deepEqual(sums(p), ['350.000 ₫', '50.000 ₫', '300.000 ₫']);
  input(p, 'giam-them', '1.000.000', ['input', 'change']);
  assert.deepEqual(sums(p), ['350.000 ₫', '350.000 ₫', '0 ₫']);
  input(p, 'giam-them', 'không', ['input', 'change']);
  assert.equal(p.el('giam-them').value, '0');
  assert.equal(p.shown('hang-ly-do'), false);
});

test('customers: suggestions, Enter, a new customer, the box with card and courses, changing customer', async () => {
  const orders = [localOrder('cho-gui', {}, { thanh_toan: [{ hinh_thuc_id: 3, so_tien: 200000 }],
                                              dong: [{ lieu_trinh_id: 501, so_luong: 2 }] })];
  const p = await openWith(snapshot(spaData(), {}, orders));
  input(p, 'tim-khach', 'lân');
  assert.deepEqual(suggestions(p), ['Nguyễn Thị Lân · 0912345678', 'Lê Lan · 0911222333']);
  input(p, 'tim-khach', '');
  assert.equal(suggestions(p), null);
  input(p, 'tim-khach', 'zz');
  assert.deepEqual(suggestions(p), ['Không thấy khách. Nhập đủ 10 số điện thoại để thêm khách mới.']);
  input(p, 'tim-khach', '+84 900 111 222');
  assert.deepEqual(suggestions(p), ['Thêm khách mới với số 0900111222']);
  p.document.body.click();
  assert.equal(suggestions(p), null);

  tile(p, 'Gội đầu dưỡng sinh').click();
  input(p, 'tim-khach', '0912');
  p.el('tim-khach').dispatchEvent(new p.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(p.shown('tim-khach'), false);
  assert.equal(p.el('tim-khach').value, '');
  assert.equal(suggestions(p), null);
  const info = () => [...p.el('thong-tin-khach').children].map((n) => n.textContent);
  assert.deepEqual(info(), ['Nguyễn Thị Lân · 0912345678', 'Thẻ trả trước còn 300.000 ₫', 'Lưu ý: Dị ứng tinh dầu']);
  assert.equal(p.shown('hang-ten-khach-moi'), false);
  assert.equal(p.shown('lieu-trinh-khach'), true);
  assert.equal(p.text('ds-lieu-trinh'), 'Liệu trình massage 10 buổiLT501 · còn 1 buổi · hết hạn 31/12/2099Dùng 1 buổi');

  const use = () => p.el('ds-lieu-trinh').querySelector('button').click();
  use(); use();
  const course = lines(p)[1];
  assert.deepEqual([course.name, course.note, course.quantity, course.total, course.left, course.fields],
                   ['Liệu trình massage 10 buổi', 'Dùng buổi liệu trình LT501 (khách trả 0 ₫)', '1', '0 ₫',
                    'Còn 0 buổi sau đơn này', []]);
  assert.deepEqual(course.slots, [['Kỹ thuật viên', '']]);
  lineRow(p, 1).querySelectorAll('.so-luong button')[1].click();
  assert.equal(lines(p)[1].quantity, '1');

  p.el('nut-doi-khach').click();
  assert.equal(p.shown('khach-da-chon'), false);
  assert.equal(p.shown('tim-khach'), true);
  assert.equal(p.document.activeElement, p.el('tim-khach'));
  assert.deepEqual(lines(p).map((l) => l.name), ['Gội đầu dưỡng sinh'], 'course lines go with their customer');

  input(p, 'tim-khach', '0900111222');
  pick(p, 'Thêm khách mới với số 0900111222');
  assert.deepEqual(info(), ['Khách mới · 0900111222']);
  assert.equal(p.shown('hang-ten-khach-moi'), true);
  assert.equal(p.document.activeElement, p.el('ten-khach-moi'));
  assert.equal(p.el('ten-khach-moi').value, '');
  assert.equal(p.shown('lieu-trinh-khach'), false);
  input(p, 'ten-khach-moi', 'Chị Mai');
  tile(p, 'Massage body đá nóng').click();
  lineRow(p, 1).querySelector('.nut-bo').click();
  assert.equal(p.el('ten-khach-moi').value, 'Chị Mai', 'a redraw keeps the typed name');
});

test('a course whose item is missing from the data still makes a line with one technician slot', async () => {
  const data = spaData({ lieu_trinh: [{ id: 77, so_dien_thoai: '0987654321', con_lai: 2, het_han: null,
                                        ten_dich_vu: 'Tắm trắng', ma: 'LT77', mat_hang_id: 999 }] });
  const p = await openWith(snapshot(data));
  input(p, 'tim-khach', 'binh');
  pick(p, 'Trần Văn Bình · 0987654321');
  assert.equal(p.text('ds-lieu-trinh'), 'Tắm trắngLT77 · còn 2 buổiDùng 1 buổi');
  p.el('ds-lieu-trinh').querySelector('button').click();
  p.el('ds-lieu-trinh').querySelector('button').click();
  const [course] = lines(p);
  assert.deepEqual([course.name, course.quantity, course.left, course.slots.length], ['Tắm trắng', '2', 'Còn 0 buổi sau đơn này', 1]);
  p.document.querySelector('[data-loai="retail"]').click();
  p.el('nut-tiep-tuc').click();
  await p.settle();
  assert.equal(p.shown('lieu-trinh-khach'), false, 'no courses in a sale');
});

test('changing the type asks first when lines exist; refusing keeps everything', async () => {
  const p = await openWith(snapshot(spaData()));
  const asked = [];
  // The page asks in its own dialog; the test answers with its buttons.
  let answer = false;
  new p.window.MutationObserver(() => {
    if (p.el('hop-xac-nhan').hidden) return;
    asked.push(p.text('chu-xac-nhan'));
    p.el(answer ? 'nut-tiep-tuc' : 'nut-khong').click();
  }).observe(p.el('hop-xac-nhan'), { attributes: true, attributeFilter: ['hidden'] });
  p.document.querySelector('[data-loai="retail"]').click();
  await p.settle();
  assert.deepEqual(asked, [], 'nothing to lose, nothing asked');
  p.document.querySelector('[data-loai="service"]').click();
  tile(p, 'Gội đầu dưỡng sinh').click();
  input(p, 'tim-khach', 'binh');
  pick(p, 'Trần Văn Bình · 0987654321');
  p.el('nut-thu-du').click();
  p.document.querySelector('[data-loai="retail"]').click();
  await p.settle();
  assert.deepEqual(asked, ['Đổi loại đơn sẽ bỏ các dòng đang chọn. Tiếp tục?']);
  assert.equal(p.shown('hop-xac-nhan'), false);
  assert.equal(lines(p).length, 1);
  assert.equal(p.document.querySelector('[data-loai="service"]').classList.contains('dang-chon'), true);
  answer = true;
  p.document.querySelector('[data-loai="retail"]').click();
  await p.settle();
  assert.equal(lines(p).length, 0);
  assert.deepEqual(p.engineAlerts, []);
  assert.equal(p.text('dong-don'), 'Bấm sản phẩm bên trái để thêm vào đơn.');
  assert.equal(p.shown('khach-da-chon'), true, 'the customer stays');
  assert.equal(payments(p).length > 0, true, 'payments stay');
  tile(p, 'Tinh dầu sả').click();
  assert.deepEqual(lines(p)[0].slots, [], 'no technicians in a sale');
});

test('payments: default method, "Thêm hình thức thanh toán", "Thu đủ tiền", card notes and mismatch lines', async () => {
  const p = await openWith(snapshot(spaData()));
  tile(p, 'Massage body đá nóng').click();
  p.el('nut-them-thanh-toan').click();
  assert.deepEqual(payments(p), [['Tiền mặt', '350.000']]);
  const methods = [...p.el('thanh-toan').querySelector('select').options].map((o) => o.text);
  assert.deepEqual(methods, ['Chuyển khoản', 'Chưa thu', 'Thẻ trả trước', 'Tiền mặt']);
  choose(p, p.el('thanh-toan').querySelector('input'), '300000');
  assert.deepEqual(payments(p), [['Tiền mặt', '300.000'], 'Còn thiếu 50.000 ₫']);
  p.el('nut-them-thanh-toan').click();
  assert.deepEqual(payments(p), [['Tiền mặt', '300.000'], ['Tiền mặt', '50.000']]);
  choose(p, p.el('thanh-toan').querySelectorAll('select')[1], '3');
  assert.deepEqual(payments(p), [['Tiền mặt', '300.000'], ['Thẻ trả trước', '50.000'], 'Thanh toán bằng thẻ cần chọn khách.']);
  choose(p, p.el('thanh-toan').querySelectorAll('input')[1], '90000');
  assert.deepEqual(payments(p).at(-1), 'Dư 40.000 ₫ (tiền thối lại không nhập vào thanh toán)');
  p.el('nut-thu-du').click();
  assert.deepEqual(payments(p).slice(0, 2), [['Tiền mặt', '300.000'], ['Thẻ trả trước', '50.000']]);
  choose(p, p.el('thanh-toan').querySelectorAll('input')[0], '400000');
  p.el('nut-thu-du').click();
  assert.deepEqual(payments(p)[1], ['Thẻ trả trước', '0']);
  p.el('thanh-toan').querySelectorAll('.hang-thanh-toan button')[1].click();
  p.el('thanh-toan').querySelector('.hang-thanh-toan button').click();
  assert.deepEqual(payments(p), []);

  // A customer whose card covers the total pays from the card; otherwise the default method.
  input(p, 'tim-khach', '0912345678');
  pick(p, 'Nguyễn Thị Lân · 0912345678');
  p.el('nut-thu-du').click();
  assert.deepEqual(payments(p), [['Thẻ trả trước', '350.000'], 'Thẻ của khách còn 500.000 ₫']);
  p.el('thanh-toan').querySelector('.hang-thanh-toan button').click();
  tile(p, 'Massage đôi').click();
  p.el('nut-thu-du').click();
  assert.deepEqual(payments(p), [['Tiền mặt', '1.250.000']]);

  const noCash = await openWith(snapshot(spaData({ hinh_thuc_thanh_toan: [{ id: 8, ten: 'Ví' }, { id: 9, ten: 'Áo' }] })));
  tile(noCash, 'Gội đầu dưỡng sinh').click();
  noCash.el('nut-them-thanh-toan').click();
  assert.deepEqual(payments(noCash), [['Ví', '120.000']]);
});

test('commission staff: one row per title with people, by name; hidden without any', async () => {
  const p = await openWith(snapshot(spaData()));
  assert.equal(p.shown('khoi-hoa-hong'), true);
  const rows = [...p.el('hoa-hong').children];
  assert.deepEqual(rows.map((r) => [r.querySelector('label').textContent, [...r.querySelector('select').options].map((o) => o.text)]),
                   [['Tư vấn', ['Không chọn', 'Mai', 'Nga']]]);
  const q = await openWith(snapshot(spaData({ chuc_danh: [{ khoa: 'x', ten: 'X', nhan_vien: [] }] })));
  assert.equal(q.shown('khoi-hoa-hong'), false);
});

test('a service order taken through the form reaches createOrder as the order object', async () => {
  const created = [];
  const p = await openWith(snapshot(spaData()), {
    createOrder: (order) => { created.push(JSON.parse(JSON.stringify(order))); return saved()(order); },
    print: null,
  });
  choose(p, 'chi-nhanh', '1');
  tile(p, 'Massage đôi').click();
  const [first, second] = lineRow(p, 0).querySelectorAll('.ky-thuat-vien select');
  assert.deepEqual([...first.options].map((o) => o.text), ['Chọn kỹ thuật viên', 'An', 'Bình', 'Vy', 'Ánh']);
  choose(p, first, '0900000004');
  choose(p, second, '0900000003');
  tile(p, 'Đắp mặt nạ').click();
  choose(p, lineRow(p, 1).querySelectorAll('.dong-so input')[1], '10.000');
  lineRow(p, 1).querySelectorAll('.so-luong button')[1].click();
  input(p, 'tim-khach', '0912 345 678');
  pick(p, 'Nguyễn Thị Lân · 0912345678');
  p.el('ds-lieu-trinh').querySelector('button').click();
  choose(p, lineRow(p, 2).querySelector('.ky-thuat-vien select'), '0900000002');
  choose(p, p.el('hoa-hong').querySelector('select'), '0911000001');
  input(p, 'giam-them', '30000', ['input', 'change']);
  input(p, 'ly-do-giam', '  Khách quen  ');
  input(p, 'ghi-chu', '  Phòng VIP\n');
  p.el('nut-them-thanh-toan').click();
  choose(p, p.el('thanh-toan').querySelector('input'), '500000');
  choose(p, p.el('thanh-toan').querySelector('select'), '3');
  p.el('nut-them-thanh-toan').click();
  p.el('nut-luu').click();
  await p.settle();
  assert.deepEqual(created, [{
    loai: 'service',
    chi_nhanh_id: 1,
    khach: { so_dien_thoai: '0912345678', ten: 'Nguyễn Thị Lân', moi: false },
    dong: [
      { mat_hang_id: 102, ten: 'Massage đôi', so_luong: 1, gia: 900000, giam: 0, lieu_trinh_id: null,
        ky_thuat_vien: ['0900000004', '0900000003'] },
      { mat_hang_id: 104, ten: 'Đắp mặt nạ', so_luong: 2, gia: 50000, giam: 10000, lieu_trinh_id: null,
        ky_thuat_vien: ['0900000004'] },
      { mat_hang_id: 101, ten: 'Liệu trình massage 10 buổi', so_luong: 1, gia: 0, giam: 0, lieu_trinh_id: 501,
        ky_thuat_vien: ['0900000002'] },
    ],
    giam_them: 30000,
    ly_do_giam: 'Khách quen',
    ghi_chu: 'Phòng VIP',
    thanh_toan: [{ hinh_thuc_id: 3, so_tien: 500000 }, { hinh_thuc_id: 2, so_tien: 450000 }],
    chuc_danh: { 'tu-van': ['0911000001'] },
    tong: 950000,
  }]);
  assert.deepEqual(Object.keys(created[0]), ['loai', 'chi_nhanh_id', 'khach', 'dong', 'giam_them', 'ly_do_giam',
                                             'ghi_chu', 'thanh_toan', 'chuc_danh', 'tong']);
  assert.equal(p.shown('hop-thanh-cong'), true);
  assert.equal(p.text('chu-thanh-cong'), 'Mã tạm 3FA9-0007 · 950.000 ₫\nĐơn nằm trên máy, có mạng lại sẽ tự gửi lên phần mềm.');
  assert.equal(p.count('print'), 0, '"Lưu đơn" does not print');
  assert.equal(p.count('readData'), 2);
});

test('a walk-in sale with nothing optional: nulls, empty staff, payments above 0 only', async () => {
  const created = [];
  const p = await openWith(snapshot(spaData({ chi_nhanh: [{ id: 5, ten: 'Một' }], chi_nhanh_mac_dinh: null })), {
    createOrder: (order) => { created.push(JSON.parse(JSON.stringify(order))); return saved()(order); },
    print: null,
  });
  p.document.querySelector('[data-loai="retail"]').click();
  tile(p, 'Kem dưỡng ẩm').click();
  input(p, 'ly-do-giam', 'không dùng');
  p.el('nut-thu-du').click();
  p.el('nut-them-thanh-toan').click();
  assert.deepEqual(payments(p), [['Tiền mặt', '240.000'], ['Tiền mặt', '0']]);
  p.el('nut-luu-in').click();
  await p.settle();
  assert.deepEqual(created, [{
    loai: 'retail', chi_nhanh_id: 5, khach: null,
    dong: [{ mat_hang_id: 202, ten: 'Kem dưỡng ẩm', so_luong: 1, gia: 240000, giam: 0, lieu_trinh_id: null, ky_thuat_vien: [] }],
    giam_them: 0, ly_do_giam: null, ghi_chu: null, thanh_toan: [{ hinh_thuc_id: 2, so_tien: 240000 }], chuc_danh: {}, tong: 240000,
  }]);
  assert.deepEqual(p.calls.filter((c) => c.name === 'print').map((c) => c.args),
                   [['may', 'c0ffee00-0000-4000-8000-000000000001']]);
});

test('saving: the checks in the red box, one save at a time, failures shown, buttons follow the data age', async () => {
  const p = await openWith(snapshot(spaData()));
  p.el('nut-luu').click();
  assert.equal(p.shown('loi-don'), true);
  assert.equal(p.text('loi-don'), 'Đơn chưa có dịch vụ nào.');
  tile(p, 'Gội đầu dưỡng sinh').click();
  p.el('nut-luu-in').click();
  assert.equal(p.text('loi-don'), 'Chọn kỹ thuật viên cho "Gội đầu dưỡng sinh".\n' +
    'Chưa nhập thanh toán. Khách chưa trả thì chọn hình thức "Chưa thu" (nếu spa có).');
  choose(p, lineRow(p, 0).querySelector('.ky-thuat-vien select'), '0900000001');
  p.el('nut-thu-du').click();
  p.el('nut-luu').click();
  p.el('nut-luu').click();
  p.el('nut-luu-in').click();
  await p.settle();
  assert.equal(p.count('createOrder'), 1);
  assert.equal(p.shown('loi-don'), false);
  assert.equal(p.el('nut-luu').disabled, true);
  const message = 'Dữ liệu trên máy đã cũ hơn 7 ngày. Cần có mạng để cập nhật trước khi tạo đơn tiếp.';
  p.pending.find((c) => c.name === 'createOrder').reject(message);
  await p.settle();
  assert.equal(p.text('loi-don'), message);
  assert.equal(p.el('nut-luu').disabled, false);
  assert.equal(p.shown('hop-thanh-cong'), false);

  // The reload after a save brings an expired status: the buttons stay off.
  let reads = 0;
  const q = await openWith(snapshot(spaData()), {
    readData: () => (++reads === 1 ? snapshot(spaData()) : snapshot(spaData(), { expired: true, seconds_left: 0, pending_count: 1 })),
    createOrder: saved(), print: fails('Không tạo được cửa sổ.'),
  });
  tile(q, 'Gội đầu dưỡng sinh').click();
  choose(q, lineRow(q, 0).querySelector('.ky-thuat-vien select'), '0900000001');
  q.el('nut-thu-du').click();
  q.el('nut-luu-in').click();
  await q.settle();
  assert.deepEqual(q.alerts, ['Không mở được cửa sổ in: Không tạo được cửa sổ.']);
  assert.equal(q.shown('hop-thanh-cong'), true);
  assert.deepEqual([q.el('nut-luu').disabled, q.el('nut-luu-in').disabled], [true, true]);
  assert.equal(q.shown('dai-het-han'), true);
  assert.equal(q.text('dem-cho-gui'), '1');

  // A failed reload after the order was stored says so in the red box.
  let count = 0;
  const r = await openWith(snapshot(spaData()), {
    readData: () => (++count === 1 ? snapshot(spaData()) : fails('Không mở được kho dữ liệu trên máy.')),
    createOrder: saved(),
  });
  tile(r, 'Gội đầu dưỡng sinh').click();
  choose(r, lineRow(r, 0).querySelector('.ky-thuat-vien select'), '0900000001');
  r.el('nut-thu-du').click();
  r.el('nut-luu').click();
  await r.settle();
  assert.equal(r.text('loi-don'), 'Không mở được kho dữ liệu trên máy.');
  assert.equal(r.el('nut-luu').disabled, false);
});

test('the success dialog: "In hoá đơn" prints again, "Tạo đơn mới" starts afresh of the same type', async () => {
  const p = await openWith(snapshot(spaData()), { createOrder: saved(), print: null });
  p.document.querySelector('[data-loai="retail"]').click();
  input(p, 'tim-mat-hang', 'kem');
  tile(p, 'Kem dưỡng ẩm').click();
  choose(p, 'chi-nhanh', '1');
  input(p, 'tim-khach', '0987');
  pick(p, 'Trần Văn Bình · 0987654321');
  input(p, 'giam-them', '40000', ['input', 'change']);
  input(p, 'ly-do-giam', 'Sinh nhật');
  input(p, 'ghi-chu', 'Gói quà');
  p.el('nut-thu-du').click();
  p.el('nut-luu').click();
  await p.settle();
  assert.equal(p.shown('hop-thanh-cong'), true);
  p.el('nut-in-lai').click();
  p.el('nut-in-lai').click();
  await p.settle();
  assert.equal(p.count('print'), 2);
  assert.equal(p.shown('hop-thanh-cong'), true);
  assert.equal(lines(p).length, 1, 'the saved order stays on the form until "Tạo đơn mới"');

  p.el('nut-don-moi').click();
  assert.equal(p.shown('hop-thanh-cong'), false);
  assert.deepEqual(lines(p), []);
  assert.equal(p.text('dong-don'), 'Bấm sản phẩm bên trái để thêm vào đơn.');
  assert.equal(p.document.querySelector('[data-loai="retail"]').classList.contains('dang-chon'), true);
  for (const id of ['tim-khach', 'ten-khach-moi', 'ly-do-giam', 'ghi-chu']) assert.equal(p.el(id).value, '', id);
  assert.equal(p.el('giam-them').value, '0');
  assert.equal(p.shown('hang-ly-do'), false);
  assert.equal(p.shown('khach-da-chon'), false);
  assert.equal(p.el('chi-nhanh').value, '2');
  assert.deepEqual(payments(p), []);
  assert.deepEqual(sums(p), ['0 ₫', '0 ₫', '0 ₫']);
  assert.equal(p.el('tim-mat-hang').value, 'kem', 'the item search is left as it was');
});

test('the form keeps its content across tabs, and a form with lines is never left on its own', async () => {
  const p = await openWith(snapshot(spaData()), { reload: null });
  tile(p, 'Gội đầu dưỡng sinh').click();
  p.document.querySelector('[data-the="don-cu"]').click();
  p.document.querySelector('[data-the="tao-don"]').click();
  assert.deepEqual(lines(p).map((l) => l.name), ['Gội đầu dưỡng sinh']);
  p.window.__orvaneKetNoi(true);
  await p.tick(30000);
  assert.equal(p.count('reload'), 0);
  assert.equal(p.shown('dai-co-mang'), true);
  assert.equal(p.shown('nut-ve-phan-mem'), true);

  const q = await openWith(snapshot(spaData()), { reload: null, checkConnection: true });
  tile(q, 'Gội đầu dưỡng sinh').click();
  q.el('nut-thu-ket-noi').click();
  await q.settle();
  assert.equal(q.count('reload'), 0);
  assert.equal(q.text('nhan-ket-noi'), 'Đã có mạng');
});

// Markup and script in every text the page shows from the data and the orders.
function hostile(label) {
  return `<img src=x onerror="window.__ran=1">${label}<script>window.__ran=1</script><b onclick="x">&amp;</b>`;
}

test('a hostile data package never runs script or adds elements', async () => {
  const h = hostile;
  const data = {
    chi_nhanh: [{ id: 1, ten: h('cn1') }, { id: 2, ten: h('cn2') }],
    chi_nhanh_mac_dinh: 1,
    nhom: [{ id: 1, ten: h('nhom1') }, { id: 2, ten: h('nhom2') }],
    mat_hang: [
      { id: 1, ten: h('dv'), ma: h('ma'), loai: 'dich-vu', nhom_id: 1, gia: 1000, phut: h('phut') },
      { id: 2, ten: h('dv2'), ma: h('ma2'), loai: 'dich-vu', nhom_id: 2, gia: 1000 },
      { id: 3, ten: h('sp'), ma: h('ma3'), loai: 'san-pham', gia: 1000 },
    ],
    hinh_thuc_thanh_toan: [{ id: 1, ten: h('tm'), tien_mat: true }, { id: 2, ten: h('the'), the_tra_truoc: true }],
    ky_thuat_vien: [{ so_dien_thoai: h('ktv-sdt'), ten: h('ktv') }],
    chuc_danh: [{ khoa: h('khoa'), ten: h('chuc'), nhan_vien: [{ so_dien_thoai: h('nv-sdt'), ten: h('nv') }] }],
    khach: [{ so_dien_thoai: '0912345678', ten: h('khach'), ghi_chu: h('ghi') }],
    the_tra_truoc: [{ so_dien_thoai: '0912345678', con_lai: 5000 }],
    lieu_trinh: [{ id: 1, so_dien_thoai: '0912345678', con_lai: 2, het_han: h('het'), ten_dich_vu: h('lt'), ma: h('lt-ma'), mat_hang_id: 1 },
                 { id: 2, so_dien_thoai: '0912345678', con_lai: 2, ten_dich_vu: h('lt2'), ma: h('lt-ma2'), mat_hang_id: 77 }],
    nguoi_dung: { tao_don_san_pham: true },
  };
  const p = await openWith(snapshot(data, { user_name: h('nguoi'), online: true, expired: true }),
                           { createOrder: (order) => saved({ ma_tam: h('tam'), tong: 3000 })(order) });
  const before = { img: p.document.querySelectorAll('img').length, script: p.document.querySelectorAll('script').length };
  p.el('nhom-mat-hang').children[1].click();
  p.el('nhom-mat-hang').children[0].click();
  tile(p, h('dv')).click();
  tile(p, h('dv2')).click();
  input(p, 'tim-khach', '0912');
  p.el('goi-y-khach').querySelector('button').click();
  p.el('ds-lieu-trinh').querySelectorAll('button')[0].click();
  p.el('ds-lieu-trinh').querySelectorAll('button')[1].click();
  p.el('nut-them-thanh-toan').click();
  choose(p, p.el('thanh-toan').querySelector('select'), '2');
  input(p, 'tim-mat-hang', h('dv'));
  await p.settle();
  assert.equal(p.window.__ran, undefined);
  assert.equal(p.document.querySelectorAll('img').length, before.img);
  assert.equal(p.document.querySelectorAll('script').length, before.script);
  assert.equal(p.document.querySelectorAll('[onerror], [onclick]').length, 0);
  const body = p.document.body.textContent;
  for (const label of ['cn1', 'nhom1', 'dv', 'khach', 'ghi', 'lt', 'lt-ma', 'tm', 'the', 'ktv', 'chuc', 'nv', 'nguoi']) {
    assert.ok(body.includes(h(label)) || [...p.document.querySelectorAll('option')].some((o) => o.text === h(label)),
              'shown as text: ' + label);
  }
  // The success dialog with a hostile temporary code.
  const q = await openWith(snapshot(data), { createOrder: (order) => saved({ ma_tam: h('tam'), tong: 1000 })(order) });
  tile(q, h('dv2')).click();
  choose(q, lineRow(q, 0).querySelector('.ky-thuat-vien select'), h('ktv-sdt'));
  q.el('nut-thu-du').click();
  q.el('nut-luu').click();
  await q.settle();
  assert.equal(q.shown('hop-thanh-cong'), true);
  assert.ok(q.text('chu-thanh-cong').startsWith('Mã tạm ' + h('tam')));
  assert.equal(q.window.__ran, undefined);
  assert.equal(q.document.querySelectorAll('[onerror], [onclick]').length, 0);
});
