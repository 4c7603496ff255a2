// What the order lists and the daily summary show, apart from any document.
(function (core, receipts, exported) {
  "use strict";

  var list = core.list, isText = core.isText, textOf = core.textOf, dong = core.dong,
    plain = core.plain, localDate = core.localDate, buildLookups = core.buildLookups;

  var methodName = receipts.methodName;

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

  // The server's orders, newest first, that match the search text: at most 200, and how many matched.
  function searchServerOrders(orders, search) {
    var sorted = list(orders).filter(Boolean).slice().sort(function (a, b) {
      return textOf(b.tao_luc).localeCompare(textOf(a.tao_luc));
    });
    var text = textOf(search).trim();
    var matched = sorted;
    if (text !== "") {
      var form = plain(text);
      var digits = text.replace(/\D/g, "");
      matched = sorted.filter(function (order) {
        if (plain(order.ma).indexOf(form) >= 0 || plain(order.ten_khach).indexOf(form) >= 0) return true;
        return digits.length >= 3 && textOf(order.so_dien_thoai).replace(/\D/g, "").indexOf(digits) >= 0;
      });
    }
    return { shown: matched.slice(0, SHOWN_ORDERS), matched: matched.length };
  }

  // Money per local day and payment method name, from the server's invoiced orders and the local
  // orders the data does not hold yet.
  function dailySummary(data, localOrders) {
    var methods = buildLookups(data).methods;
    // Maps and sets: a method named "__proto__" or "constructor" is a name like any other.
    var days = new Map();
    var names = new Set();
    var add = function (moment, total, payments) {
      if (!isText(moment) || isNaN(new Date(moment).getTime())) return;
      var key = localDate(moment);
      if (!days.has(key)) days.set(key, { date: key, count: 0, total: 0, methods: new Map() });
      var day = days.get(key);
      day.count += 1;
      day.total += dong(total);
      payments.forEach(function (payment) {
        names.add(payment.name);
        day.methods.set(payment.name, (day.methods.get(payment.name) || 0) + dong(payment.amount));
      });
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
    var methodNames = rows.length === 0 ? [] : Array.from(names).sort();
    return { methods: methodNames, days: rows };
  }

  Object.assign(exported, {
    localOrderBadge: localOrderBadge,
    serverOrderBadge: serverOrderBadge,
    localOrderCustomer: localOrderCustomer,
    searchServerOrders: searchServerOrders,
    dailySummary: dailySummary
  });
})(typeof module === "object" && module.exports ? require("./offline-core.js") : self.localPage,
   typeof module === "object" && module.exports ? require("./offline-receipt-logic.js") : self.localPage,
   typeof module === "object" && module.exports ? module.exports : (self.localPage = self.localPage || {}));
