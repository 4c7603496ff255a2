// What the order lists and the daily summary show, apart from any document.

import { list, isText, textOf, dong, plain, localDate, timeOf,
  buildLookups } from "./offline-core.js";
import { methodName } from "./offline-receipt-logic.js";

var SHOWN_ORDERS = 200;
var SUMMARY_DAYS = 90;

function localOrderBadge(order) {
  if (order.state === "cho-gui") return { text: "Chờ gửi", colour: "vang" };
  if (order.state === "loi") return { text: "Máy chủ chưa nhận", colour: "do" };
  if (order.result && order.result.trang_thai === "can-xu-ly") {
    return { text: "Đã gửi · quản lý cần xem", colour: "vang" };
  }
  return { text: "Đã gửi", colour: "xanh" };
}

function serverOrderBadge(state) {
  if (state === "da-huy") return { text: "Đã huỷ", colour: "do" };
  if (state === "nhap") return { text: "Đơn nháp", colour: "xam" };
  return { text: "Đã xuất hoá đơn", colour: "xanh" };
}

function localOrderCustomer(payload) {
  var customer = payload && payload.khach && typeof payload.khach === "object" ? payload.khach : null;
  if (!customer) return "Khách vãng lai";
  return textOf(customer.ten) || textOf(customer.so_dien_thoai) || "Khách vãng lai";
}

// The server's orders, newest first, with their search forms: made once for a data package and
// kept with it, so that a keystroke only compares texts. An order whose time cannot be read
// goes last, in the data's order.
var serverOrderIndexes = new WeakMap();

function serverOrderIndex(orders) {
  var known = serverOrderIndexes.get(orders);
  if (known) return known;
  // A customer has many orders: each name's search form is made once.
  var names = new Map();
  var nameForm = function (name) {
    var key = textOf(name);
    if (!names.has(key)) names.set(key, plain(key));
    return names.get(key);
  };
  // Only an object is an order; its row is kept by the object.
  var records = list(orders).filter(function (order) { return order !== null && typeof order === "object"; });
  var index = records.map(function (order, position) {
    return { order: order, position: position, time: timeOf(order.tao_luc), code: plain(order.ma),
             name: nameForm(order.ten_khach), phone: textOf(order.so_dien_thoai).replace(/\D/g, "") };
  });
  index.sort(function (a, b) {
    if (a.time === null || b.time === null) return a.time === b.time ? a.position - b.position : a.time === null ? 1 : -1;
    return b.time - a.time || a.position - b.position;
  });
  if (Array.isArray(orders)) serverOrderIndexes.set(orders, index);
  return index;
}

// The server's orders, newest first, that match the search text: at most 200, and how many matched.
function searchServerOrders(orders, search) {
  var index = serverOrderIndex(orders);
  var text = textOf(search).trim();
  var matched = index;
  if (text !== "") {
    var form = plain(text);
    var digits = text.replace(/\D/g, "");
    matched = index.filter(function (entry) {
      if (entry.code.indexOf(form) >= 0 || entry.name.indexOf(form) >= 0) return true;
      return digits.length >= 3 && entry.phone.indexOf(digits) >= 0;
    });
  }
  return {
    shown: matched.slice(0, SHOWN_ORDERS).map(function (entry) { return entry.order; }),
    matched: matched.length
  };
}

// Money per local day and payment method name, from the server's invoiced orders and the local
// orders the data does not hold yet. An order without a readable time is counted among the
// undated (the row with no date, last); one with an amount that cannot be read is counted, its
// readable amounts summed, and named among the day's unreadable ones.
function dailySummary(data, localOrders) {
  var methods = buildLookups(data).methods;
  // Maps and sets: a method named "__proto__" or "constructor" is a name like any other.
  var days = new Map();
  var names = new Set();
  var undated = { date: null, count: 0, total: 0, unreadable: 0, methods: new Map() };
  var add = function (moment, total, payments) {
    var millis = timeOf(moment);
    var key = millis === null ? null : localDate(millis);
    if (key !== null && !days.has(key)) {
      days.set(key, { date: key, count: 0, total: 0, unreadable: 0, methods: new Map() });
    }
    var day = key === null ? undated : days.get(key);
    var readable = dong(total) !== null;
    day.count += 1;
    day.total += dong(total) || 0;
    payments.forEach(function (payment) {
      var paid = dong(payment.amount);
      if (paid === null) readable = false;
      names.add(payment.name);
      day.methods.set(payment.name, (day.methods.get(payment.name) || 0) + (paid || 0));
    });
    if (!readable) day.unreadable += 1;
  };
  var known = new Set();
  list(data && data.don).forEach(function (order) {
    if (!order) return;
    if (order.ma !== undefined && order.ma !== null) known.add(textOf(order.ma));
    if (order.trang_thai !== "da-xuat") return;
    add(order.xuat_luc, order.tong, list(order.thanh_toan).filter(Boolean).map(function (payment) {
      return { name: isText(payment.ten) ? payment.ten : "Khác", amount: payment.so_tien };
    }));
  });
  list(localOrders).forEach(function (order) {
    if (!order) return;
    var code = order.result && typeof order.result === "object" ? order.result.ma_don : undefined;
    if (code !== undefined && code !== null && known.has(textOf(code))) return;
    var payload = order.payload && typeof order.payload === "object" ? order.payload : {};
    add(payload.tao_luc, payload.tong, list(payload.thanh_toan).filter(Boolean).map(function (payment) {
      return { name: methodName(methods, payment.hinh_thuc_id), amount: payment.so_tien };
    }));
  });
  var rows = Array.from(days.keys()).sort().reverse().slice(0, SUMMARY_DAYS).map(function (key) {
    return days.get(key);
  });
  if (undated.count > 0) rows.push(undated);
  var methodNames = rows.length === 0 ? [] : Array.from(names).sort();
  return { methods: methodNames, days: rows };
}

export { localOrderBadge, serverOrderBadge, localOrderCustomer, searchServerOrders, dailySummary };
