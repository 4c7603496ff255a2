// The desktop bridge: runs at the start of every top-level document the program shows, before the
// page's own scripts. The program writes its version into `version` before injecting it.
(function () {
  'use strict';

  // A second run in the same document must leave the first object and its listeners alone.
  if (window.OrvaneDesktop) return;

  var NOT_READY = 'Ứng dụng chưa sẵn sàng';
  var TOP_LAYER = '2147483647';

  function ignore() {}

  // The shell's invoke is looked up on every call: a document that cannot reach the program
  // still gets the object, and each call then says why it failed.
  function invoke(command, args) {
    var shell = window.__orvaneShell;
    if (!shell || typeof shell.invoke !== 'function') {
      return Promise.reject(new Error(NOT_READY));
    }
    return shell.invoke(command, args === undefined ? {} : args);
  }

  function command(name) {
    return function () { return invoke(name, {}); };
  }

  var offline = Object.freeze({
    status: command('offline_status'),
    saveData: function (data, user) {
      return invoke('offline_save_data', { data: data, user: String(user || '') });
    },
    pending: command('offline_pending'),
    markSent: function (uid, result) {
      return invoke('offline_mark_sent', { uid: uid, result: result });
    },
    markFailed: function (uid, message) {
      return invoke('offline_mark_failed', { uid: uid, message: String(message || '') });
    },
    clear: command('offline_clear'),
    open: command('offline_open'),
    readData: command('offline_read_data'),
    createOrder: function (order) { return invoke('offline_create_order', { order: order }); },
    retry: function (uid) { return invoke('offline_retry', { uid: uid }); },
    print: function (kind, identifier) {
      return invoke('offline_print', { kind: kind, identifier: String(identifier) });
    },
    checkConnection: command('offline_check_connection')
  });

  var desktop = Object.freeze({
    version: '__PHIEN_BAN__',
    information: command('desktop_information'),
    print: command('print_page'),
    printers: command('list_printers'),
    settings: command('read_settings'),
    saveSettings: function (settings) { return invoke('save_settings', { settings: settings }); },
    connect: function (address) { return invoke('connect_server', { address: address }); },
    openSettings: command('open_settings'),
    openExternal: function (address) { return invoke('open_external', { address: address }); },
    testPrint: command('test_print'),
    pendingUpdate: command('pending_update'),
    installUpdate: command('install_update'),
    reload: command('reload_main_window'),
    offline: offline
  });

  Object.defineProperty(window, 'OrvaneDesktop', {
    value: desktop,
    writable: false,
    configurable: false,
    enumerable: false
  });

  // Pages that print go through the program, which decides between the receipt printer and
  // the print dialog. A new window's first, blank page is the exception: its opener writes into
  // it (a receipt into window.open('')), and writing drops whatever listened on the page, calls
  // included; it keeps the engine's print, which the program answers the same way.
  if (!(location.href === 'about:blank' && window.opener)) {
    window.print = function () {
      desktop.print().then(ignore, ignore);
    };
  }

  document.addEventListener('keydown', function (event) {
    var key = String(event.key || '').toLowerCase();
    var blocked = key === 'f12' ||
      (event.ctrlKey && event.shiftKey && (key === 'i' || key === 'j' || key === 'c')) ||
      (event.ctrlKey && key === 'u');
    if (blocked) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, true);

  // The menu stays where staff paste text; everywhere else it would only offer developer tools.
  document.addEventListener('contextmenu', function (event) {
    for (var node = event.target; node; node = node.parentNode) {
      if (node.nodeType !== 1) continue;
      var name = String(node.tagName).toLowerCase();
      if (name === 'input' || name === 'textarea' ||
          node.getAttribute('contenteditable') === 'true') {
        return;
      }
    }
    event.preventDefault();
  }, true);

  var NOTICE_STYLE =
    'position:fixed;z-index:' + TOP_LAYER + ';box-sizing:border-box;' +
    'font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;font-size:14px;' +
    'line-height:1.45;border-radius:12px;box-shadow:0 10px 30px rgba(0,0,0,0.18);';
  var BUTTON_STYLE =
    'font:inherit;padding:6px 12px;border-radius:8px;cursor:pointer;margin:0;';

  function element(tag, style, text) {
    var node = document.createElement(tag);
    node.style.cssText = style;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(label, style) {
    var node = element('button', BUTTON_STYLE + style, label);
    node.type = 'button';
    return node;
  }

  function detach(node) {
    if (node.parentNode) node.parentNode.removeChild(node);
  }

  function topLevel() {
    return window.top === window;
  }

  var updateShownFor = null;

  function updateBar(version) {
    var bar = element('div', NOTICE_STYLE +
      'right:16px;bottom:16px;max-width:360px;padding:14px 16px;' +
      'background:#ffffff;color:#111827;border:1px solid #d1d5db;');
    bar.setAttribute('role', 'status');
    var title = element('div', 'font-weight:600;margin-bottom:4px;',
      'Đã có ứng dụng Orvane bản ' + version);
    var text = element('div', 'color:#4b5563;margin-bottom:10px;',
      'Cập nhật mất khoảng 1 phút, ứng dụng tự mở lại. Đơn đang làm dở hãy lưu trước.');
    var later = button('Để sau',
      'background:#ffffff;color:#111827;border:1px solid #d1d5db;margin-right:8px;');
    var now = button('Cập nhật ngay', 'background:#16a34a;color:#ffffff;border:none;');

    later.addEventListener('click', function () { detach(bar); });
    now.addEventListener('click', function () {
      now.disabled = true;
      now.textContent = 'Đang cập nhật...';
      // On success the program starts the installer and exits, so only a failure comes back.
      desktop.installUpdate().then(ignore, function (error) {
        now.disabled = false;
        now.textContent = 'Cập nhật ngay';
        text.textContent = (error && error.message) || String(error);
      });
    });

    var actions = element('div', '');
    actions.appendChild(later);
    actions.appendChild(now);
    bar.appendChild(title);
    bar.appendChild(text);
    bar.appendChild(actions);
    return bar;
  }

  // Nothing is remembered unless a bar is shown, so a later check tries again.
  function checkForUpdate() {
    desktop.pendingUpdate().then(function (answer) {
      if (!answer || answer.version === updateShownFor || !document.body || !topLevel()) return;
      updateShownFor = answer.version;
      document.body.appendChild(updateBar(answer.version));
    }, ignore);
  }

  var banner = null;

  function offlineBanner() {
    var box = element('div', NOTICE_STYLE +
      'top:12px;left:50%;transform:translateX(-50%);display:flex;flex-wrap:wrap;' +
      'align-items:center;gap:12px;width:max-content;max-width:calc(100vw - 24px);' +
      'padding:10px 14px;' +
      'background:#fef2f2;color:#7f1d1d;border:1px solid #fca5a5;');
    box.setAttribute('role', 'alert');
    var text = element('span', '');
    text.appendChild(element('b', '', 'Mất mạng.'));
    text.appendChild(document.createTextNode(
      ' Phần đang nhập chưa lưu được lên phần mềm. Vẫn tạo đơn và in hoá đơn được trên máy này.'));
    var open = button('Tạo đơn khi mất mạng',
      'background:#dc2626;color:#ffffff;font-weight:bold;border:none;');
    open.addEventListener('click', function () {
      offline.open().then(ignore, ignore);
    });
    box.appendChild(text);
    box.appendChild(open);
    return box;
  }

  window.__orvaneMatMang = function () {
    // The acknowledgement comes first: it stops the program from moving this window away.
    invoke('offline_banner_ack', {}).then(ignore, ignore);
    if (!document.body || !topLevel() || banner) return;
    banner = offlineBanner();
    document.body.appendChild(banner);
  };

  window.__orvaneCoMang = function () {
    if (!banner) return;
    detach(banner);
    banner = null;
  };

  window.addEventListener('load', function () {
    setTimeout(checkForUpdate, 5000);
    setInterval(checkForUpdate, 600000);
  });
})();
