// The shell's invoke, run in the top frame of every page before any of the page's scripts. It
// defines the frozen global `window.__orvaneShell`, whose `invoke(command, args)` answers a
// promise; `args` left out is sent as {}. `send` is the backend's transport: it posts one message
// text and answers a promise of the reply envelope (shell/invoke.h). Given anything but a
// function, the page gets no invoke.
//
// What it relies on is taken now, so that a page replacing JSON or Promise.prototype.then later
// cannot garble the replies of the program's own pages.
(function (send) {
  'use strict';
  if (typeof send !== 'function') return;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseType = Promise;
  var then = Promise.prototype.then;
  var apply = Reflect.apply;
  var create = Object.create;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var hasOwn = Object.prototype.hasOwnProperty;
  var unreadable = 'Phản hồi của ứng dụng không đọc được.';
  var unanswered = 'Lệnh đã kết thúc mà không trả lời.';

  // {"ok":true,"value":…} resolves with the value, {"ok":false,"error":…} rejects with the
  // error, {"ok":false} says that no answer came.
  function settle(text, resolve, reject) {
    var envelope;
    try {
      envelope = typeof text === 'string' ? parse(text) : text;
    } catch (e) {
      reject(unreadable);
      return;
    }
    if (envelope === null || typeof envelope !== 'object') {
      reject(unreadable);
    } else if (envelope.ok === true && apply(hasOwn, envelope, ['value'])) {
      resolve(envelope.value);
    } else if (envelope.ok === false) {
      reject(envelope.error === undefined ? unanswered : envelope.error);
    } else {
      reject(unreadable);
    }
  }

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      // No prototype: a page's Object.prototype.toJSON does not reshape the message.
      var message = create(null);
      message.c = command;
      message.a = args === undefined ? {} : args;
      var reply = send(stringify(message));
      apply(then, reply, [function (text) { settle(text, resolve, reject); }, reject]);
    });
  }

  defineProperty(window, '__orvaneShell', {
    value: freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})
