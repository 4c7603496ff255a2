// The setup and settings page (giao-dien/index.html) in jsdom, with a scripted OrvaneDesktop
// put in place before the page's own script runs, as the program's bridge script is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fails, scriptedMethods } from './scripted_desktop.mjs';
import { openLocalPage } from './local_pages.mjs';

const DEFAULT = 'Máy in mặc định của Windows';
const LINUX_DEFAULT = 'Máy in mặc định của máy';
const NOT_FOUND = ' (không tìm thấy trên máy)';
const VIEWS = ['thiet-lap', 'cai-dat', 'in-thu'];

async function openPage(fragment, answers = {}, { desktop = true } = {}) {
  const calls = [];
  const pending = [];
  let loadedAt = null;
  const prints = [];
  const { dom, ready } = openLocalPage('index.html', {
    url: 'orvane://localhost/index.html' + fragment,
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    beforeParse(window) {
      window.addEventListener('load', () => { loadedAt = window.performance.now(); });
      window.print = () => { prints.push(window.performance.now()); };
      if (!desktop) return;
      const method = scriptedMethods(answers, calls, pending);
      const names = ['connect', 'settings', 'printers', 'saveSettings', 'testPrint', 'information',
                     'openSettings'];
      window.OrvaneDesktop = Object.freeze(Object.fromEntries(names.map((n) => [n, method(n)])));
    },
  });
  const { document } = dom.window;
  const el = (id) => document.getElementById(id);
  await ready;
  const settle = () => new Promise((done) => setTimeout(done, 10));
  return {
    dom, window: dom.window, document, el, calls, pending, prints, settle,
    loadedAt: () => loadedAt,
    names: () => calls.map((c) => c.name),
    options: () => [...el('may-in').options].map((o) => [o.text, o.value]),
  };
}

function report({ server = 'https://spa-hoa-sen.vn', printer = null, direct = true,
                  device = 'QUAY-LE-TAN' } = {}) {
  return {
    settings: { server_address: server, receipt_printer: printer, print_directly: direct },
    version: '1.1.0',
    device_name: device,
  };
}

async function settingsView(settings, printers, extra = {}) {
  const p = await openPage('#cai-dat', { settings, printers, ...extra });
  await p.settle();
  return p;
}

function visible(p) {
  return VIEWS.filter((id) => !p.el(id).hidden);
}

test('the fragment chooses the one visible view', async () => {
  const cases = [
    ['', 'thiet-lap'], ['#', 'thiet-lap'], ['#thiet-lap', 'thiet-lap'], ['#cai-dat', 'cai-dat'],
    ['#in-thu', 'in-thu'], ['#khac', 'thiet-lap'], ['#CAI-DAT', 'thiet-lap'], ['#cai-dat/', 'thiet-lap'],
  ];
  for (const [fragment, view] of cases) {
    const p = await openPage(fragment, { settings: report(), printers: { printers: [], default_printer: null } });
    await p.settle();
    assert.deepEqual(visible(p), [view], fragment);
    // Only the settings view asks the program for anything on load.
    assert.deepEqual(p.names().sort(), view === 'cai-dat' ? ['printers', 'settings'] : [], fragment);
    p.window.close();
  }
});

test('the first-run view takes the keyboard focus into the address field', async () => {
  const p = await openPage('');
  assert.equal(p.document.activeElement, p.el('dia-chi'));
  assert.equal(p.el('loi-thiet-lap').textContent, '');
  assert.equal(p.el('nut-ket-noi').textContent, 'Kết nối');
  assert.equal(p.el('dia-chi').required, true);
});

test('printer list: default entry, installed printers in the order received, a stored one that is gone', async () => {
  const cases = [
    { name: 'no printers, no default', list: { printers: [], default_printer: null }, stored: null,
      options: [[DEFAULT, '']], selected: '' },
    { name: 'no printers, a default', list: { printers: [], default_printer: 'HP LaserJet' }, stored: null,
      options: [[DEFAULT + ' (HP LaserJet)', '']], selected: '' },
    { name: 'order kept, stored one selected',
      list: { printers: ['Zeta', 'alpha', 'Beta'], default_printer: 'Beta' }, stored: 'alpha',
      options: [[DEFAULT + ' (Beta)', ''], ['Zeta', 'Zeta'], ['alpha', 'alpha'], ['Beta', 'Beta']],
      selected: 'alpha' },
    { name: 'stored printer removed', list: { printers: ['EPSON'], default_printer: null }, stored: 'XP-80C',
      options: [[DEFAULT, ''], ['EPSON', 'EPSON'], ['XP-80C' + NOT_FOUND, 'XP-80C']], selected: 'XP-80C' },
    { name: 'stored printer removed, nothing installed', list: { printers: [], default_printer: null },
      stored: 'XP-80C', options: [[DEFAULT, ''], ['XP-80C' + NOT_FOUND, 'XP-80C']], selected: 'XP-80C' },
    { name: 'stored empty text means the default', list: { printers: ['EPSON'], default_printer: null },
      stored: '', options: [[DEFAULT, ''], ['EPSON', 'EPSON']], selected: '' },
    { name: 'names differing in case are different printers', list: { printers: ['epson'], default_printer: null },
      stored: 'EPSON', options: [[DEFAULT, ''], ['epson', 'epson'], ['EPSON' + NOT_FOUND, 'EPSON']],
      selected: 'EPSON' },
    { name: 'the system names its default choice',
      list: { printers: ['EPSON'], default_printer: 'EPSON', default_printer_choice: LINUX_DEFAULT },
      stored: null, options: [[LINUX_DEFAULT + ' (EPSON)', ''], ['EPSON', 'EPSON']], selected: '' },
    { name: 'an empty choice name keeps the page\'s own',
      list: { printers: [], default_printer: null, default_printer_choice: '' }, stored: null,
      options: [[DEFAULT, '']], selected: '' },
    { name: 'a choice name that is not text keeps the page\'s own',
      list: { printers: [], default_printer: null, default_printer_choice: { a: 1 } }, stored: null,
      options: [[DEFAULT, '']], selected: '' },
  ];
  for (const c of cases) {
    const p = await settingsView(report({ printer: c.stored }), c.list);
    assert.deepEqual(p.options(), c.options, c.name);
    assert.equal(p.el('may-in').value, c.selected, c.name);
    assert.equal(p.el('may-in').selectedOptions.length, 1, c.name);
    p.window.close();
  }
});

test('the settings view fills the check box, the address and the footer from the settings answer', async () => {
  let p = await settingsView(report({ direct: false, server: 'https://spa-hoa-sen.vn', device: 'QUAY-1' }),
                             { printers: [], default_printer: null });
  assert.equal(p.el('in-thang').checked, false);
  assert.equal(p.el('dia-chi-moi').value, 'https://spa-hoa-sen.vn');
  assert.equal(p.el('dia-chi-moi').placeholder, '');
  assert.equal(p.el('thong-tin-may').textContent, 'Ứng dụng Orvane bản 1.1.0 · Tên máy: QUAY-1');
  assert.equal(p.el('bao-may-in').textContent, '');

  p = await settingsView(report({ direct: true, server: null }), { printers: [], default_printer: null });
  assert.equal(p.el('in-thang').checked, true);
  assert.equal(p.el('dia-chi-moi').value, '');
});

test('both loads start together, and a failed one leaves the view blank without a message', async () => {
  const p = await openPage('#cai-dat');
  await p.settle();
  assert.deepEqual(p.names().sort(), ['printers', 'settings']);
  p.pending.find((c) => c.name === 'settings').resolve(report());
  await p.settle();
  assert.deepEqual(p.options(), [], 'nothing is filled before both answers');

  for (const failing of ['settings', 'printers']) {
    const answers = { settings: report({ printer: 'EPSON', direct: true }),
                      printers: { printers: ['EPSON'], default_printer: 'EPSON' } };
    answers[failing] = fails('Lỗi khi đọc');
    const q = await settingsView(answers.settings, answers.printers, { [failing]: answers[failing] });
    assert.deepEqual(q.options(), [], failing);
    assert.equal(q.el('in-thang').checked, false, failing);
    assert.equal(q.el('dia-chi-moi').value, '', failing);
    assert.equal(q.el('thong-tin-may').textContent, '', failing);
    for (const line of ['bao-may-in', 'loi-dia-chi']) assert.equal(q.el(line).textContent, '', failing);
  }
});

test('"Lưu" sends the shown choices, the default printer as null, and shows the outcome', async () => {
  const saved = [];
  const results = [null, fails('Không lưu được cài đặt: Permission denied'), fails(new Error('Ứng dụng chưa sẵn sàng'))];
  const p = await settingsView(report({ printer: 'XP-80C', direct: true }),
                               { printers: ['EPSON'], default_printer: 'EPSON' },
                               { saveSettings: (s) => { saved.push(JSON.parse(JSON.stringify(s))); return results[saved.length - 1]; } });
  const button = p.el('nut-luu-may-in');

  button.click();
  await p.settle();
  assert.deepEqual(saved[0], { receipt_printer: 'XP-80C', print_directly: true });
  assert.equal(p.el('bao-may-in').textContent, 'Đã lưu.');

  p.el('may-in').value = '';
  p.el('in-thang').click();
  button.click();
  await p.settle();
  assert.deepEqual(saved[1], { receipt_printer: null, print_directly: false });
  assert.deepEqual(Object.keys(saved[1]), ['receipt_printer', 'print_directly']);
  assert.equal(p.el('bao-may-in').textContent, 'Không lưu được cài đặt: Permission denied');

  p.el('may-in').value = 'EPSON';
  button.click();
  await p.settle();
  assert.deepEqual(saved[2], { receipt_printer: 'EPSON', print_directly: false });
  assert.equal(p.el('bao-may-in').textContent, 'Ứng dụng chưa sẵn sàng');
  assert.equal(p.names().filter((n) => n === 'testPrint').length, 0);
});

test('"Lưu" and "In thử" stay enabled and each click makes its own call', async () => {
  const p = await settingsView(report(), { printers: [], default_printer: null });
  p.el('nut-luu-may-in').click();
  p.el('nut-luu-may-in').click();
  p.el('nut-in-thu').click();
  assert.equal(p.el('nut-luu-may-in').disabled, false);
  assert.equal(p.el('nut-in-thu').disabled, false);
  assert.deepEqual(p.names().slice(2), ['saveSettings', 'saveSettings', 'saveSettings']);
});

test('"In thử" saves first, prints only after a successful save, and reports either failure', async () => {
  const cases = [
    { save: null, print: null, calls: ['saveSettings', 'testPrint'], notice: 'Đã gửi phiếu in thử.' },
    { save: fails('Không lưu được cài đặt: Read-only file system'), print: null, calls: ['saveSettings'],
      notice: 'Không lưu được cài đặt: Read-only file system' },
    { save: null, print: fails('Không tạo được cửa sổ in.'), calls: ['saveSettings', 'testPrint'],
      notice: 'Không tạo được cửa sổ in.' },
  ];
  for (const c of cases) {
    const p = await settingsView(report({ printer: null, direct: false }),
                                 { printers: ['EPSON', 'XP-80C'], default_printer: null },
                                 { saveSettings: c.save, testPrint: c.print });
    p.el('may-in').value = 'XP-80C';
    p.el('nut-in-thu').click();
    await p.settle();
    assert.deepEqual(p.names().slice(2), c.calls, c.notice);
    assert.deepEqual(p.calls[2].args, [{ receipt_printer: 'XP-80C', print_directly: false }]);
    assert.equal(p.el('bao-may-in').textContent, c.notice);
  }

  // The test print waits for the save's answer.
  const p = await settingsView(report(), { printers: [], default_printer: null }, { testPrint: null });
  p.el('nut-in-thu').click();
  await p.settle();
  assert.deepEqual(p.names().slice(2), ['saveSettings']);
  p.pending.find((c) => c.name === 'saveSettings').resolve(null);
  await p.settle();
  assert.deepEqual(p.names().slice(2), ['saveSettings', 'testPrint']);
});

test('first run: the address goes out as typed, the button waits, a failure restores it', async () => {
  const p = await openPage('#thiet-lap');
  const button = p.el('nut-ket-noi');
  const form = p.el('bieu-mau-thiet-lap');
  p.el('loi-thiet-lap').textContent = 'lỗi cũ';
  p.el('dia-chi').value = '  Spa-Hoa-Sen.vn/ ';
  form.requestSubmit();
  assert.equal(button.disabled, true);
  assert.equal(button.textContent, 'Đang kết nối...');
  assert.equal(p.el('loi-thiet-lap').textContent, '');
  assert.deepEqual(p.calls, [{ name: 'connect', args: ['  Spa-Hoa-Sen.vn/ '] }]);

  // A second press while the first call runs makes no second call.
  form.requestSubmit();
  button.click();
  assert.equal(p.calls.length, 1);

  const message = 'Máy chủ trả mã 404. Kiểm tra lại địa chỉ, hoặc phần mềm của spa chưa cập nhật bản có ứng dụng máy tính.';
  p.pending[0].reject(message);
  await p.settle();
  assert.equal(p.el('loi-thiet-lap').textContent, message);
  assert.equal(button.disabled, false);
  assert.equal(button.textContent, 'Kết nối');
  assert.equal(p.window.location.href, 'orvane://localhost/index.html#thiet-lap');

  // Enter in the field submits again; success leaves the page to the program.
  p.el('dia-chi').value = 'spa-hoa-sen.vn';
  button.click();
  assert.equal(p.calls.length, 2);
  p.pending[1].resolve('https://spa-hoa-sen.vn');
  await p.settle();
  assert.equal(p.el('loi-thiet-lap').textContent, '');
  assert.equal(button.textContent, 'Đang kết nối...');
});

test('first run: an empty field is stopped by the browser, a field of spaces is sent', async () => {
  const p = await openPage('', { connect: fails('Chưa nhập địa chỉ phần mềm.') });
  p.el('bieu-mau-thiet-lap').requestSubmit();
  assert.equal(p.calls.length, 0);
  assert.equal(p.el('nut-ket-noi').disabled, false);
  p.el('dia-chi').value = '   ';
  p.el('bieu-mau-thiet-lap').requestSubmit();
  await p.settle();
  assert.deepEqual(p.calls, [{ name: 'connect', args: ['   '] }]);
  assert.equal(p.el('loi-thiet-lap').textContent, 'Chưa nhập địa chỉ phần mềm.');
});

test('a failure shows its message when it has one, else the value as text', async () => {
  const cases = [
    ['Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm.', 'Không kết nối được. Kiểm tra mạng và địa chỉ phần mềm.'],
    [new Error('Ứng dụng chưa sẵn sàng'), 'Ứng dụng chưa sẵn sàng'],
    [{ message: 'có thông điệp' }, 'có thông điệp'],
    [404, '404'],
    [null, 'null'],
    [undefined, 'undefined'],
    [{ ma: 1 }, '[object Object]'],
  ];
  for (const [reason, shown] of cases) {
    const p = await openPage('', { connect: fails(reason) });
    p.el('dia-chi').value = 'spa.vn';
    p.el('bieu-mau-thiet-lap').requestSubmit();
    await p.settle();
    assert.equal(p.el('loi-thiet-lap').textContent, shown, String(shown));
  }
});

test('without the program object every call fails with "Ứng dụng chưa sẵn sàng"', async () => {
  const p = await openPage('', {}, { desktop: false });
  p.el('dia-chi').value = 'spa.vn';
  p.el('bieu-mau-thiet-lap').requestSubmit();
  await p.settle();
  assert.equal(p.el('loi-thiet-lap').textContent, 'Ứng dụng chưa sẵn sàng');
  assert.equal(p.el('nut-ket-noi').disabled, false);

  const q = await openPage('#cai-dat', {}, { desktop: false });
  await q.settle();
  q.el('nut-in-thu').click();
  await q.settle();
  assert.equal(q.el('bao-may-in').textContent, 'Ứng dụng chưa sẵn sàng');
});

test('changing the address disables its button during the call and keeps its label', async () => {
  const p = await settingsView(report({ server: 'https://cu.vn' }), { printers: [], default_printer: null });
  const button = p.el('nut-doi-dia-chi');
  p.el('dia-chi-moi').value = 'https://moi.vn/ ';
  p.el('bieu-mau-doi-dia-chi').requestSubmit();
  p.el('bieu-mau-doi-dia-chi').requestSubmit();
  assert.equal(button.disabled, true);
  assert.equal(button.textContent, 'Đổi địa chỉ');
  assert.deepEqual(p.calls.slice(2), [{ name: 'connect', args: ['https://moi.vn/ '] }]);
  const message = 'Phần mềm chỉ kết nối qua https. Nhập địa chỉ không có http://, ví dụ: spa-cua-ban.vn';
  p.pending.find((c) => c.name === 'connect').reject(message);
  await p.settle();
  assert.equal(p.el('loi-dia-chi').textContent, message);
  assert.equal(p.el('bao-may-in').textContent, '');
  assert.equal(button.disabled, false);
  assert.equal(button.textContent, 'Đổi địa chỉ');

  p.el('dia-chi-moi').value = '';
  p.el('bieu-mau-doi-dia-chi').requestSubmit();
  assert.equal(p.calls.length, 3, 'an empty field is stopped by the browser');
});

test('texts from data go into the page as text, never as markup', async () => {
  const markup = '<b>x</b>';
  const p = await settingsView(report({ printer: '<i>cu</i>', device: '<img src=x onerror="window.hit=1">' }),
                               { printers: [markup], default_printer: '<u>mac-dinh</u>' },
                               { saveSettings: fails('<em>hỏng</em>') });
  assert.deepEqual(p.options(), [[DEFAULT + ' (<u>mac-dinh</u>)', ''], [markup, markup],
                                 ['<i>cu</i>' + NOT_FOUND, '<i>cu</i>']]);
  assert.equal(p.document.querySelectorAll('#cai-dat b, #cai-dat i, #cai-dat u, #cai-dat img, #cai-dat em').length, 0);
  assert.equal(p.el('thong-tin-may').textContent,
               'Ứng dụng Orvane bản 1.1.0 · Tên máy: <img src=x onerror="window.hit=1">');
  p.el('nut-luu-may-in').click();
  await p.settle();
  assert.equal(p.el('bao-may-in').textContent, '<em>hỏng</em>');
  assert.equal(p.el('bao-may-in').children.length, 0);
  assert.equal(p.window.hit, undefined);

  const q = await openPage('', { connect: fails('<script>window.hit=1</script>') });
  q.el('dia-chi').value = 'spa.vn';
  q.el('bieu-mau-thiet-lap').requestSubmit();
  await q.settle();
  assert.equal(q.el('loi-thiet-lap').textContent, '<script>window.hit=1</script>');
  assert.equal(q.el('loi-thiet-lap').children.length, 0);
});

test('the test receipt shows the time and prints itself once, 300 ms after the load event', async () => {
  const p = await openPage('#in-thu');
  assert.match(p.el('gio-in-thu').textContent, /\d{1,2}:\d{2}:\d{2}/);
  assert.match(p.el('gio-in-thu').textContent, new RegExp(String(new Date().getFullYear())));
  const deadline = Date.now() + 3000;
  while (p.loadedAt() === null && Date.now() < deadline) await p.settle();
  assert.notEqual(p.loadedAt(), null);
  await new Promise((done) => setTimeout(done, 100));
  assert.equal(p.prints.length, 0, 'not before 300 ms');
  while (p.prints.length === 0 && Date.now() < deadline) await p.settle();
  await new Promise((done) => setTimeout(done, 400));
  assert.equal(p.prints.length, 1);
  assert.ok(p.prints[0] - p.loadedAt() >= 290, `printed ${p.prints[0] - p.loadedAt()} ms after load`);
  assert.deepEqual(p.calls, []);
  assert.ok(p.document.body.classList.contains('in-thu'));
});

