// The offline order page's utilities and header texts, apart from any document: in a page they
// join `localPage`; loaded as a CommonJS module (node tests) they are its exports.
(function (exported) {
  "use strict";

  var DEFAULT_OFFLINE_DAYS = 7;

  function list(value) {
    return Array.isArray(value) ? value : [];
  }

  function isText(value) {
    return typeof value === "string" && value !== "";
  }

  function pad(number, width) {
    var text = String(number);
    while (text.length < width) text = "0" + text;
    return text;
  }


  function textOf(value) {
    return value === null || value === undefined ? "" : String(value);
  }

  // A sum part: numbers and numeric texts count, anything else is 0.
  function amount(value) {
    var number = typeof value === "number" || (typeof value === "string" && value.trim() !== "")
      ? Number(value) : NaN;
    return isFinite(number) ? number : 0;
  }

  function money(value) {
    var number = typeof value === "number" || (typeof value === "string" && value.trim() !== "")
      ? Number(value) : NaN;
    if (!isFinite(number)) number = 0;
    var whole = Math.round(number);
    var digits = String(Math.abs(whole)).replace(/\B(?=(\d{3})+(?!\d))/g, ".");
    return (whole < 0 ? "-" : "") + digits + " ₫";
  }

  // Search form: "Lân", "LAN" and "lan" all become "lan".
  function plain(text) {
    if (text === null || text === undefined) return "";
    return String(text).toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "")
      .replace(/đ/g, "d");
  }

  function formatDateTime(text) {
    if (!isText(text)) return "";
    var moment = new Date(text);
    if (isNaN(moment.getTime())) return "";
    return pad(moment.getHours(), 2) + ":" + pad(moment.getMinutes(), 2) + " " +
      pad(moment.getDate(), 2) + "/" + pad(moment.getMonth() + 1, 2) + "/" + pad(moment.getFullYear(), 4);
  }

  function formatDate(key) {
    if (!isText(key)) return "";
    return key.split("-").reverse().join("/");
  }

  function localDate(moment) {
    var date = moment instanceof Date ? moment : new Date(moment);
    return pad(date.getFullYear(), 4) + "-" + pad(date.getMonth() + 1, 2) + "-" + pad(date.getDate(), 2);
  }


  // For markup built as text; the page itself fills elements through textContent.
  function escapeHtml(text) {
    return String(text === null || text === undefined ? "" : text).replace(/[&<>"']/g, function (c) {
      return { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" }[c];
    });
  }

  // Lookup maps of a data package: items and payment methods by id, person names by phone.
  function buildLookups(data) {
    var products = {};
    var methods = {};
    var people = {};
    if (data) {
      list(data.mat_hang).forEach(function (item) { if (item) products[item.id] = item; });
      list(data.hinh_thuc_thanh_toan).forEach(function (method) { if (method) methods[method.id] = method; });
      list(data.ky_thuat_vien).forEach(function (person) {
        if (person && person.so_dien_thoai !== undefined) people[person.so_dien_thoai] = person.ten;
      });
      list(data.chuc_danh).forEach(function (title) {
        list(title && title.nhan_vien).forEach(function (person) {
          if (person && person.so_dien_thoai !== undefined) people[person.so_dien_thoai] = person.ten;
        });
      });
    }
    return { products: products, methods: methods, people: people };
  }

  // ---- Header texts ----------------------------------------------------------------------------

  function dataLine(status) {
    var line = isText(status.user_name) ? "Người tạo đơn: " + status.user_name + " · " : "";
    line += "Dữ liệu cập nhật " + formatDateTime(status.synced_at);
    if (status.expired) return line + " · đã quá hạn";
    var left = Math.max(Math.floor(Number(status.seconds_left) || 0), 0);
    var days = Math.floor(left / 86400);
    var hours = Math.floor((left % 86400) / 3600);
    return line + " · còn dùng được " + (days > 0 ? days + " ngày " : "") + hours + " giờ";
  }

  function pendingCount(status) {
    var count = Number(status.pending_count);
    return isFinite(count) && count > 0 ? count : 0;
  }

  function backOnlineText(status) {
    var count = pendingCount(status);
    return count > 0
      ? 'Bấm "Về phần mềm" để gửi ' + count + " đơn trên máy lên phần mềm."
      : 'Bấm "Về phần mềm" để làm tiếp trên phần mềm.';
  }

  function expiredText(status) {
    var days = status.offline_days === undefined || status.offline_days === null
      ? DEFAULT_OFFLINE_DAYS : status.offline_days;
    return "Dữ liệu trên máy đã cũ hơn " + days + " ngày nên không tạo đơn mới được. " +
      "Cần có mạng để cập nhật. Đơn đã tạo vẫn xem và in lại được.";
  }

  function noDataText(status) {
    var text = "Khi có mạng, mở phần mềm trong ứng dụng và đăng nhập bằng tài khoản được tạo đơn. " +
      "Máy tự lấy dữ liệu trong vòng 30 giây, sau đó mất mạng vẫn tạo đơn được.";
    var count = pendingCount(status || {});
    if (count > 0) text += "\n\nMáy còn " + count + " đơn chưa gửi, sẽ tự gửi khi có mạng.";
    return text;
  }

  Object.assign(exported, {
    list: list,
    isText: isText,
    textOf: textOf,
    amount: amount,
    money: money,
    plain: plain,
    formatDateTime: formatDateTime,
    formatDate: formatDate,
    localDate: localDate,
    escapeHtml: escapeHtml,
    buildLookups: buildLookups,
    dataLine: dataLine,
    pendingCount: pendingCount,
    backOnlineText: backOnlineText,
    expiredText: expiredText,
    noDataText: noDataText
  });
})(typeof module === "object" && module.exports ? module.exports : (self.localPage = self.localPage || {}));
