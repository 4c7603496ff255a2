// The bridge script as the program injects it, run in a jsdom page with a recording shell invoke.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(import.meta.url)('jsdom');

const SCRIPT = execFileSync(process.env.PRINT_BRIDGE_SCRIPT, { encoding: 'utf8' });
const NOT_READY = 'Ứng dụng chưa sẵn sàng';
const PAGE = '<!doctype html><html><head></head><body><p id="chu">Chữ thường</p></body></html>';

// A page with the shell's invoke replaced by a recorder. `answers[command]` is a value, a
// function of the arguments, or { reject: value }; commands without an answer resolve null.
// Timers are recorded rather than run, so a test runs the update check when it wants to.
function page({ shell = true, answers = {}, html = PAGE, before } = {}) {
  const dom = new JSDOM(html, { runScripts: 'outside-only' });
  const window = dom.window;
  const calls = [];
  const timers = [];
  window.setTimeout = (fn, delay) => { timers.push({ kind: 'timeout', fn, delay }); return timers.length; };
  window.setInterval = (fn, delay) => { timers.push({ kind: 'interval', fn, delay }); return timers.length; };
  if (shell) {
    window.__orvaneShell = {
      invoke(command, args) {
        calls.push({ command, args: plain(args), raw: args, banners: window.document.querySelectorAll('[role=alert]').length });
        const answer = answers[command];
        if (answer && typeof answer === 'object' && 'reject' in answer) return Promise.reject(answer.reject);
        return Promise.resolve(typeof answer === 'function' ? answer(args) : answer ?? null);
      },
    };
  }
  if (before) before(window);
  const globalsBefore = new Set(Object.getOwnPropertyNames(window));
  window.eval(SCRIPT);
  const addedGlobals = Object.getOwnPropertyNames(window).filter((name) => !globalsBefore.has(name)).sort();
  const loaded = window.document.readyState === 'complete'
    ? Promise.resolve()
    : new Promise((resolve) => window.addEventListener('load', resolve));
  return { window, document: window.document, calls, timers, loaded, addedGlobals, run: (code) => window.eval(code) };
}

// Objects of the page's realm, as plain objects of this one (undefined members drop out).
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

const settled = () => new Promise((resolve) => setImmediate(resolve));

async function outcome(promise) {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, error };
  }
}

test('every method calls its command with exactly its argument keys', async () => {
  const p = page();
  const data = { khach: [{ ma: 1 }] };
  const cases = [
    ['information()', 'desktop_information', {}],
    ['print()', 'print_page', {}],
    ['printers()', 'list_printers', {}],
    ['settings()', 'read_settings', {}],
    ['saveSettings({ receipt_printer: null, print_directly: true })', 'save_settings',
      { settings: { receipt_printer: null, print_directly: true } }],
    ['connect(" spa.vn ")', 'connect_server', { address: ' spa.vn ' }],
    ['openSettings()', 'open_settings', {}],
    ['openExternal("https://a.vn")', 'open_external', { address: 'https://a.vn' }],
    ['testPrint()', 'test_print', {}],
    ['pendingUpdate()', 'pending_update', {}],
    ['installUpdate()', 'install_update', {}],
    ['reload()', 'reload_main_window', {}],
    ['offline.status()', 'offline_status', {}],
    ['offline.saveData(DATA, "thu-ngan")', 'offline_save_data', { data, user: 'thu-ngan' }],
    ['offline.saveData(DATA, 7)', 'offline_save_data', { data, user: '7' }],
    ['offline.saveData(DATA)', 'offline_save_data', { data, user: '' }],
    ['offline.saveData(DATA, null)', 'offline_save_data', { data, user: '' }],
    ['offline.saveData(DATA, "")', 'offline_save_data', { data, user: '' }],
    ['offline.saveData(DATA, 0)', 'offline_save_data', { data, user: '' }],
    ['offline.saveData(DATA, false)', 'offline_save_data', { data, user: '' }],
    ['offline.pending()', 'offline_pending', {}],
    ['offline.markSent("u-1", { ma: 9 })', 'offline_mark_sent', { uid: 'u-1', result: { ma: 9 } }],
    ['offline.markSent("u-1", null)', 'offline_mark_sent', { uid: 'u-1', result: null }],
    ['offline.markFailed("u-1", "Hết hàng")', 'offline_mark_failed', { uid: 'u-1', message: 'Hết hàng' }],
    ['offline.markFailed("u-1")', 'offline_mark_failed', { uid: 'u-1', message: '' }],
    ['offline.markFailed("u-1", 0)', 'offline_mark_failed', { uid: 'u-1', message: '' }],
    ['offline.clear()', 'offline_clear', {}],
    ['offline.open()', 'offline_open', {}],
    ['offline.readData()', 'offline_read_data', {}],
    ['offline.createOrder({ dong: [] })', 'offline_create_order', { order: { dong: [] } }],
    ['offline.retry("u-2")', 'offline_retry', { uid: 'u-2' }],
    ['offline.print("don", 42)', 'offline_print', { kind: 'don', identifier: '42' }],
    ['offline.print("don", "T-7")', 'offline_print', { kind: 'don', identifier: 'T-7' }],
    ['offline.print("don", 0)', 'offline_print', { kind: 'don', identifier: '0' }],
    ['offline.checkConnection()', 'offline_check_connection', {}],
  ];
  p.window.DATA = data;
  for (const [call, command, args] of cases) {
    p.calls.length = 0;
    await p.run(`OrvaneDesktop.${call}`);
    assert.equal(p.calls.length, 1, call);
    assert.equal(p.calls[0].command, command, call);
    assert.deepEqual(p.calls[0].args, args, call);
  }
  // Values the page hands over travel as the very same objects.
  await p.run('OrvaneDesktop.offline.saveData(DATA)');
  assert.equal(p.calls.at(-1).raw.data, data);
  // A missing result stays missing, so the program can refuse it.
  await p.run('OrvaneDesktop.offline.markSent("u-1")');
  assert.deepEqual(Object.keys(p.calls.at(-1).raw), ['uid', 'result']);
  assert.equal(p.calls.at(-1).raw.result, undefined);
});

test('the object has the version, twelve methods and twelve offline methods, and passes answers on', async () => {
  const p = page({ answers: { read_settings: { receipt_printer: 'Quầy' }, list_printers: { reject: 'Không đọc được máy in.' } } });
  const desktop = p.window.OrvaneDesktop;
  assert.equal(desktop.version, '1.1.0');
  assert.deepEqual(Object.keys(desktop), ['version', 'information', 'print', 'printers', 'settings',
    'saveSettings', 'connect', 'openSettings', 'openExternal', 'testPrint', 'pendingUpdate',
    'installUpdate', 'reload', 'offline']);
  assert.deepEqual(Object.keys(desktop.offline), ['status', 'saveData', 'pending', 'markSent',
    'markFailed', 'clear', 'open', 'readData', 'createOrder', 'retry', 'print', 'checkConnection']);
  assert.deepEqual(await desktop.settings(), { receipt_printer: 'Quầy' });
  assert.deepEqual(await outcome(desktop.printers()), { ok: false, error: 'Không đọc được máy in.' });
  // Nothing of the script but its own names becomes global.
  assert.deepEqual(p.addedGlobals, ['OrvaneDesktop', '__orvaneCoMang', '__orvaneMatMang']);
});

test('page code can neither replace nor change the object', () => {
  const p = page();
  const desktop = p.window.OrvaneDesktop;
  const descriptor = Object.getOwnPropertyDescriptor(p.window, 'OrvaneDesktop');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.configurable, false);
  assert.equal(descriptor.enumerable, false);
  assert.ok(Object.isFrozen(desktop));
  assert.ok(Object.isFrozen(desktop.offline));

  const strictAttempts = [
    'window.OrvaneDesktop = {}',
    'OrvaneDesktop.print = function () {}',
    'OrvaneDesktop.offline.open = function () {}',
    'OrvaneDesktop.offline = {}',
    'OrvaneDesktop.extra = 1',
    'OrvaneDesktop.offline.extra = 1',
    'delete OrvaneDesktop.information',
    'Object.defineProperty(window, "OrvaneDesktop", { value: {} })',
  ];
  for (const attempt of strictAttempts) {
    assert.throws(() => p.run(`'use strict'; ${attempt}`), p.window.TypeError, attempt);
    // Sloppy page code fails silently (defineProperty throws in both).
    try { p.run(attempt); } catch (error) { assert.ok(error instanceof p.window.TypeError, attempt); }
  }
  // jsdom's global lets a failed delete pass silently even in strict code; the real engine's
  // throw is checked end to end.
  p.run('"use strict"; try { delete window.OrvaneDesktop; } catch (e) {}');
  p.run('var OrvaneDesktop = 5');
  assert.equal(p.window.OrvaneDesktop, desktop);
  assert.equal(desktop.version, '1.1.0');
  assert.equal(typeof desktop.print, 'function');
  assert.equal(typeof desktop.offline.open, 'function');
  assert.equal(desktop.extra, undefined);
});

test('a second run in the same document changes nothing', async () => {
  const p = page();
  const desktop = p.window.OrvaneDesktop;
  const print = p.window.print;
  const matMang = p.window.__orvaneMatMang;
  p.window.eval(SCRIPT);
  assert.equal(p.window.OrvaneDesktop, desktop);
  assert.equal(p.window.print, print);
  assert.equal(p.window.__orvaneMatMang, matMang);
  // One set of listeners: the load event asks for one timeout and one interval.
  await p.loaded;
  assert.deepEqual(p.timers.map((t) => t.delay), [5000, 600000]);
});

test('a document that already has OrvaneDesktop is left alone', () => {
  let nativePrint;
  const p = page({
    before: (window) => {
      window.OrvaneDesktop = { cua_trang: true };
      nativePrint = window.print;
    },
  });
  assert.deepEqual({ ...p.window.OrvaneDesktop }, { cua_trang: true });
  assert.equal(p.window.print, nativePrint);
  assert.equal(p.window.__orvaneMatMang, undefined);
  assert.equal(p.window.__orvaneCoMang, undefined);
  const key = new p.window.KeyboardEvent('keydown', { key: 'F12', bubbles: true, cancelable: true });
  assert.equal(p.document.body.dispatchEvent(key), true);
  const menu = new p.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  assert.equal(p.document.getElementById('chu').dispatchEvent(menu), true);
});

test('without the shell every method rejects with the not-ready error, checked on every call', async () => {
  const p = page({ shell: false });
  const desktop = p.window.OrvaneDesktop;
  for (const call of [() => desktop.information(), () => desktop.saveSettings({}), () => desktop.offline.print('don', 1)]) {
    const result = await outcome(call());
    assert.equal(result.ok, false);
    assert.ok(result.error instanceof p.window.Error);
    assert.equal(result.error.message, NOT_READY);
  }
  // window.print, the acknowledgement and the banner button swallow the failure.
  assert.equal(p.window.print(), undefined);
  p.window.__orvaneMatMang();
  p.document.querySelector('[role=alert] button').click();
  await settled();
  assert.equal(p.document.querySelectorAll('[role=alert]').length, 1);

  // The shell arriving later is used at once; leaving again rejects again.
  const calls = [];
  p.window.__orvaneShell = { invoke: (command, args) => { calls.push([command, plain(args)]); return Promise.resolve('ok'); } };
  assert.equal(await desktop.information(), 'ok');
  assert.deepEqual(calls, [['desktop_information', {}]]);
  p.window.__orvaneShell = {};
  assert.equal((await outcome(desktop.reload())).error.message, NOT_READY);
});

test('window.print prints through the program and swallows a refusal', async () => {
  const p = page({ answers: { print_page: { reject: 'Không in được.' } } });
  assert.equal(p.window.print(), undefined);
  await settled();
  assert.deepEqual(p.calls.map((c) => [c.command, c.args]), [['print_page', {}]]);
});

test('the developer keys are swallowed and other keys pass', () => {
  const p = page();
  const seen = [];
  p.document.body.addEventListener('keydown', (event) => seen.push(event.key));
  const cases = [
    // key, modifiers, blocked
    ['F12', {}, true],
    ['F12', { shiftKey: true, altKey: true }, true],
    ['I', { ctrlKey: true, shiftKey: true }, true],
    ['J', { ctrlKey: true, shiftKey: true }, true],
    ['C', { ctrlKey: true, shiftKey: true }, true],
    ['I', { ctrlKey: true, shiftKey: true, altKey: true }, true],
    ['u', { ctrlKey: true }, true],
    ['U', { ctrlKey: true, shiftKey: true }, true],
    ['i', { ctrlKey: true }, false],
    ['K', { ctrlKey: true, shiftKey: true }, false],
    ['c', { ctrlKey: true }, false],
    ['I', { shiftKey: true }, false],
    ['I', { metaKey: true, shiftKey: true }, false],
    ['u', {}, false],
    ['F11', {}, false],
    [undefined, { ctrlKey: true, shiftKey: true }, false],
  ];
  for (const [key, modifiers, blocked] of cases) {
    seen.length = 0;
    const event = new p.window.KeyboardEvent('keydown', { key, ...modifiers, bubbles: true, cancelable: true });
    const label = `${JSON.stringify(modifiers)} ${key}`;
    assert.equal(p.document.body.dispatchEvent(event), !blocked, label);
    assert.equal(event.defaultPrevented, blocked, label);
    // A blocked key never reaches the page's own handlers.
    assert.equal(seen.length, blocked ? 0 : 1, label);
  }
});

test('the context menu opens only over editable fields', () => {
  const p = page({
    html: `<!doctype html><body><p id="chu">Chữ <b id="dam">đậm</b></p><input id="o"><textarea id="vb"></textarea>
      <div contenteditable="true"><p><span id="trong-sua">sửa</span></p></div>
      <div contenteditable=""><span id="rong">rỗng</span></div>
      <div contenteditable="false"><span id="khong">không</span></div>
      <div contenteditable="TRUE"><span id="hoa">hoa</span></div>
      <label><input type="checkbox" id="hop"></label></body>`,
  });
  const cases = { chu: false, dam: false, o: true, vb: true, 'trong-sua': true, rong: false, khong: false, hoa: false, hop: true };
  for (const [id, opens] of Object.entries(cases)) {
    const event = new p.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    p.document.getElementById(id).dispatchEvent(event);
    assert.equal(event.defaultPrevented, !opens, id);
  }
});

async function loadedWithUpdates(answers) {
  const p = page({ answers });
  await p.loaded;
  const check = async () => { p.timers[0].fn(); await settled(); };
  return { ...p, check, bars: () => [...p.document.querySelectorAll('[role=status]')] };
}

test('update checks start at the load event: once after 5 s, then every 10 minutes', async () => {
  const p = page();
  assert.equal(p.timers.length, 0);
  await p.loaded;
  assert.deepEqual(p.timers.map((t) => [t.kind, t.delay]), [['timeout', 5000], ['interval', 600000]]);
  assert.equal(p.timers[0].fn, p.timers[1].fn);
});

test('no update, or a failing check, shows nothing', async () => {
  for (const answer of [null, false, 0, '', { reject: 'lỗi' }]) {
    const p = await loadedWithUpdates({ pending_update: answer });
    await p.check();
    await p.check();
    assert.equal(p.bars().length, 0, JSON.stringify(answer));
    assert.equal(p.calls.filter((c) => c.command === 'pending_update').length, 2);
  }
});

test('the update bar: its texts, one per version and document, also after "Để sau"', async () => {
  let version = '1.2.0';
  const p = await loadedWithUpdates({ pending_update: () => ({ version, notes: ['Sửa lỗi in'] }) });
  await p.check();
  await p.check();
  assert.equal(p.bars().length, 1);
  const bar = p.bars()[0];
  assert.equal(bar.parentNode, p.document.body);
  assert.equal(bar, p.document.body.lastElementChild);
  const [title, text, actions] = bar.children;
  assert.equal(title.textContent, 'Đã có ứng dụng Orvane bản 1.2.0');
  assert.equal(text.textContent, 'Cập nhật mất khoảng 1 phút, ứng dụng tự mở lại. Đơn đang làm dở hãy lưu trước.');
  assert.deepEqual([...actions.querySelectorAll('button')].map((b) => b.textContent), ['Để sau', 'Cập nhật ngay']);
  assert.ok(!bar.textContent.includes('Sửa lỗi in'), 'the notes are not shown');
  const style = bar.style;
  assert.deepEqual(
    ['position', 'z-index', 'right', 'bottom', 'max-width', 'padding', 'border-radius', 'font-size', 'line-height']
      .map((name) => style.getPropertyValue(name)),
    ['fixed', '2147483647', '16px', '16px', '360px', '14px 16px', '12px', '14px', '1.45']);

  actions.querySelector('button').click();
  assert.equal(p.bars().length, 0);
  await p.check();
  assert.equal(p.bars().length, 0, 'the dismissed version stays remembered');

  version = '1.3.0';
  await p.check();
  version = '1.4.0';
  await p.check();
  assert.deepEqual(p.bars().map((b) => b.firstChild.textContent),
    ['Đã có ứng dụng Orvane bản 1.3.0', 'Đã có ứng dụng Orvane bản 1.4.0']);
});

test('a page without a body, or a frame, gets no bar and remembers nothing', async () => {
  const p = await loadedWithUpdates({ pending_update: { version: '1.2.0', notes: [] } });
  const body = p.document.body;
  body.remove();
  await p.check();
  p.document.documentElement.appendChild(body);
  await p.check();
  assert.equal(p.bars().length, 1);

  const frame = p.document.createElement('iframe');
  body.appendChild(frame);
  const inner = frame.contentWindow;
  const timers = [];
  inner.setTimeout = (fn) => timers.push(fn);
  inner.setInterval = () => 0;
  inner.__orvaneShell = { invoke: (command) => Promise.resolve(command === 'pending_update' ? { version: '1.2.0', notes: [] } : null) };
  inner.eval(SCRIPT);
  inner.dispatchEvent(new inner.Event('load'));
  timers[0]();
  inner.__orvaneMatMang();
  await settled();
  assert.equal(inner.document.querySelectorAll('[role]').length, 0);
});

test('texts from the program are inserted as text, never as markup', async () => {
  const p = await loadedWithUpdates({
    pending_update: { version: '<img src=x id=chen>', notes: [] },
    install_update: { reject: '<b id="chen2">x</b>' },
  });
  await p.check();
  p.bars()[0].querySelectorAll('button')[1].click();
  await settled();
  assert.equal(p.document.getElementById('chen'), null);
  assert.equal(p.document.getElementById('chen2'), null);
  assert.equal(p.bars()[0].firstChild.textContent, 'Đã có ứng dụng Orvane bản <img src=x id=chen>');
});

test('"Cập nhật ngay" waits, and a failure shows its text and lets it be pressed again', async () => {
  let finish;
  const p = await loadedWithUpdates({
    pending_update: { version: '1.2.0', notes: [] },
    install_update: () => new Promise((resolve, reject) => { finish = reject; }),
  });
  await p.check();
  const bar = p.bars()[0];
  const text = bar.children[1];
  const now = bar.querySelectorAll('button')[1];
  now.click();
  assert.equal(now.disabled, true);
  assert.equal(now.textContent, 'Đang cập nhật...');
  assert.equal(p.calls.filter((c) => c.command === 'install_update').length, 1);

  finish('Bản cập nhật không đúng chữ ký.');
  await settled();
  assert.equal(now.disabled, false);
  assert.equal(now.textContent, 'Cập nhật ngay');
  assert.equal(text.textContent, 'Bản cập nhật không đúng chữ ký.');

  // An Error shows its message; a rejection without one shows the value as text.
  for (const [reason, shown] of [[new Error('Mất kết nối.'), 'Mất kết nối.'], [42, '42']]) {
    now.click();
    finish(reason);
    await settled();
    assert.equal(text.textContent, shown);
    assert.equal(now.disabled, false);
  }
  assert.equal(p.calls.filter((c) => c.command === 'install_update').length, 3);
});

test('the offline banner: acknowledged first, one at a time, gone on __orvaneCoMang', async () => {
  const p = page({ answers: { offline_open: { reject: 'Không mở được.' } } });
  const banners = () => [...p.document.querySelectorAll('[role=alert]')];
  const acks = () => p.calls.filter((c) => c.command === 'offline_banner_ack');

  p.window.__orvaneCoMang();
  assert.equal(banners().length, 0);

  p.run('window.__orvaneMatMang && window.__orvaneMatMang()');
  p.run('window.__orvaneMatMang && window.__orvaneMatMang()');
  assert.equal(acks().length, 2);
  assert.deepEqual(acks()[0].args, {});
  assert.equal(acks()[0].banners, 0, 'the acknowledgement goes out before the banner');
  assert.equal(banners().length, 1);

  const first = banners()[0];
  assert.equal(first, p.document.body.lastElementChild);
  assert.equal(first.querySelector('b').textContent, 'Mất mạng.');
  assert.equal(first.textContent, 'Mất mạng. Phần đang nhập chưa lưu được lên phần mềm. ' +
    'Vẫn tạo đơn và in hoá đơn được trên máy này.Tạo đơn khi mất mạng');
  const button = first.querySelector('button');
  assert.equal(button.textContent, 'Tạo đơn khi mất mạng');
  assert.deepEqual(['position', 'z-index', 'top', 'display', 'flex-wrap', 'gap', 'max-width', 'padding']
    .map((name) => first.style.getPropertyValue(name)),
  ['fixed', '2147483647', '12px', 'flex', 'wrap', '12px', 'calc(100vw - 24px)', '10px 14px']);
  button.click();
  await settled();
  assert.equal(p.calls.at(-1).command, 'offline_open');

  p.run('window.__orvaneCoMang && window.__orvaneCoMang()');
  assert.equal(banners().length, 0);
  p.window.__orvaneCoMang();
  p.window.__orvaneMatMang();
  assert.equal(banners().length, 1);
  assert.notEqual(banners()[0], first, 'a fresh banner');
  assert.equal(acks().length, 3);
});
