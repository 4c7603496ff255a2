// What the offline page says and where the keyboard goes: check messages that go with their
// cause, the page's own message dialog, and the dialog after a save.
process.env.TZ = 'Asia/Ho_Chi_Minh';

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openWith, snapshot, spaData } from './offline_page_fixture.mjs';

function tileNamed(p, name) {
  return [...p.el('luoi-mat-hang').querySelectorAll('.o-mat-hang')]
    .find((t) => t.querySelector('.ten').textContent === name);
}

function chooseFirstTechnician(p) {
  const select = p.el('dong-don').querySelector('.ky-thuat-vien select');
  select.value = select.options[1].value;
  select.dispatchEvent(new p.window.Event('change', { bubbles: true }));
}

function key(p, name, shiftKey = false) {
  p.document.activeElement.dispatchEvent(new p.window.KeyboardEvent('keydown', { key: name, shiftKey, bubbles: true }));
}

const savedAs = (order) => ({ uid: 'c0ffee00-0000-4000-8000-000000000001', state: 'cho-gui', created_at: 1,
                              sent_at: null, result: null, error: null, payload: { ...order, ma_tam: '3FA9-0007' } });

test('a check\'s message goes as soon as its cause is gone, and no new one comes before a save', async () => {
  const p = await openWith(snapshot(spaData()));
  p.el('nut-luu').click();
  assert.equal(p.text('loi-don'), 'Đơn chưa có dịch vụ nào.');
  tileNamed(p, 'Gội đầu dưỡng sinh').click();
  assert.equal(p.shown('loi-don'), false, 'the line is there: its message went');

  p.el('nut-luu').click();
  assert.equal(p.text('loi-don'), 'Chọn kỹ thuật viên cho "Gội đầu dưỡng sinh".\n' +
    'Chưa nhập thanh toán. Khách chưa trả thì chọn hình thức "Chưa thu" (nếu spa có).');
  chooseFirstTechnician(p);
  assert.equal(p.text('loi-don'), 'Chưa nhập thanh toán. Khách chưa trả thì chọn hình thức "Chưa thu" (nếu spa có).');
  p.el('nut-them-thanh-toan').click();
  assert.equal(p.shown('loi-don'), false, 'a payment was added: its message went');

  // A new cause shows nothing until the next save.
  const amount = p.el('thanh-toan').querySelector('input');
  amount.value = '1';
  amount.dispatchEvent(new p.window.Event('change', { bubbles: true }));
  assert.equal(p.shown('loi-don'), false);
  p.el('nut-luu').click();
  assert.equal(p.text('loi-don'), 'Thanh toán còn thiếu 119.999 ₫.');
  p.el('nut-thu-du').click();
  assert.equal(p.shown('loi-don'), false);
});

test('messages come in the page\'s own dialog, which holds the focus until it is closed', async () => {
  const p = await openWith(snapshot(spaData()), { checkConnection: false });
  const button = p.el('nut-thu-ket-noi');
  button.focus();
  button.click();
  await p.settle();
  assert.deepEqual(p.alerts, ['Vẫn chưa kết nối được máy chủ. Kiểm tra dây mạng, wifi hoặc modem rồi thử lại.']);
  assert.deepEqual(p.engineAlerts, []);
  assert.equal(p.shown('hop-thong-bao'), true);
  assert.equal(p.document.activeElement, p.el('nut-dong-thong-bao'));
  key(p, 'Tab');
  key(p, 'Tab', true);
  assert.equal(p.document.activeElement, p.el('nut-dong-thong-bao'));
  key(p, 'Escape');
  assert.equal(p.shown('hop-thong-bao'), false);
  assert.equal(p.document.activeElement, button, 'the focus goes back where it was');
});

test('after a save the dialog keeps the keyboard, and the saved form is not saved again', async () => {
  const p = await openWith(snapshot(spaData()), { createOrder: savedAs, print: null });
  tileNamed(p, 'Gội đầu dưỡng sinh').click();
  chooseFirstTechnician(p);
  p.el('nut-thu-du').click();
  p.el('nut-luu-in').click();
  await p.settle();
  assert.equal(p.count('createOrder'), 1);
  assert.equal(p.shown('hop-thanh-cong'), true);
  const inDialog = [p.el('nut-in-lai'), p.el('nut-don-moi')];
  assert.equal(p.document.activeElement, p.el('nut-don-moi'));
  for (const shift of [true, true, false, false, true]) {
    key(p, 'Tab', shift);
    assert.ok(inDialog.includes(p.document.activeElement), 'the focus left the dialog');
  }
  // However the save buttons are reached, the same sale is not saved a second time.
  p.el('nut-luu-in').click();
  p.el('nut-luu').click();
  await p.settle();
  assert.equal(p.count('createOrder'), 1);
  assert.equal(p.count('print'), 1);

  p.el('nut-don-moi').click();
  assert.equal(p.shown('hop-thanh-cong'), false);
  tileNamed(p, 'Gội đầu dưỡng sinh').click();
  chooseFirstTechnician(p);
  p.el('nut-thu-du').click();
  p.el('nut-luu').click();
  await p.settle();
  assert.equal(p.count('createOrder'), 2, 'a new form saves again');
});
