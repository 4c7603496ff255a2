// The offline order page's state, header, connection state, tabs and the small builders of
// elements that its features share.

import { byId, errorText } from "./shared.js";
import { dataLine, pendingCount, backOnlineText, expiredText, localDate,
  shortText } from "./offline-core.js";
import { stateFrom } from "./offline-entry-logic.js";
import { drawLocalOrders, drawServerOrders, drawSummary, prepareLists } from "./offline-lists.js";

var POLL_MS = 15000;
var RETURN_DELAY_MS = 8000;
var OUTSIDE_PROGRAM = "Trang này chỉ mở được trong ứng dụng Orvane cho máy tính.";
var LOAD_FAILED = "Không đọc được dữ liệu trên máy: ";
var STILL_OFFLINE = "Vẫn chưa kết nối được máy chủ. Kiểm tra dây mạng, wifi hoặc modem rồi thử lại.";
var TRYING = "Đang thử...";
var TABS = ["tao-don", "don-tren-may", "don-cu", "tong-hop"];
// A list's popup is as wide as its widest entry: a name from the data is shortened there, or a
// long one would ask the window system for a popup wider than the screen.
var OPTION_CHARS = 120;

var page = {
  store: null,      // the last snapshot
  data: null,       // its data package
  products: new Map(),
  methods: new Map(),
  people: new Map(),
  items: [],        // items with their search forms
  customers: [],    // customers with their search forms
  form: null,       // the order being composed
  tab: "tao-don",
  saved: null,      // the last saved order
  returnTimer: null
};

function offline() {
  return window.OrvaneDesktop.offline;
}

function status() {
  return page.store.trang_thai || {};
}

function replaceBody(text) {
  document.body.textContent = text;
}

// The receipt window reads a snapshot only to print from it.
function readSnapshot() {
  return offline().readData().then(function (snapshot) {
    var fresh = stateFrom(snapshot);
    Object.keys(fresh).forEach(function (key) { page[key] = fresh[key]; });
  });
}

function loadSnapshot() {
  return readSnapshot().then(prepareLists);
}

function renderHeader() {
  if (!page.store) return;
  var now = status();
  var online = now.online === true;
  var badge = byId("nhan-ket-noi");
  badge.textContent = online ? "Đã có mạng" : "Đang mất mạng";
  badge.className = "nhan-ket-noi " + (online ? "co-mang" : "mat-mang");
  byId("thong-tin-du-lieu").textContent = dataLine(now);
  byId("nut-ve-phan-mem").hidden = !online;
  var count = pendingCount(now);
  byId("dem-cho-gui").textContent = count > 0 ? String(count) : "";
  byId("dem-cho-gui").hidden = count === 0;
  byId("dai-co-mang").hidden = !online;
  byId("chu-co-mang").textContent = backOnlineText(now);
  byId("dai-het-han").hidden = !now.expired;
  byId("chu-het-han").textContent = now.expired ? expiredText(now) : "";
  setSaveButtons();
}

function setSaveButtons() {
  var expired = !!(page.store && status().expired);
  byId("nut-luu").disabled = expired;
  byId("nut-luu-in").disabled = expired;
}

function goOnline() {
  return window.OrvaneDesktop.reload().then(null, function (reason) {
    showMessage(errorText(reason));
  });
}

function formIsEmpty() {
  return !page.form || page.form.lines.length === 0;
}

function checkConnection(button) {
  var label = button.textContent;
  button.disabled = true;
  button.textContent = TRYING;
  return offline().checkConnection().then(function (online) {
    if (page.store) {
      page.store.trang_thai = page.store.trang_thai || {};
      page.store.trang_thai.online = !!online;
    }
    if (online) {
      renderHeader();
      if (formIsEmpty()) return goOnline();
    } else {
      showMessage(STILL_OFFLINE);
    }
  }, function () {}).then(function () {
    button.disabled = false;
    button.textContent = label;
  });
}

function successShown() {
  return !byId("hop-thanh-cong").hidden;
}

function connectionChanged(online) {
  if (!page.store) return;
  page.store.trang_thai = page.store.trang_thai || {};
  page.store.trang_thai.online = !!online;
  renderHeader();
  if (!online || !formIsEmpty() || successShown()) return;
  clearTimeout(page.returnTimer);
  page.returnTimer = setTimeout(function () {
    if (status().online === true && formIsEmpty()) goOnline();
  }, RETURN_DELAY_MS);
}

function pollStatus() {
  offline().status().then(function (answer) {
    if (!answer) return;
    page.store.trang_thai = answer;
    renderHeader();
  }, function () {});
}

// ---- Tabs ----------------------------------------------------------------------------------

// The three list panels are drawn each time their tab is chosen, from the last snapshot read.
var listPanels = {
  "don-tren-may": function (panel) { drawLocalOrders(panel); },
  "don-cu": function (panel) { drawServerOrders(panel); },
  "tong-hop": function (panel) { drawSummary(panel); }
};

function showTab(key) {
  if (TABS.indexOf(key) < 0) return;
  page.tab = key;
  Array.prototype.forEach.call(byId("the-chon").querySelectorAll("button"), function (button) {
    var chosen = button.getAttribute("data-the") === key;
    button.classList.toggle("dang-chon", chosen);
    button.setAttribute("aria-selected", chosen ? "true" : "false");
  });
  TABS.forEach(function (name) {
    byId("ngan-" + name).hidden = name !== key;
  });
  if (listPanels[key]) listPanels[key](byId("ngan-" + key));
}

function today() {
  return localDate(new Date());
}

function make(tag, className, text) {
  var node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

function button(label, className) {
  var node = make("button", className, label);
  node.type = "button";
  return node;
}

function option(value, label) {
  var node = make("option", null, shortText(label, OPTION_CHARS));
  node.value = value;
  return node;
}

// ---- Dialogs: the page's own, in its own words; the focus stays inside while one is open.

var openDialogs = [];

function focusables(dialog) {
  return Array.prototype.filter.call(dialog.querySelectorAll("button, input, select, textarea"), function (node) {
    return !node.disabled && !node.hidden;
  });
}

function openDialog(dialog, first) {
  var known = openDialogs.some(function (open) { return open.node === dialog; });
  if (!known) openDialogs.push({ node: dialog, back: document.activeElement });
  dialog.hidden = false;
  var main = byId("man-chinh");
  if (main) main.inert = true;
  (first || focusables(dialog)[0] || dialog).focus();
}

function closeDialog(dialog) {
  var index = -1;
  openDialogs.forEach(function (open, at) { if (open.node === dialog) index = at; });
  dialog.hidden = true;
  if (index < 0) return;
  var back = openDialogs.splice(index, 1)[0].back;
  if (openDialogs.length === 0) {
    var main = byId("man-chinh");
    if (main) main.inert = false;
  }
  if (back && back.isConnected && typeof back.focus === "function") back.focus();
}

function topDialog() {
  return openDialogs.length > 0 ? openDialogs[openDialogs.length - 1].node : null;
}

// Tab and Shift+Tab go round the open dialog's controls; a focus that still escapes (a click
// behind the dimmed page) is brought back.
function trapFocus() {
  document.addEventListener("keydown", function (event) {
    var dialog = topDialog();
    // Shift+Tab comes from GTK as ISO_Left_Tab, which not every engine names "Tab".
    if (!dialog || (event.key !== "Tab" && event.keyCode !== 9)) return;
    var inside = focusables(dialog);
    if (inside.length === 0) return;
    var at = inside.indexOf(document.activeElement);
    var next = event.shiftKey ? (at <= 0 ? inside.length - 1 : at - 1)
      : (at < 0 || at === inside.length - 1 ? 0 : at + 1);
    event.preventDefault();
    inside[next].focus();
  });
  document.addEventListener("focusin", function (event) {
    var dialog = topDialog();
    if (dialog && !dialog.contains(event.target)) (focusables(dialog)[0] || dialog).focus();
  });
}

// A message in the page's own dialog, instead of the engine's English one.
function showMessage(text) {
  byId("chu-thong-bao").textContent = text;
  openDialog(byId("hop-thong-bao"), byId("nut-dong-thong-bao"));
}

// A question in the page's own dialog; the answer comes once "Tiếp tục" or "Không" (or Escape)
// is pressed. "Không" has the focus, so a stray Enter changes nothing.
var answerQuestion = null;

function askToConfirm(text) {
  byId("chu-xac-nhan").textContent = text;
  openDialog(byId("hop-xac-nhan"), byId("nut-khong"));
  return new Promise(function (done) { answerQuestion = done; });
}

function answer(yes) {
  var done = answerQuestion;
  answerQuestion = null;
  closeDialog(byId("hop-xac-nhan"));
  if (done) done(yes);
}

function wireDialogs() {
  trapFocus();
  byId("nut-dong-thong-bao").addEventListener("click", function () { closeDialog(byId("hop-thong-bao")); });
  byId("hop-thong-bao").addEventListener("keydown", function (event) {
    if (event.key === "Escape") closeDialog(byId("hop-thong-bao"));
  });
  byId("nut-tiep-tuc").addEventListener("click", function () { answer(true); });
  byId("nut-khong").addEventListener("click", function () { answer(false); });
  byId("hop-xac-nhan").addEventListener("keydown", function (event) {
    if (event.key === "Escape") answer(false);
  });
}

// A redraw replaces the controls of a box; the one that had the focus (named by data-tieu-diem)
// gets it back in its new form, so the keyboard goes on where the user was.
function keepingFocus(box, draw) {
  var active = document.activeElement;
  var key = active && box.contains(active) ? active.getAttribute("data-tieu-diem") : null;
  draw();
  if (!key) return;
  var again = box.querySelector('[data-tieu-diem="' + key + '"]');
  if (again) again.focus();
}

export { POLL_MS, OUTSIDE_PROGRAM, LOAD_FAILED, page, offline, status, replaceBody, readSnapshot, loadSnapshot,
  renderHeader, setSaveButtons, goOnline, checkConnection, connectionChanged, pollStatus, showTab,
  today, make, button, option, openDialog, closeDialog, showMessage, askToConfirm, wireDialogs,
  keepingFocus };
