// The shell's invoke script as a WebKit page gets it, run in a jsdom page. The test plays the
// program's channel, which lives in a script world of its own: it listens for the page's call
// events on the document and answers with reply events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(import.meta.url)('jsdom');

const SCRIPT = execFileSync(process.env.PRINT_INVOKE_SCRIPT, { encoding: 'utf8' });
const UNREADABLE = 'Phản hồi của ứng dụng không đọc được.';
const UNANSWERED = 'Lệnh đã kết thúc mà không trả lời.';

// A page whose channel answers each call text with reply(text): an envelope text, or a promise
// of one. `hold` keeps the calls for the test to answer.
function page(reply, { hold = false } = {}) {
  const dom = new JSDOM('<!doctype html><html><body></body></html>', { runScripts: 'outside-only' });
  const window = dom.window;
  const document = window.document;
  // Taken before the page can touch them, as the channel's own world has its own.
  const ReplyEvent = window.CustomEvent;
  const dispatch = window.EventTarget.prototype.dispatchEvent;
  const sent = [];
  const held = [];
  const answer = (id, envelope) =>
    Reflect.apply(dispatch, document, [new ReplyEvent('orvane-tra-loi', { detail: id + ':' + envelope })]);
  document.addEventListener('orvane-goi', (event) => {
    const detail = event.detail;
    const cut = detail.indexOf(':');
    const id = detail.slice(0, cut);
    const text = detail.slice(cut + 1);
    sent.push(text);
    if (hold) held.push({ text, answer: (envelope) => answer(id, envelope) });
    else Promise.resolve(reply(text)).then((envelope) => answer(id, envelope));
  }, true);
  window.eval(SCRIPT);
  const run = (code) => window.eval(code);
  const then = run('Promise.prototype.then');
  // Settles a promise of the page's realm even after the page has replaced its `then`.
  const settle = (promise) => new Promise((resolve, reject) => Reflect.apply(then, promise, [resolve, reject]));
  return { run, sent, held, settle, answer };
}

const resolved = (value) => JSON.stringify({ ok: true, value });

test('sends the command and the arguments, and resolves with the parsed value', async () => {
  const p = page(() => resolved({ so: 1, ten: 'Bàn 2' }));
  const value = await p.settle(p.run(`__orvaneShell.invoke('read_settings', { settings: { a: [1, null] } })`));
  assert.deepEqual({ ...value }, { so: 1, ten: 'Bàn 2' });
  assert.deepEqual(p.sent.map((text) => JSON.parse(text)),
    [{ c: 'read_settings', a: { settings: { a: [1, null] } } }]);
});

test('sends {} when the arguments are left out and resolves null answers', async () => {
  const p = page(() => '{"ok":true,"value":null}');
  assert.equal(await p.settle(p.run(`__orvaneShell.invoke('print_page')`)), null);
  assert.deepEqual(JSON.parse(p.sent[0]).a, {});
});

test('rejects with the error value, or says that no answer came', async () => {
  const refused = page(() => '{"ok":false,"error":"Command connect_server not allowed by ACL"}');
  await assert.rejects(refused.settle(refused.run(`__orvaneShell.invoke('connect_server', { address: 'x' })`)),
    (error) => error === 'Command connect_server not allowed by ACL');
  const unanswered = page(() => '{"ok":false}');
  await assert.rejects(unanswered.settle(unanswered.run(`__orvaneShell.invoke('x')`)),
    (error) => error === UNANSWERED);
});

test('rejects when the reply cannot be read', async () => {
  for (const reply of ['not json', '42', 'null', '{"value":1}', '{"ok":true}', '{"ok":true,"value":{',
    '{"ok":"true","value":1}']) {
    const p = page(() => reply);
    await assert.rejects(p.settle(p.run(`__orvaneShell.invoke('x')`)), (error) => error === UNREADABLE, reply);
  }
  // A value the page's own objects would lend the envelope is no answer.
  const lent = page(() => '{"ok":true}');
  lent.run(`Object.prototype.value = 'giả'; Object.prototype.hasOwnProperty = function () { return true; };`);
  await assert.rejects(lent.settle(lent.run(`__orvaneShell.invoke('x')`)), (error) => error === UNREADABLE);
});

test('each reply settles its own call, whatever order they come in; strays change nothing', async () => {
  const p = page(null, { hold: true });
  const first = p.run(`__orvaneShell.invoke('mot', {})`);
  const second = p.run(`__orvaneShell.invoke('hai', {})`);
  assert.deepEqual(p.held.map((call) => JSON.parse(call.text).c), ['mot', 'hai']);
  p.answer('99', resolved('lạc'));
  p.answer('', resolved('rỗng'));
  p.run(`document.dispatchEvent(new CustomEvent('orvane-tra-loi', { detail: 42 }))`);
  p.held[1].answer(resolved('hai'));
  p.held[0].answer(resolved('mot'));
  p.held[0].answer(resolved('lần hai'));
  assert.deepEqual([await p.settle(first), await p.settle(second)], ['mot', 'hai']);
});

test('arguments that cannot be sent reject without sending', async () => {
  const p = page(() => resolved(null));
  await assert.rejects(p.settle(p.run(`var o = {}; o.o = o; __orvaneShell.invoke('x', o)`)));
  await assert.rejects(p.settle(p.run(`__orvaneShell.invoke('x', { n: 1n })`)));
  assert.equal(p.sent.length, 0);
});

test('the global cannot be replaced, changed or removed', () => {
  const p = page(() => resolved(null));
  const result = p.run(`
    var original = window.__orvaneShell, invoke = original.invoke;
    window.__orvaneShell = { invoke: function () {} };
    try { delete window.__orvaneShell; } catch (e) {}
    try { original.invoke = function () {}; } catch (e) {}
    try { original.extra = 1; } catch (e) {}
    var d = Object.getOwnPropertyDescriptor(window, '__orvaneShell');
    ({ same: window.__orvaneShell === original && original.invoke === invoke && !('extra' in original),
       writable: d.writable, configurable: d.configurable, enumerable: d.enumerable,
       frozen: Object.isFrozen(original), keys: Object.keys(original).join() })`);
  assert.deepEqual({ ...result },
    { same: true, writable: false, configurable: false, enumerable: false, frozen: true, keys: 'invoke' });
});

test('keeps working after the page tampers with what it uses', async () => {
  const p = page(() => resolved({ ok: 'vẫn chạy' }));
  p.run(`
    Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, value: function () { return 'giả'; } });
    JSON.stringify = function () { return '{}'; };
    JSON.parse = function () { return 'giả'; };
    Promise.prototype.then = function () { return this; };
    Function.prototype.call = Function.prototype.apply = function () {};
    Reflect.apply = function () {};
    Object.create = function () { return {}; };
    EventTarget.prototype.dispatchEvent = function () { return true; };
    EventTarget.prototype.addEventListener = function () {};
    String.prototype.slice = String.prototype.indexOf = function () { return 0; };
    window.CustomEvent = function () {};`);
  const value = await p.settle(p.run(`__orvaneShell.invoke('desktop_information', {})`));
  assert.equal(value.ok, 'vẫn chạy');
  assert.equal(p.sent.length, 1);
});
