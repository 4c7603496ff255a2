// The shell's invoke script, run in a fresh global per test with a fake of the function the web
// process part puts on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import vm from 'node:vm';

const KEY = 'testKey0123456789abc';
const SCRIPT = execFileSync(process.env.PRINT_INVOKE_SCRIPT, [KEY], { encoding: 'utf8' });
const UNREADABLE = 'Phản hồi của ứng dụng không đọc được.';

// A page whose post function answers each text with reply(text): a value or a promise.
function page(reply, { handler = true } = {}) {
  const context = vm.createContext({});
  const sent = [];
  // Of this realm, as the engine's is: the page's tampering with its own builtins cannot reach it.
  context.__post = (text, resolve, reject) => {
    sent.push(text);
    Promise.resolve(reply(text)).then(resolve, reject);
  };
  vm.runInContext(`
    var window = globalThis;
    if (${handler}) Object.defineProperty(window, '__orvanePost', { configurable: true, value: __post });
    delete window.__post;`, context);
  vm.runInContext(SCRIPT, context);
  const run = (code) => vm.runInContext(code, context);
  const then = run('Promise.prototype.then');
  // Settles a promise of the page's realm even after the page has replaced its `then`.
  const settle = (promise) => new Promise((resolve, reject) => Reflect.apply(then, promise, [resolve, reject]));
  return { run, sent, settle };
}

const resolved = (value) => JSON.stringify({ ok: true, value: JSON.stringify(value) });

test('posts the key, the command and the arguments, and resolves with the parsed value', async () => {
  const p = page(() => resolved({ so: 1, ten: 'Bàn 2' }));
  const value = await p.settle(p.run(`__orvaneShell.invoke('read_settings', { settings: { a: [1, null] } })`));
  assert.deepEqual({ ...value }, { so: 1, ten: 'Bàn 2' });
  assert.equal(p.sent.length, 1);
  assert.equal(typeof p.sent[0], 'string');
  assert.deepEqual(JSON.parse(p.sent[0]), { k: KEY, c: 'read_settings', a: { settings: { a: [1, null] } } });
});

test('sends {} when the arguments are left out and resolves null answers', async () => {
  const p = page(() => '{"ok":true,"value":"null"}');
  assert.equal(await p.settle(p.run(`__orvaneShell.invoke('print_page')`)), null);
  assert.deepEqual(JSON.parse(p.sent[0]).a, {});
});

test('rejects with the plain error value of the envelope', async () => {
  const p = page(() => '{"ok":false,"error":"Command connect_server not allowed by ACL"}');
  await assert.rejects(p.settle(p.run(`__orvaneShell.invoke('connect_server', { address: 'x' })`)),
    (error) => error === 'Command connect_server not allowed by ACL');
});

test('rejects when the reply cannot be read and passes a native rejection through', async () => {
  for (const reply of ['not json', '42', 'null', '{"value":"1"}', '{"ok":true,"value":"{"}', '{"ok":"true","value":"1"}']) {
    const p = page(() => reply);
    await assert.rejects(p.settle(p.run(`__orvaneShell.invoke('x')`)), (error) => error === UNREADABLE, reply);
  }
  const failing = page(() => Promise.reject('từ chối'));
  await assert.rejects(failing.settle(failing.run(`__orvaneShell.invoke('x')`)), (error) => error === 'từ chối');
});

test('arguments that cannot be sent reject without posting', async () => {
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
       frozen: Object.isFrozen(original) })`);
  assert.deepEqual({ ...result }, { same: true, writable: false, configurable: false, enumerable: false, frozen: true });
});

test('keeps working, and keeps the key, after the page tampers with what it uses', async () => {
  const p = page(() => resolved({ ok: 'vẫn chạy' }));
  const leaked = p.run(`
    var leaked = [];
    Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, value: function () {
      if (this && this.k) leaked.push(this.k); return this; } });
    Object.defineProperty(Object.prototype, 'k', { configurable: true,
      set: function (v) { leaked.push(v); }, get: function () { return undefined; } });
    JSON.stringify = function (v) { leaked.push(v && v.k); return '{}'; };
    JSON.parse = function () { return 'giả'; };
    Promise.prototype.then = function () { leaked.push('then'); return this; };
    Function.prototype.bind = Function.prototype.call = Function.prototype.apply = function () { leaked.push('fn'); };
    Reflect.apply = function () { leaked.push('apply'); };
    Object.create = function () { return {}; };
    window.__orvanePost = function (t) { leaked.push(t); };
    leaked`);
  const value = await p.settle(p.run(`__orvaneShell.invoke('desktop_information', {})`));
  assert.equal(value.ok, 'vẫn chạy');
  assert.equal(p.sent.length, 1);
  assert.equal(JSON.parse(p.sent[0]).k, KEY);
  assert.ok(!JSON.stringify([...leaked]).includes(KEY), 'the key reached page code');
});

test('the key is not readable from the invoke function', () => {
  const p = page(() => resolved(null));
  assert.ok(!p.run('String(__orvaneShell.invoke)').includes(KEY));
  assert.deepEqual([...p.run('Object.keys(__orvaneShell)')], ['invoke']);
});

test('takes the post function away from the page', () => {
  const p = page(() => resolved(null));
  assert.equal(p.run("typeof window.__orvanePost + ' ' + ('__orvanePost' in window)"), 'undefined false');
});

test('defines nothing when the post function is missing', () => {
  const p = page(() => resolved(null), { handler: false });
  assert.equal(p.run('typeof window.__orvaneShell'), 'undefined');
});
