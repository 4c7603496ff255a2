// The scripts of the program's part in the engine's web process (src/shell/gtk/web_process/):
// the invoke channel of a top-level document and the window.open wrapper, run in jsdom pages
// with the test playing the native functions they are given; then the whole way of a call, from
// the page's invoke through its transport and the channel to the native side and back. The wire
// names are read from the headers both ends of the channel include.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(import.meta.url)('jsdom');

const SHELL = new URL('../../src/shell/', import.meta.url);
const read = (path) => readFileSync(new URL(path, SHELL), 'utf8');

function declared(header, pattern) {
  const found = read(header).match(pattern);
  if (!found) throw new Error(header + ' no longer declares ' + pattern);
  return found[1];
}
const CALL_EVENT = declared('gtk/page_channel.h', /kCallEvent = "([^"]+)"/);
const REPLY_EVENT = declared('gtk/page_channel.h', /kReplyEvent = "([^"]+)"/);
const UNANSWERED = declared('reply_envelope.h', /kUnansweredEnvelope = R"\((.*)\)"/);

const SPA = 'https://spa.example/backoffice';

// A page at `url` whose channel hands each call to `post(address, text, reply)`.
function channelPage(url, post) {
  const dom = new JSDOM('<!doctype html><html><body></body></html>', { url, runScripts: 'outside-only' });
  const window = dom.window;
  window.eval(read('gtk/web_process/channel.js'))(post, CALL_EVENT, REPLY_EVENT);
  const replies = [];
  window.document.addEventListener(REPLY_EVENT, (event) => replies.push(event.detail));
  const call = (detail) => window.document.dispatchEvent(new window.CustomEvent(CALL_EVENT, { detail }));
  return { window, replies, call };
}

test('a call on the document goes out with the document\'s address, and its answer comes back', () => {
  const posted = [];
  const p = channelPage(SPA, (address, text, reply) => posted.push({ address, text, reply }));
  p.call('7:{"c":"print_page","a":{}}');
  p.call('8:{"c":"x","a":"giờ: 10:30"}');
  assert.deepEqual(posted.map(({ address, text }) => ({ address, text })), [
    { address: SPA, text: '{"c":"print_page","a":{}}' },
    { address: SPA, text: '{"c":"x","a":"giờ: 10:30"}' },
  ]);
  posted[1].reply('{"ok":true,"value":"hai"}');
  posted[0].reply(UNANSWERED);
  assert.deepEqual(p.replies, ['8:{"ok":true,"value":"hai"}', '7:' + UNANSWERED]);
});

test('what is not a call goes nowhere, and a blank document gets no channel', () => {
  const posted = [];
  const p = channelPage(SPA, (...call) => posted.push(call));
  for (const detail of [42, null, '', 'khong-co-so', ':{"c":"x"}']) p.call(detail);
  assert.equal(posted.length, 0);

  // A new window's first document, which its opener can write into.
  const blank = channelPage('about:blank', (...call) => posted.push(call));
  blank.call('1:{"c":"print_page","a":{}}');
  assert.equal(posted.length, 0);
});

test('a page\'s invoke reaches the native side through its transport and the channel', async () => {
  const posted = [];
  const p = channelPage(SPA, (address, text, reply) => posted.push({ text: JSON.parse(text), reply }));
  // The shell's invoke on the page's end of the channel, as the program puts them together.
  const transport = p.window.eval(read('gtk/page_transport.js'))(CALL_EVENT, REPLY_EVENT);
  p.window.eval(read('invoke.js'))(transport);
  const invoke = (command, args) => p.window.eval('__orvaneShell').invoke(command, args);

  const first = invoke('read_settings');
  const second = invoke('print_page', { ban: 2 });
  assert.deepEqual(posted.map((call) => ({ ...call.text })), [
    { c: 'read_settings', a: {} },
    { c: 'print_page', a: { ban: 2 } },
  ]);
  // Answered out of order, each settles its own call; the value is read once, as sent.
  posted[1].reply(UNANSWERED);
  posted[0].reply('{"ok":true,"value":{"settings":{"print_directly":true}}}');
  assert.deepEqual(JSON.parse(JSON.stringify(await first)), { settings: { print_directly: true } });
  await assert.rejects(second, (error) => error === 'Lệnh đã kết thúc mà không trả lời.');
});

// A page whose engine window.open records what it was called with and what the view had been
// told by then; `opening` records what the wrapper tells the view.
function openPage(engineOpen) {
  const dom = new JSDOM('<!doctype html><html><body></body></html>', { url: SPA, runScripts: 'outside-only' });
  const window = dom.window;
  const told = [];
  const seen = [];
  window.open = engineOpen ?? function (...args) {
    seen.push({ args, self: this === window, told: [...told] });
    return 'cua-so';
  };
  window.eval(read('gtk/web_process/window_open.js'))((asks) => told.push(asks));
  return { window, told, seen };
}

test('window.open tells the view just before the engine asks for the window, and once it has returned', () => {
  const p = openPage();
  assert.equal(p.window.eval(`window.open('/in', 'hoa-don', 'width=400')`), 'cua-so');
  // Called on its own, as a page may keep it, it still opens for its window.
  assert.equal(p.window.eval(`var open = window.open; open('')`), 'cua-so');
  assert.deepEqual(p.seen, [
    { args: ['/in', 'hoa-don', 'width=400'], self: true, told: [true] },
    { args: [''], self: true, told: [true, false, true] },
  ]);
  assert.deepEqual(p.told, [true, false, true, false]);
});

test('window.open that fails still says it has returned; without one nothing is wrapped', () => {
  const failing = openPage(function () { throw new Error('bị chặn'); });
  assert.throws(() => failing.window.eval(`window.open('/in')`), /bị chặn/);
  assert.deepEqual(failing.told, [true, false]);

  const dom = new JSDOM('<!doctype html>', { url: SPA, runScripts: 'outside-only' });
  dom.window.open = undefined;
  const told = [];
  dom.window.eval(read('gtk/web_process/window_open.js'))((asks) => told.push(asks));
  assert.equal(dom.window.open, undefined);
  assert.deepEqual(told, []);
});
