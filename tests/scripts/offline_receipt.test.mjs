// The offline page's receipt view: what a receipt shows for each kind of order and template, how it
// is put on the page, and when it is printed.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { page, openPage, snapshot, spaData, fails } from './offline_page_fixture.mjs';

const UID = '0b7e2c1a-5d3f-4a8b-9c6d-1e2f3a4b5c6d';

// A local order as the store keeps it: two lines (one with a discount, technicians and a course),
// a transfer and a cash payment.
function localOrder(payload = {}, fields = {}) {
  return {
    uid: UID, state: 'cho-gui', created_at: 1797220800, sent_at: null, result: null, error: null,
    payload: {
      uid: UID, ma_tam: '3FA9-0007', tao_luc: '2026-12-14T03:05:00Z', ten_nguoi_tao: 'Thu Ngân',
      chi_nhanh_id: 2, khach: { so_dien_thoai: '0912345678', ten: 'Nguyễn Thị Lân' },
      dong: [
        { ten: 'Massage body đá nóng', so_luong: 2, gia: 350000, giam: 50000, lieu_trinh_id: 501,
          ky_thuat_vien: ['0900000001', '0999999999', '0911000002'] },
        { ten: 'Gội đầu dưỡng sinh', so_luong: 1, gia: 120000, giam: 0, ky_thuat_vien: [] },
      ],
      thanh_toan: [{ hinh_thuc_id: 1, so_tien: 400000 }, { hinh_thuc_id: 2, so_tien: 250000 }],
      giam_them: 70000, tong: 650000, ghi_chu: 'Khách quen',
      ...payload,
    },
    ...fields,
  };
}

function serverOrder(fields = {}) {
  return {
    id: 42, ma: 'HD0042', chi_nhanh_id: 1, trang_thai: 'da-xuat', tao_luc: '2026-12-13T02:00:00Z',
    xuat_luc: '2026-12-13T02:30:00Z', ten_khach: 'Trần Văn Bình', so_dien_thoai: '0987654321',
    dong: [{ ten: 'Massage đôi', so_luong: 1, gia: 900000, giam: 0, lieu_trinh: null }],
    thanh_toan: [{ ten: 'Tiền mặt', so_tien: 900000 }], giam: 0, tong: 900000,
    ...fields,
  };
}

function store({ template, orders = [localOrder()], don = [serverOrder()], data = {} } = {}) {
  return snapshot(spaData({ don, ...(template === undefined ? {} : { hoa_don: template }), ...data }), {}, orders);
}

// What a text made of parts reads as on paper.
const printed = (value) => typeof value === 'string' ? value : value.map((part) => typeof part === 'string' ? part : part.whole).join('');
const info = (model) => Object.fromEntries(model.info.map(([label, value]) => [label, printed(value)]));
const marks = (model) => model.marks.map(printed);

test('a local order before and after the server gave it an order code', () => {
  const before = page.receiptModel(store(), 'may', UID);
  assert.deepEqual(marks(before), ['Tạo khi mất mạng · mã tạm 3FA9-0007']);
  // The codes staff read back are printed whole, never broken at their hyphen.
  assert.deepEqual(before.marks[0][1], { whole: '3FA9-0007' });
  assert.deepEqual(before.info.map(([label]) => label),
                   ['Thời gian', 'Chi nhánh', 'Khách hàng', 'Điện thoại', 'Thu ngân']);

  const answered = (result) => page.receiptModel(store({ orders: [localOrder({}, { state: 'da-gui', result })] }), 'may', UID);
  const after = answered({ ma_don: 'HD0100', trang_thai: 'da-xuat' });
  assert.deepEqual(after.marks, []);
  assert.equal(info(after)['Mã đơn'], 'HD0100 (mã tạm 3FA9-0007)');
  assert.deepEqual(after.info[0][1].filter((part) => typeof part !== 'string'), [{ whole: 'HD0100' }, { whole: '3FA9-0007' }]);
  assert.equal(after.info[0][0], 'Mã đơn');

  // An answer without a code leaves the order a temporary one.
  for (const result of [{}, { ma_don: '' }, { ma_don: null }, 'đã nhận']) {
    const model = answered(result);
    assert.deepEqual(marks(model), ['Tạo khi mất mạng · mã tạm 3FA9-0007'], JSON.stringify(result));
    assert.equal(info(model)['Mã đơn'], undefined);
  }
});

test('the information table of a local order', () => {
  const model = page.receiptModel(store(), 'may', UID);
  assert.deepEqual(info(model), {
    'Thời gian': '10:05 14/12/2026', 'Chi nhánh': 'Chi nhánh Quận 3', 'Khách hàng': 'Nguyễn Thị Lân',
    'Điện thoại': '0912345678', 'Thu ngân': 'Thu Ngân',
  });
  const walkIn = page.receiptModel(store({ orders: [localOrder({ khach: null, ten_nguoi_tao: null })] }), 'may', UID);
  assert.deepEqual(info(walkIn), { 'Thời gian': '10:05 14/12/2026', 'Chi nhánh': 'Chi nhánh Quận 3', 'Khách hàng': 'Khách vãng lai' });
  const nameless = page.receiptModel(store({ orders: [localOrder({ khach: { so_dien_thoai: '0911222333' } })] }), 'may', UID);
  assert.equal(info(nameless)['Khách hàng'], 'Khách vãng lai');
  assert.equal(info(nameless)['Điện thoại'], '0911222333');
});

test('server orders: marks by state, its own code, time and customer, no cashier', () => {
  const cases = [
    ['da-huy', ['ĐÃ HUỶ']], ['nhap', ['ĐƠN NHÁP · CHƯA THANH TOÁN']], ['da-xuat', []], [undefined, []],
  ];
  for (const [state, wanted] of cases) {
    const model = page.receiptModel(store({ don: [serverOrder({ trang_thai: state })] }), 'don', '42');
    assert.deepEqual(marks(model), wanted, String(state));
  }
  const model = page.receiptModel(store(), 'don', '42');
  assert.deepEqual(info(model), {
    'Mã đơn': 'HD0042', 'Thời gian': '09:30 13/12/2026', 'Chi nhánh': 'Chi nhánh Quận 1',
    'Khách hàng': 'Trần Văn Bình', 'Điện thoại': '0987654321',
  });
  const draft = page.receiptModel(store({ don: [serverOrder({ xuat_luc: null })] }), 'don', '42');
  assert.equal(info(draft)['Thời gian'], '09:00 13/12/2026');
});

test('orders that cannot be found, or no data package, give no receipt', () => {
  const cases = [
    [store(), 'may', 'khong-co'], [store(), 'may', UID.toUpperCase()], [store(), 'don', '43'],
    [store(), 'don', UID], [store(), 'may', '42'], [store(), 'xyz', UID],
    [snapshot(null, {}, [localOrder()]), 'may', UID], [{}, 'don', '42'], [null, 'don', '42'],
  ];
  for (const [snap, kind, id] of cases) assert.equal(page.receiptModel(snap, kind, id), null, `${kind} ${id}`);
  // Server ids are compared as texts.
  const textId = store({ don: [serverOrder({ id: 'a-7' })] });
  assert.equal(info(page.receiptModel(textId, 'don', 'a-7'))['Mã đơn'], 'HD0042');
});

test('phone masking when the template hides customers\' phones', () => {
  const cases = [
    ['0912345678', true, '091 *** *678'], ['1234567', true, '123 *** *567'], ['123456', true, '123456'],
    ['0912345678', false, '0912345678'], ['0912345678', undefined, '0912345678'],
    ['+84 912 345 678', true, '+84 *** *678'], ['', true, ''], [null, true, ''],
  ];
  for (const [phone, hide, shown] of cases) assert.equal(page.maskPhone(phone, hide), shown, `${phone} ${hide}`);
  const hidden = (flag) => info(page.receiptModel(store({ template: { an_so_dien_thoai_khach: flag } }), 'may', UID))['Điện thoại'];
  assert.equal(hidden(true), '091 *** *678');
  assert.equal(hidden('true'), '0912345678');
  assert.equal(hidden(false), '0912345678');
});

test('paper width: 58 gives 58 mm, everything else 80 mm', () => {
  const cases = [[58, 58], ['58', 58], [57, 80], [80, 80], [undefined, 80], [null, 80], ['58mm', 80], [0, 80]];
  for (const [width, paper] of cases) {
    const template = width === undefined ? {} : { kho_giay: width };
    assert.equal(page.receiptModel(store({ template }), 'may', UID).paper, paper, String(width));
  }
  assert.equal(page.receiptModel(store(), 'may', UID).paper, 80);
});

test('lines: detail, amount, course and technicians as the template says', () => {
  const lines = (template) => page.receiptModel(store({ template }), 'may', UID).lines;
  const shown = lines({});
  assert.deepEqual(shown, [
    { name: 'Massage body đá nóng', course: true, quantity: '2', price: '350.000 ₫', discount: '50.000 ₫',
      amount: '600.000 ₫', technicians: 'Kỹ thuật viên: Ánh, Nga' },
    { name: 'Gội đầu dưỡng sinh', course: false, quantity: '1', price: '120.000 ₫', discount: '',
      amount: '120.000 ₫', technicians: '' },
  ]);
  for (const flag of [undefined, true, 0, 'false']) {
    const template = flag === undefined ? {} : { hien_ky_thuat_vien: flag };
    assert.equal(lines(template)[0].technicians, 'Kỹ thuật viên: Ánh, Nga', String(flag));
  }
  assert.equal(lines({ hien_ky_thuat_vien: false })[0].technicians, '');

  // A server order's lines: course by its own key, never technicians.
  const server = page.receiptModel(store({ don: [serverOrder({
    dong: [{ ten: 'Liệu trình', so_luong: 1, gia: 0, lieu_trinh: { id: 9 }, ky_thuat_vien: ['0900000001'] }],
  })] }), 'don', '42').lines;
  assert.deepEqual(server, [{ name: 'Liệu trình', course: true, quantity: '1', price: '0 ₫', discount: '',
                              amount: '0 ₫', technicians: '' }]);
});

test('totals: subtotal recomputed from the lines, total as stored, payments by method', () => {
  const model = page.receiptModel(store(), 'may', UID);
  assert.equal(model.subtotal, '720.000 ₫');
  assert.equal(model.discount, '−70.000 ₫');
  assert.equal(model.total, '650.000 ₫');
  assert.deepEqual(model.payments, [['Chuyển khoản', '400.000 ₫'], ['Tiền mặt', '250.000 ₫']]);
  assert.equal(model.note, 'Ghi chú: Khách quen');

  const odd = page.receiptModel(store({ orders: [localOrder({
    dong: [
      { ten: 'Giảm quá giá', so_luong: 3, gia: 50000, giam: 80000 },
      { ten: 'Số lượng chữ', so_luong: '2', gia: '15000', giam: null },
      { ten: 'Hỏng', so_luong: 'x', gia: 10000 },
    ],
    thanh_toan: [{ hinh_thuc_id: 99, so_tien: 'nhiều' }], giam_them: 0, tong: 999, ghi_chu: '',
  })] }), 'may', UID);
  // What cannot be read says so, on its line and in the sum it would go into, never as 0.
  assert.deepEqual(odd.lines.map((line) => line.amount), ['0 ₫', '30.000 ₫', 'không đọc được']);
  assert.equal(odd.lines[2].quantity, 'không đọc được');
  assert.equal(odd.subtotal, 'không đọc được');
  assert.equal(odd.discount, '');
  assert.equal(odd.total, '999 ₫');
  assert.equal(odd.mismatch, '');
  assert.deepEqual(odd.payments, [['Khác', 'không đọc được']]);
  assert.equal(odd.note, '');

  const server = page.receiptModel(store({ don: [serverOrder({ giam: 100000, tong: 800000 })] }), 'don', '42');
  assert.deepEqual([server.subtotal, server.discount, server.total, server.mismatch],
                   ['900.000 ₫', '−100.000 ₫', '800.000 ₫', '']);
});

test('a server order as a Vietnamese shop writes it: amounts and counts read, the lines add up or it says where not', () => {
  const order = (fields) => page.receiptModel(store({ don: [serverOrder(fields)] }), 'don', '42');
  const written = order({
    dong: [{ ten: 'Massage đá nóng', so_luong: '1,5', gia: '100.000', giam: '0' },
           { ten: 'Gội đầu', so_luong: 2, gia: '75.000đ', giam: '5.000 ₫' }],
    giam: '20.000', tong: '270.000', thanh_toan: [{ ten: 'Tiền mặt', so_tien: '270.000 đ' }],
  });
  assert.deepEqual(written.lines.map((line) => [line.quantity, line.price, line.discount, line.amount]), [
    ['1,5', '100.000 ₫', '', '150.000 ₫'], ['2', '75.000 ₫', '5.000 ₫', '140.000 ₫']]);
  assert.deepEqual([written.subtotal, written.discount, written.total, written.mismatch],
                   ['290.000 ₫', '−20.000 ₫', '270.000 ₫', '']);
  assert.deepEqual(written.payments, [['Tiền mặt', '270.000 ₫']]);

  // The server's own figures are printed as it gave them, and the receipt says where they part.
  const over = order({ dong: [{ ten: 'Massage', so_luong: 1, gia: 300000 }], giam: 500000, tong: 0 });
  assert.deepEqual([over.subtotal, over.discount, over.total], ['300.000 ₫', '−500.000 ₫', '0 ₫']);
  assert.equal(over.mismatch, 'Tạm tính trừ giảm giá là -200.000 ₫, không khớp tổng cộng.');

  const unreadable = order({ tong: '1,500,000' });
  assert.equal(unreadable.total, 'không đọc được');
  assert.equal(unreadable.mismatch, '');
});

test('the transfer line needs a transfer payment and an account number', () => {
  const bank = { so_tai_khoan: '0123456789', ngan_hang: 'Vietcombank', chu_tai_khoan: 'NGUYEN VAN A' };
  const methods = [{ id: 1, ten: 'Chuyển khoản ngân hàng' }, { id: 2, ten: 'Tiền mặt', tien_mat: true }];
  const transfer = (template, methodId) => page.receiptModel(store({
    template, data: { hinh_thuc_thanh_toan: methods },
    orders: [localOrder({ thanh_toan: [{ hinh_thuc_id: methodId, so_tien: 650000 }] })],
  }), 'may', UID).transfer;
  const cases = [
    [bank, 1, 'Chuyển khoản: Vietcombank · 0123456789 · NGUYEN VAN A'],
    [{ ...bank, chu_tai_khoan: '' }, 1, 'Chuyển khoản: Vietcombank · 0123456789'],
    [{ ...bank, so_tai_khoan: '' }, 1, ''],
    [{ ngan_hang: 'Vietcombank' }, 1, ''],
    [bank, 2, ''],
  ];
  for (const [template, methodId, line] of cases) assert.equal(transfer(template, methodId), line, JSON.stringify(template));
  const server = page.receiptModel(store({ template: bank, don: [serverOrder({ thanh_toan: [{ ten: 'CHUYỂN KHOẢN', so_tien: 1 }] })] }), 'don', '42');
  assert.equal(server.transfer, 'Chuyển khoản: Vietcombank · 0123456789 · NGUYEN VAN A');
});

test('the head and foot of the receipt from the template, falling back to the branch', () => {
  const bare = page.receiptModel(store(), 'may', UID);
  assert.deepEqual([bare.shop, bare.address, bare.phone, bare.logo, bare.closing, bare.policy, bare.lastLine],
                   ['Orvane', '3 Võ Văn Tần', '0283333333', '', '', '', '']);
  const full = page.receiptModel(store({ template: {
    ten_cua_hang: 'Sen Spa', dia_chi: '9 Hai Bà Trưng', dien_thoai: '1900 1234', logo: 'https://spa.example/logo.png',
    logo_den_trang: true, loi_cuoi: 'Cảm ơn quý khách', chinh_sach: 'Không hoàn tiền', dong_cuoi_goi_mien_phi: 'Gọi 1800',
  } }), 'may', UID);
  assert.deepEqual([full.shop, full.address, full.phone, full.logo, full.logoGrey, full.closing, full.policy, full.lastLine],
                   ['Sen Spa', '9 Hai Bà Trưng', '1900 1234', 'https://spa.example/logo.png', true,
                    'Cảm ơn quý khách', 'Không hoàn tiền', 'Gọi 1800']);
  // One branch: no branch row; an unknown branch: no row and no branch address.
  const single = page.receiptModel(store({ data: { chi_nhanh: [{ id: 2, ten: 'Duy nhất', dia_chi: 'A' }] } }), 'may', UID);
  assert.equal(info(single)['Chi nhánh'], undefined);
  assert.equal(single.address, 'A');
  const unknown = page.receiptModel(store({ orders: [localOrder({ chi_nhanh_id: 7 })] }), 'may', UID);
  assert.equal(info(unknown)['Chi nhánh'], undefined);
  assert.equal(unknown.address, '');
  const textBranch = page.receiptModel(store({ orders: [localOrder({ chi_nhanh_id: '1' })] }), 'may', UID);
  assert.equal(info(textBranch)['Chi nhánh'], 'Chi nhánh Quận 1');
});

// ---- The receipt window ------------------------------------------------------------------------

async function openReceipt(snap, query = '?in=may&ma=' + UID, readData = snap) {
  const p = openPage({ query, answers: { readData } });
  const printed = [];
  p.window.print = () => printed.push(true);
  await p.settle();
  return { ...p, printed, receipt: () => p.document.querySelector('.hoa-don') };
}

test('the receipt window: title, paper rule, blocks in order, data inserted as text', async () => {
  const template = { kho_giay: 58, ten_cua_hang: '<b>Sen</b>', loi_cuoi: 'Cảm ơn\nHẹn gặp lại', so_tai_khoan: '1',
                     ngan_hang: 'ACB' };
  const p = await openReceipt(store({ template, orders: [localOrder({ ghi_chu: '<img src=x onerror=alert(1)>' })] }));
  assert.equal(p.document.title, 'In hoá đơn');
  assert.ok(p.document.body.classList.contains('trang-in'));
  assert.equal(p.shown('man-chinh'), false);
  const receipt = p.receipt();
  assert.ok(receipt.classList.contains('kho-58'));
  assert.equal(receipt.querySelector('.hd-ten-cua-hang').textContent, '<b>Sen</b>');
  assert.equal(receipt.querySelectorAll('img, b b').length, 0);
  const rules = [...p.document.querySelectorAll('style')].map((s) => s.textContent).join('\n');
  assert.match(rules, /@page \{ size: 58mm auto; margin: 0; \}/);
  const text = receipt.textContent;
  const order = ['<b>Sen</b>', '3 Võ Văn Tần', 'Điện thoại: 0283333333', 'HOÁ ĐƠN', 'Tạo khi mất mạng · mã tạm 3FA9-0007',
    'Thời gian', 'Massage body đá nóng', '(buổi liệu trình)', '2 × 350.000 ₫ − 50.000 ₫', '600.000 ₫',
    'Kỹ thuật viên: Ánh, Nga', 'Tạm tính', 'Giảm giá', '−70.000 ₫', 'Tổng cộng', '650.000 ₫', 'Chuyển khoản',
    'Ghi chú: <img src=x onerror=alert(1)>', 'Chuyển khoản: ACB · 1', 'Cảm ơn\nHẹn gặp lại'];
  let at = -1;
  for (const piece of order) {
    const found = text.indexOf(piece, at + 1);
    assert.ok(found > at, `"${piece}" after position ${at}`);
    at = found;
  }
  assert.equal(receipt.querySelectorAll('.hd-dau').length, 1);
  assert.equal(receipt.querySelector('.hd-tong-cong').textContent, 'Tổng cộng650.000 ₫');
});

test('the receipt window prints 250 ms after drawing when there is no image', async () => {
  const p = await openReceipt(store({ template: { kho_giay: 80 } }));
  assert.ok(p.receipt().classList.contains('kho-80'));
  await p.tick(249);
  assert.equal(p.printed.length, 0);
  await p.tick(1);
  assert.equal(p.printed.length, 1);
  await p.tick(10000);
  assert.equal(p.printed.length, 1);
});

test('images: the print follows their load or failure, and a hanging one holds it at most 3 s', async () => {
  const template = { logo: 'http://127.0.0.1:9/logo.png', logo_den_trang: true };
  const cases = [
    ['load', 100, 350], ['error', 2000, 2250], [null, 0, 3250],
  ];
  for (const [event, after, printsAt] of cases) {
    const p = await openReceipt(store({ template }));
    const logo = p.receipt().querySelector('img.hd-logo');
    assert.ok(logo.classList.contains('den-trang'));
    if (event) {
      await p.tick(after);
      logo.dispatchEvent(new p.window.Event(event));
      await p.settle();
    }
    await p.tick(printsAt - after - 1);
    assert.equal(p.printed.length, 0, `${event}: not before ${printsAt} ms`);
    await p.tick(1);
    assert.equal(p.printed.length, 1, `${event}: at ${printsAt} ms`);
    await p.tick(5000);
    assert.equal(p.printed.length, 1, `${event}: once`);
  }
});

test('nothing to print: the message or the failure text, and no print', async () => {
  const cases = [
    [store(), '?in=may&ma=khong-co', 'Không tìm thấy đơn để in.'],
    [store(), '?in=don&ma=', 'Không tìm thấy đơn để in.'],
    [snapshot(null, {}, [localOrder()]), '?in=may&ma=' + UID, 'Không tìm thấy đơn để in.'],
    [store(), '?in=may&ma=' + UID, 'Không mở được kho dữ liệu trên máy.', fails('Không mở được kho dữ liệu trên máy.')],
  ];
  for (const [snap, query, message, answer] of cases) {
    const p = await openReceipt(snap, query, answer === undefined ? snap : answer);
    assert.equal(p.document.querySelector('.vung-in').textContent, message, query);
    assert.equal(p.receipt(), null);
    await p.tick(10000);
    assert.equal(p.printed.length, 0);
  }
});
