// Runs in the page's own world at the start of each document, frames included, before the
// page's scripts: window.open tells the view which origin asks for a new window, since the
// engine's request does not. `opening(asks)` is the native function of this document alone,
// called with true just before the engine's window.open and with false once it has returned. A
// page that gets hold of the engine's window.open some other way only loses the handle on its
// window.
(function (opening) {
  'use strict';
  var engineOpen = window.open;
  if (typeof engineOpen !== 'function') return;
  var apply = Reflect.apply;
  var owner = window;
  window.open = function open() {
    opening(true);
    try {
      return apply(engineOpen, owner, arguments);
    } finally {
      opening(false);
    }
  };
})
