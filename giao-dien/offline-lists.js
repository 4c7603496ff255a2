// The tabs "Đơn trên máy", "Đơn 90 ngày" and "Tổng hợp theo ngày".

import { errorText } from "./shared.js";
import { list, isText, textOf, money, formatDateTime, formatDate, quantityText,
  shortText } from "./offline-core.js";
import { localOrderBadge, serverOrderBadge, localOrderCustomer, searchServerOrders,
  dailySummary } from "./offline-lists-logic.js";
import { page, offline, loadSnapshot, renderHeader, make, button,
  showMessage } from "./offline-page.js";

var LOCAL_LIST_NOTE = 'Đơn tạo trên máy này lúc mất mạng. "Chờ gửi" sẽ tự gửi lên khi có mạng và ' +
  "trang phần mềm đang mở. Đơn đã gửi giữ ở đây 7 ngày.";
var SUMMARY_NOTE = "Tiền theo ngày xuất hoá đơn, tính từ đơn 90 ngày trên máy và đơn tạo lúc mất mạng " +
  "chưa có trong dữ liệu. Số chính xác xem ở Báo cáo khi có mạng.";

function printReceipt(kind, id) {
  return offline().print(kind, id).then(null, function (reason) {
    showMessage("Không mở được cửa sổ in: " + errorText(reason));
  });
}

function listTable(heads, amountColumn) {
  var table = make("table", "bang-don");
  var row = table.createTHead().insertRow();
  heads.forEach(function (head, index) {
    row.appendChild(make("th", index === amountColumn ? "so" : "", head));
  });
  table.createTBody();
  return table;
}

function listCell(row, className, text, under) {
  var cell = make("td", className, text);
  (under || []).forEach(function (line) {
    if (line) cell.appendChild(make("div", "phu-nho", line));
  });
  row.appendChild(cell);
  return cell;
}

function badgeNode(badge) {
  return make("span", "nhan-trang-thai " + badge.colour, badge.text);
}

function listButton(label, onClick) {
  var node = button(label, "nho");
  node.addEventListener("click", onClick);
  return node;
}

// Empties a list panel and gives it its note and the holder of its table.
function listHolder(panel, note, id) {
  panel.textContent = "";
  if (note) panel.appendChild(make("p", "ghi-chu-ngan", note));
  var holder = make("div", "khung-bang");
  holder.id = id;
  panel.appendChild(holder);
  return holder;
}

function drawLocalOrders(panel) {
  var holder = listHolder(panel, LOCAL_LIST_NOTE, "danh-sach-tren-may");
  var orders = list(page.store && page.store.don_tren_may).filter(Boolean);
  if (orders.length === 0) {
    holder.appendChild(make("p", "trong-ngan", "Chưa có đơn nào tạo trên máy này."));
    return;
  }
  var table = listTable(["Mã tạm", "Tạo lúc", "Khách", "Tổng", "Trạng thái", ""], 3);
  orders.forEach(function (order) {
    var payload = order.payload && typeof order.payload === "object" ? order.payload : {};
    var result = order.result && typeof order.result === "object" ? order.result : {};
    var row = table.tBodies[0].insertRow();
    var code = listCell(row, "nguyen", "");
    code.appendChild(make("b", "", textOf(payload.ma_tam)));
    if (isText(result.ma_don)) code.appendChild(make("div", "phu-nho", "Mã đơn " + result.ma_don));
    listCell(row, "nguyen", formatDateTime(payload.tao_luc));
    listCell(row, "", localOrderCustomer(payload));
    listCell(row, "so", money(payload.tong));
    var remarks = list(result.ghi_chu).map(textOf).join(" ");
    var state = listCell(row, "");
    state.appendChild(badgeNode(localOrderBadge(order)));
    [isText(order.error) ? order.error : "", remarks].forEach(function (line) {
      if (line) state.appendChild(make("div", "phu-nho", line));
    });
    var buttons = listCell(row, "nut-hang");
    buttons.appendChild(listButton("In lại", function () { printReceipt("may", order.uid); }));
    if (order.state === "loi") {
      buttons.appendChild(listButton("Gửi lại", function () {
        offline().retry(order.uid).then(function () {
          return loadSnapshot().then(function () {
            renderHeader();
            if (page.tab === "don-tren-may") drawLocalOrders(panel);
          });
        }).then(null, function () {});
      }));
    }
  });
  holder.appendChild(table);
}

// A server order's row is made the first time it is shown and kept with the order; a keystroke
// puts the rows that match in place, a batch at a time, the next batch as the end of the table
// comes near the view. Every match up to the 200 is still there to scroll (or tab) to.
var ROW_BATCH = 25;
var serverRows = new WeakMap();

function serverOrderRow(order) {
  var row = serverRows.get(order);
  if (row) return row;
  row = document.createElement("tr");
  listCell(row, "nguyen").appendChild(make("b", "", textOf(order.ma)));
  // A time that is not a time text is shown as the data gives it, among the undated.
  var time = isText(order.xuat_luc) ? order.xuat_luc : order.tao_luc;
  var when = formatDateTime(time);
  listCell(row, when ? "nguyen" : "", when || "Không rõ ngày", when ? [] : [shortText(time, 40)]);
  listCell(row, "", textOf(order.ten_khach), [textOf(order.so_dien_thoai)]);
  listCell(row, "", list(order.dong).filter(Boolean).map(function (line) {
    return textOf(line.ten) + " × " + quantityText(line.so_luong);
  }).join(", "));
  listCell(row, "so", money(order.tong));
  listCell(row, "").appendChild(badgeNode(serverOrderBadge(order.trang_thai)));
  listCell(row, "nut-hang").appendChild(listButton("In lại", function () {
    printReceipt("don", textOf(order.id));
  }));
  serverRows.set(order, row);
  return row;
}

function drawServerOrders(panel) {
  var holder = listHolder(panel, "", "danh-sach-don-cu");
  var search = make("input", "o-nhap o-tim-don-cu");
  search.id = "tim-don-cu";
  search.type = "search";
  search.autocomplete = "off";
  search.spellcheck = false;
  search.placeholder = "Tìm theo mã đơn, số điện thoại hoặc tên khách";
  panel.insertBefore(search, holder);

  var table = listTable(["Mã đơn", "Ngày", "Khách", "Dịch vụ", "Tổng", "Trạng thái", ""], 4);
  var body = table.tBodies[0];
  var none = make("p", "trong-ngan", "Không có đơn phù hợp.");
  var end = make("div", "cuoi-bang");
  var count = make("p", "ghi-chu-ngan");
  [table, none, end, count].forEach(function (node) { holder.appendChild(node); });
  var rows = [];
  var drawn = 0;
  var watched = typeof IntersectionObserver === "function";
  var more = function () {
    // Without an observer to ask for more, every match goes in at once.
    var until = watched ? Math.min(drawn + ROW_BATCH, rows.length) : rows.length;
    var batch = document.createDocumentFragment();
    for (; drawn < until; drawn++) batch.appendChild(serverOrderRow(rows[drawn]));
    body.appendChild(batch);
    end.hidden = drawn >= rows.length;
  };
  if (watched) {
    // Watched from the table's own box, which scrolls on its own when the list fills the screen.
    new IntersectionObserver(function (seen) {
      if (seen.some(function (entry) { return entry.isIntersecting; })) more();
    }, { root: holder, rootMargin: "600px 0px" }).observe(end);
  }
  var draw = function () {
    var found = searchServerOrders(page.data && page.data.don, search.value);
    rows = found.shown;
    drawn = 0;
    body.textContent = "";
    table.hidden = rows.length === 0;
    none.hidden = rows.length > 0;
    count.hidden = found.matched <= rows.length;
    count.textContent = count.hidden ? "" : "Đang hiện " + rows.length + " / " + found.matched + " đơn. Gõ để tìm đơn cũ hơn.";
    more();
  };
  search.addEventListener("input", draw);
  draw();
}

// The sums of one data package and one list of local orders, and their table, are made once: a
// snapshot read anew brings new ones.
var summaries = new WeakMap();

function summaryOf(data, localOrders) {
  var known = data ? summaries.get(data) : null;
  if (known && known.localOrders === localOrders) return known;
  known = { localOrders: localOrders, summary: dailySummary(data, localOrders), table: null };
  if (data) summaries.set(data, known);
  return known;
}

function summaryTable(summary) {
  var table = listTable(["Ngày", "Số đơn", "Tổng tiền"].concat(summary.methods), -1);
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (cell, index) {
    if (index > 0) cell.className = "so";
  });
  summary.days.forEach(function (day) {
    var row = table.tBodies[0].insertRow();
    listCell(row, "nguyen", day.date === null ? "Không rõ ngày" : formatDate(day.date));
    listCell(row, "so", String(day.count));
    listCell(row, "so").appendChild(make("b", "", money(day.total)));
    if (day.unreadable > 0) {
      row.cells[2].appendChild(make("div", "phu-nho", day.unreadable + " đơn có số tiền không đọc được, không cộng vào"));
    }
    summary.methods.forEach(function (name) {
      listCell(row, "so", day.methods.has(name) ? money(day.methods.get(name)) : "–");
    });
  });
  return table;
}

function preparedSummary(data, localOrders) {
  var known = summaryOf(data, localOrders);
  if (!known.table && known.summary.days.length > 0) known.table = summaryTable(known.summary);
  return known;
}

// After a snapshot loads, what the 90-day list and the summary show first is made once keys and
// mouse have been left alone for a moment, a piece at a time, so that opening either tab does
// not wait on ten thousand orders and typing the next order does not wait on the preparation.
var QUIET_MS = 1500;
var lastInput = null;

function whenQuiet(work) {
  if (lastInput === null) {
    lastInput = -Infinity;
    ["keydown", "pointerdown"].forEach(function (type) {
      document.addEventListener(type, function () { lastInput = performance.now(); }, true);
    });
  }
  var wait = function () {
    var quiet = performance.now() - lastInput;
    if (quiet >= QUIET_MS) work();
    else setTimeout(wait, QUIET_MS - quiet);
  };
  setTimeout(wait, QUIET_MS);
}

function prepareLists() {
  var data = page.data;
  var localOrders = page.store && page.store.don_tren_may;
  // A snapshot read since then brings its own.
  var current = function () { return data && page.data === data; };
  whenQuiet(function () {
    if (!current()) return;
    searchServerOrders(data.don, "").shown.slice(0, ROW_BATCH).forEach(serverOrderRow);
    whenQuiet(function () { if (current()) preparedSummary(data, localOrders); });
  });
}

function drawSummary(panel) {
  var holder = listHolder(panel, SUMMARY_NOTE, "bang-tong-hop");
  var known = preparedSummary(page.data, page.store && page.store.don_tren_may);
  if (!known.table) {
    holder.appendChild(make("p", "trong-ngan", "Chưa có đơn nào trong 90 ngày."));
    return;
  }
  holder.appendChild(known.table);
}

export { drawLocalOrders, drawServerOrders, drawSummary, prepareLists };
