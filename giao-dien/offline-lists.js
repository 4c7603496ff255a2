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

// Long tables take their rows a batch at a time, the first batch at once and the next as the end
// of the table comes near the view: a batch is a little more than a screen of rows (58 px high in
// the 90-day list, 38 in the summary, below the tabs of a 1,920 x 1,080 window). Every row is
// still there to scroll (or tab) to.
var ORDER_BATCH = 16;
var SUMMARY_BATCH = 25;

// Gives the function that puts a new list of items in `body`, as rows made by `rowOf`.
function rowsInBatches(holder, body, end, size, rowOf) {
  var items = [];
  var drawn = 0;
  var observer = null;
  var more = function () {
    // Without an observer to ask for more, every row goes in at once.
    var until = observer ? Math.min(drawn + size, items.length) : items.length;
    var batch = document.createDocumentFragment();
    for (; drawn < until; drawn++) batch.appendChild(rowOf(items[drawn]));
    body.appendChild(batch);
    end.hidden = drawn >= items.length;
    // The observer speaks when the end comes into reach, not while it stays there: a fresh look
    // after each batch brings the next while the end is still near, in a tall window, after a
    // quick scroll, or stacked, where the page scrolls and the table's box holds every row.
    if (observer && !end.hidden) {
      observer.unobserve(end);
      observer.observe(end);
    }
  };
  if (typeof IntersectionObserver === "function") {
    // Watched from the table's own box, which scrolls on its own when the list fills the screen.
    observer = new IntersectionObserver(function (seen) {
      // A list drawn anew leaves this one's rows to the new one.
      if (!end.isConnected) observer.disconnect();
      else if (seen.some(function (entry) { return entry.isIntersecting; })) more();
    }, { root: holder, rootMargin: "300px 0px" });
  }
  return function (next) {
    items = next;
    drawn = 0;
    body.textContent = "";
    more();
  };
}

// A server order's row is made the first time it is shown and kept with the order.
var SERVER_ORDER_HEADS = ["Mã đơn", "Ngày", "Khách", "Dịch vụ", "Tổng", "Trạng thái", ""];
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

  var table = listTable(SERVER_ORDER_HEADS, 4);
  var none = make("p", "trong-ngan", "Không có đơn phù hợp.");
  var end = make("div", "cuoi-bang");
  var count = make("p", "ghi-chu-ngan");
  [table, none, end, count].forEach(function (node) { holder.appendChild(node); });
  var show = rowsInBatches(holder, table.tBodies[0], end, ORDER_BATCH, serverOrderRow);
  var draw = function () {
    var found = searchServerOrders(page.data && page.data.don, search.value);
    var shown = found.shown.length;
    table.hidden = shown === 0;
    none.hidden = shown > 0;
    count.hidden = found.matched <= shown;
    count.textContent = count.hidden ? "" : "Đang hiện " + shown + " / " + found.matched + " đơn. Gõ để tìm đơn cũ hơn.";
    show(found.shown);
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

// The summary's table, with every day's row in it, and the rows.
function summaryTable(summary) {
  var heads = ["Ngày", "Số đơn", "Tổng tiền"].concat(summary.methods);
  var table = listTable(heads, -1);
  var longest = heads.map(function () { return ""; });
  var negative = heads.map(function () { return false; });
  var longestNote = "";
  var add = function (row, column, text, bold) {
    var unsigned = text.replace(/^-/, "");
    if (unsigned !== text) negative[column] = true;
    if (unsigned.length > longest[column].length) longest[column] = unsigned;
    var node = listCell(row, column === 0 ? "nguyen" : "so", bold ? "" : text);
    if (bold) node.appendChild(make("b", "", text));
    return node;
  };
  summary.days.forEach(function (day) {
    var row = table.tBodies[0].insertRow();
    add(row, 0, day.date === null ? "Không rõ ngày" : formatDate(day.date));
    add(row, 1, String(day.count));
    var total = add(row, 2, money(day.total), true);
    if (day.unreadable > 0) {
      var note = day.unreadable + " đơn có số tiền không đọc được, không cộng vào";
      if (note.length > longestNote.length) longestNote = note;
      total.appendChild(make("div", "phu-nho", note));
    }
    summary.methods.forEach(function (name, index) {
      add(row, 3 + index, day.methods.has(name) ? money(day.methods.get(name)) : "–");
    });
  });
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (head, column) {
    if (column > 0) head.className = "so";
  });
  // The first day holds each column's longest texts, unseen: the columns are as wide with the
  // first batch of days as with them all. Digits are all one width in these cells, so the
  // longest text is the widest; a minus, narrower, goes before it where any amount has one.
  var first = table.tBodies[0].rows[0];
  if (first) {
    Array.prototype.forEach.call(first.cells, function (cell, column) {
      cell.setAttribute("data-rong", (negative[column] ? "-" : "") + longest[column]);
    });
    first.cells[2].classList.add("dam");
    if (longestNote) first.cells[2].setAttribute("data-ghi-chu", longestNote);
  }
  return table;
}

function preparedSummary(data, localOrders) {
  var known = summaryOf(data, localOrders);
  if (!known.table && known.summary.days.length > 0) {
    known.table = summaryTable(known.summary);
    known.rows = Array.prototype.slice.call(known.table.tBodies[0].rows);
  }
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

// A table laid out once out of sight leaves the engine its fonts and text measures, which the
// first opening of a tab would otherwise wait for.
function layOutOnce(table) {
  var stage = make("div", "lay-truoc");
  stage.appendChild(table);
  document.body.appendChild(stage);
  void stage.offsetHeight;
  stage.remove();
}

function prepareLists() {
  var data = page.data;
  var localOrders = page.store && page.store.don_tren_may;
  // A snapshot read since then brings its own.
  var current = function () { return data && page.data === data; };
  // Rows and tables in the document, shown or in a hidden panel, stay where they are.
  whenQuiet(function () {
    if (!current()) return;
    var table = listTable(SERVER_ORDER_HEADS, 4);
    searchServerOrders(data.don, "").shown.slice(0, ORDER_BATCH).forEach(function (order) {
      var row = serverOrderRow(order);
      if (!row.isConnected) table.tBodies[0].appendChild(row);
    });
    layOutOnce(table);
    whenQuiet(function () {
      if (!current()) return;
      var known = preparedSummary(data, localOrders);
      if (!known.table || known.table.isConnected) return;
      known.rows.forEach(function (row) { known.table.tBodies[0].appendChild(row); });
      layOutOnce(known.table);
    });
  });
}

function drawSummary(panel) {
  var holder = listHolder(panel, SUMMARY_NOTE, "bang-tong-hop");
  var known = preparedSummary(page.data, page.store && page.store.don_tren_may);
  if (!known.table) {
    holder.appendChild(make("p", "trong-ngan", "Chưa có đơn nào trong 90 ngày."));
    return;
  }
  var end = make("div", "cuoi-bang");
  holder.appendChild(known.table);
  holder.appendChild(end);
  rowsInBatches(holder, known.table.tBodies[0], end, SUMMARY_BATCH, function (row) { return row; })(known.rows);
}

export { drawLocalOrders, drawServerOrders, drawSummary, prepareLists };
