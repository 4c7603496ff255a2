// The offline order page. In a page it starts itself; loaded as a CommonJS module (node tests)
// it only hands out its functions and never touches a document.
(function () {
  "use strict";

  var POLL_MS = 15000;
  var RETURN_DELAY_MS = 8000;
  var DEFAULT_OFFLINE_DAYS = 7;
  var OUTSIDE_PROGRAM = "Trang này chỉ mở được trong ứng dụng Orvane cho máy tính.";
  var LOAD_FAILED = "Không đọc được dữ liệu trên máy: ";
  var STILL_OFFLINE = "Vẫn chưa kết nối được máy chủ. Kiểm tra dây mạng, wifi hoặc modem rồi thử lại.";
  var TRYING = "Đang thử...";
  var TABS = ["tao-don", "don-tren-may", "don-cu", "tong-hop"];

  // ---- Utilities shared by every part of the page -------------------------------------------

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

  // Commands reject with plain texts, the bridge itself with Error objects.
  function errorText(reason) {
    if (reason && reason.message) return String(reason.message);
    return String(reason);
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

  var api = {
    list: list, money: money, plain: plain, formatDateTime: formatDateTime, formatDate: formatDate,
    localDate: localDate, errorText: errorText, escapeHtml: escapeHtml, buildLookups: buildLookups,
    dataLine: dataLine, backOnlineText: backOnlineText, expiredText: expiredText, noDataText: noDataText
  };
  if (typeof module === "object" && module && module.exports) {
    module.exports = api;
    return;
  }

  // ---- The page ------------------------------------------------------------------------------

  var page = {
    store: null,      // the last snapshot
    data: null,       // its data package
    products: {},
    methods: {},
    people: {},
    form: null,       // the order being composed
    tab: "tao-don",
    saved: null,      // the last saved order
    returnTimer: null
  };

  function byId(id) {
    return document.getElementById(id);
  }

  function offline() {
    return window.OrvaneDesktop.offline;
  }

  function status() {
    return page.store.trang_thai || {};
  }

  function replaceBody(text) {
    document.body.textContent = text;
  }

  function loadSnapshot() {
    return offline().readData().then(function (snapshot) {
      page.store = snapshot && typeof snapshot === "object" ? snapshot : {};
      page.data = page.store.du_lieu && typeof page.store.du_lieu === "object" ? page.store.du_lieu : null;
      var maps = buildLookups(page.data);
      page.products = maps.products;
      page.methods = maps.methods;
      page.people = maps.people;
    });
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
      window.alert(errorText(reason));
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
        window.alert(STILL_OFFLINE);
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

  // The three list panels are drawn anew each time their tab is chosen.
  var listPanels = {
    "don-tren-may": function () {},
    "don-cu": function () {},
    "tong-hop": function () {}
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

  // ---- The order form ------------------------------------------------------------------------

  function newOrder() {
    page.form = { type: "service", lines: [] };
  }

  function wireOrderForm() {}

  // ---- Receipt view --------------------------------------------------------------------------

  // Renders and prints one receipt in a print window.
  function startReceipt() {}

  // ---- Start ---------------------------------------------------------------------------------

  function showNoData() {
    var screen = byId("chua-co-du-lieu");
    byId("chu-chua-co-du-lieu").textContent = noDataText(status());
    screen.hidden = false;
    var button = byId("nut-thu-lai-giua");
    button.addEventListener("click", function () { checkConnection(button); });
  }

  function fillBranches() {
    var select = byId("chi-nhanh");
    var branches = list(page.data.chi_nhanh);
    select.textContent = "";
    branches.forEach(function (branch) {
      if (!branch) return;
      var option = document.createElement("option");
      option.value = String(branch.id);
      option.textContent = branch.ten === undefined || branch.ten === null ? "" : String(branch.ten);
      select.appendChild(option);
    });
    byId("hang-chi-nhanh").hidden = branches.length < 2;
  }

  function showMainScreen() {
    fillBranches();
    byId("nut-thu-ket-noi").addEventListener("click", function (event) {
      checkConnection(event.currentTarget);
    });
    byId("nut-ve-phan-mem").addEventListener("click", goOnline);
    byId("nut-ve-phan-mem-dai").addEventListener("click", goOnline);
    byId("the-chon").addEventListener("click", function (event) {
      var button = event.target.closest("button[data-the]");
      if (button) showTab(button.getAttribute("data-the"));
    });
    wireOrderForm();
    newOrder();
    showTab("tao-don");
    byId("man-chinh").hidden = false;
    renderHeader();
    setInterval(pollStatus, POLL_MS);
  }

  function start() {
    if (!window.OrvaneDesktop || !window.OrvaneDesktop.offline) {
      replaceBody(OUTSIDE_PROGRAM);
      return;
    }
    var query = new URLSearchParams(location.search);
    if (query.get("in")) {
      startReceipt(query.get("in"), query.get("ma") || "");
      return;
    }
    loadSnapshot().then(function () {
      if (!page.data) showNoData();
      else showMainScreen();
    }, function (reason) {
      replaceBody(LOAD_FAILED + errorText(reason));
    });
  }

  window.__orvaneKetNoi = connectionChanged;
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
