// The "Tạo đơn" panel: items, customer, lines, payments and saving.

import { byId, errorText } from "./shared.js";
import { list, isText, textOf, money, formatDate, shortText } from "./offline-core.js";
import { SERVICE, RETAIL, kindWord, amountOf, grouped, itemPrice, hasMinus, serviceSlots, lineTotal,
  totals, paymentSum, paymentsMatch, isCardMethod, cardBalance, usablePrepaids, newForm, buildOrder,
  offeredItems, itemGroups, itemMatches, orderProblems, searchForm, customerSuggestions, byName,
  technicianOrder } from "./offline-entry-logic.js";
import { page, offline, loadSnapshot, renderHeader, setSaveButtons, today, make, button, option,
  openDialog, closeDialog, showMessage, askToConfirm, keepingFocus } from "./offline-page.js";

// Twelve digits with their dots: "123.456.789.012".
var AMOUNT_FIELD_LENGTH = 15;
var NEGATIVE_AMOUNT = "Số tiền không được âm.";
// What one name from the data may take in a tile, a line, a suggestion or a button; the order
// keeps the whole name.
var NAME_CHARS = 120;

var form = {
  group: null,       // chosen item group, null = all
  lineCounter: 0,
  saving: false
};

function canSellProducts() {
  var user = page.data.nguoi_dung;
  return !!user && user.tao_don_san_pham === true && page.items.some(function (entry) {
    return entry.item.loai === "san-pham";
  });
}

function drawTypeSwitch() {
  byId("chon-loai").hidden = !canSellProducts();
  Array.prototype.forEach.call(byId("chon-loai").querySelectorAll("button"), function (node) {
    node.classList.toggle("dang-chon", node.getAttribute("data-loai") === page.form.type);
  });
  byId("tim-mat-hang").placeholder = page.form.type === RETAIL
    ? "Tìm sản phẩm theo tên hoặc mã" : "Tìm dịch vụ theo tên hoặc mã";
}

function drawGroups() {
  var box = byId("nhom-mat-hang");
  var groups = itemGroups(page, page.form.type);
  box.textContent = "";
  if (groups.length < 2) return;
  var all = button("Tất cả", form.group === null ? "dang-chon" : "");
  all.setAttribute("data-nhom", "");
  box.appendChild(all);
  groups.forEach(function (group, index) {
    var node = button(shortText(group.ten, NAME_CHARS), textOf(group.id) === form.group ? "dang-chon" : "");
    node.setAttribute("data-nhom", String(index));
    box.appendChild(node);
  });
}

// The tiles that match are put in the grid a batch at a time, the next batch when the end of
// the grid comes near the view: a keystroke costs a batch, not every item of the spa, and every
// match is still there to scroll (or tab) to. A tile is made the first time it is shown and
// kept for the type and data package.
var TILE_BATCH = 60;
var tileSet = { items: null, type: null, entries: [], nodes: [], matched: [], drawn: 0, end: null, empty: null };

function tileNote(item) {
  var parts = [];
  if (isText(textOf(item.ma))) parts.push(textOf(item.ma));
  if (item.phut !== undefined && item.phut !== null && item.phut !== "") parts.push(item.phut + " phút");
  if (item.dich_vu_them === true) parts.push("dịch vụ thêm");
  return parts.join(" · ");
}

function tileNode(index) {
  if (tileSet.nodes[index]) return tileSet.nodes[index];
  var item = tileSet.entries[index].item;
  var tile = button(null, "o-mat-hang");
  tile.setAttribute("data-so", String(index));
  tile.title = textOf(item.ten);
  tile.appendChild(make("span", "ten", shortText(item.ten, NAME_CHARS)));
  tile.appendChild(make("span", "ma", shortText(tileNote(item), NAME_CHARS)));
  // An item is sold only at a price the data says: without one, the tile says why and adds nothing.
  var price = itemPrice(item);
  tile.appendChild(make("span", "gia", price !== null ? money(price)
    : item.gia === undefined || item.gia === null || item.gia === "" ? "Chưa có giá, chưa bán được"
    : "Giá " + shortText(JSON.stringify(item.gia), 40) + " không đọc được, chưa bán được"));
  tile.disabled = price === null;
  tileSet.nodes[index] = tile;
  return tile;
}

function startTiles() {
  tileSet.drawn = 0;
  tileSet.items = page.items;
  tileSet.type = page.form.type;
  tileSet.entries = offeredItems(page, page.form.type);
  tileSet.nodes = [];
  tileSet.empty = make("p", "trong", "Không có " + kindWord(page.form.type) + " phù hợp.");
  tileSet.end = make("div", "cuoi-luoi");
  if (typeof IntersectionObserver === "function") {
    // Watched from the items' column, which scrolls on its own when it stands beside the order.
    new IntersectionObserver(function (seen) {
      if (seen.some(function (entry) { return entry.isIntersecting; })) moreTiles();
    }, { root: document.querySelector(".cot-mat-hang"), rootMargin: "600px 0px" }).observe(tileSet.end);
  }
}

function moreTiles() {
  var batch = document.createDocumentFragment();
  // Without an observer to ask for more, every match goes in at once.
  var until = typeof IntersectionObserver === "function"
    ? Math.min(tileSet.drawn + TILE_BATCH, tileSet.matched.length) : tileSet.matched.length;
  for (; tileSet.drawn < until; tileSet.drawn++) batch.appendChild(tileNode(tileSet.matched[tileSet.drawn]));
  byId("luoi-mat-hang").insertBefore(batch, tileSet.end);
  tileSet.end.hidden = tileSet.drawn >= tileSet.matched.length;
}

function drawTiles() {
  if (tileSet.items !== page.items || tileSet.type !== page.form.type) startTiles();
  var search = searchForm(byId("tim-mat-hang").value);
  tileSet.matched = [];
  tileSet.entries.forEach(function (entry, index) {
    if (itemMatches(entry, form.group, search)) tileSet.matched.push(index);
  });
  var grid = byId("luoi-mat-hang");
  if (tileSet.end.parentNode !== grid) {
    grid.textContent = "";
    grid.appendChild(tileSet.empty);
    grid.appendChild(tileSet.end);
  }
  tileSet.empty.hidden = tileSet.matched.length > 0;
  // The tiles that stay where they were are left alone; only the others move in or out.
  var wanted = Math.min(TILE_BATCH, tileSet.matched.length);
  var at = tileSet.empty.nextSibling;
  for (var i = 0; i < wanted; i++) {
    var tile = tileNode(tileSet.matched[i]);
    if (at === tile) at = at.nextSibling;
    else grid.insertBefore(tile, at);
  }
  while (at !== tileSet.end) {
    var gone = at;
    at = at.nextSibling;
    grid.removeChild(gone);
  }
  tileSet.drawn = wanted;
  moreTiles();
}

function drawItems() {
  drawTypeSwitch();
  drawGroups();
  drawTiles();
}

function newLine(item, fields) {
  form.lineCounter += 1;
  var line = {
    key: form.lineCounter, item: item, itemId: item.id, name: textOf(item.ten), price: itemPrice(item) || 0,
    discount: 0, quantity: 1, courseId: null, courseCode: null, courseMax: null, slots: []
  };
  for (var i = 0; i < serviceSlots(item, page.form.type); i++) line.slots.push("");
  Object.keys(fields || {}).forEach(function (key) { line[key] = fields[key]; });
  return line;
}

// A line is the item chosen, not any item of the same id: data may give two items one id.
function addItem(item) {
  if (itemPrice(item) === null) return;
  var lines = page.form.lines;
  for (var i = 0; i < lines.length; i++) {
    if (lines[i].item === item && lines[i].courseId === null) {
      lines[i].quantity += 1;
      drawLines();
      return;
    }
  }
  var line = newLine(item);
  if (item.dich_vu_them === true && line.slots.length > 0) {
    var main = lines.filter(function (other) { return other.item.dich_vu_them !== true; })[0];
    if (main && main.slots[0]) line.slots[0] = main.slots[0];
  }
  lines.push(line);
  drawLines();
}

function useCourse(usable) {
  var course = usable.course;
  var lines = page.form.lines;
  for (var i = 0; i < lines.length; i++) {
    if (lines[i].courseId === course.id) {
      if (lines[i].quantity < lines[i].courseMax) lines[i].quantity += 1;
      drawLines();
      return;
    }
  }
  var item = page.products.get(textOf(course.mat_hang_id)) ||
    { id: course.mat_hang_id, ten: course.ten_dich_vu, gia: 0, so_ky_thuat_vien: 1 };
  lines.push(newLine(item, {
    name: textOf(course.ten_dich_vu !== undefined && course.ten_dich_vu !== null ? course.ten_dich_vu : item.ten),
    price: 0, courseId: course.id, courseCode: textOf(course.ma), courseMax: usable.left
  }));
  drawLines();
}

// ---- Customer

var suggestions = [];

function hideSuggestions() {
  byId("goi-y-khach").hidden = true;
  suggestions = [];
}

function drawSuggestions() {
  var box = byId("goi-y-khach");
  var found = customerSuggestions(page, byId("tim-khach").value);
  suggestions = [];
  box.textContent = "";
  if (!found) {
    box.hidden = true;
    return;
  }
  found.matches.forEach(function (customer) {
    suggestions.push({ phone: textOf(customer.so_dien_thoai), name: textOf(customer.ten),
                       remark: textOf(customer.ghi_chu), isNew: false });
    var node = button(null);
    node.appendChild(make("b", null, shortText(customer.ten, NAME_CHARS)));
    node.appendChild(document.createTextNode(" · " + shortText(customer.so_dien_thoai, NAME_CHARS)));
    box.appendChild(node);
  });
  if (found.newPhone) {
    suggestions.push({ phone: found.newPhone, name: "", remark: "", isNew: true });
    var add = button(null);
    add.appendChild(make("b", null, "Thêm khách mới"));
    add.appendChild(document.createTextNode(" với số " + found.newPhone));
    box.appendChild(add);
  }
  Array.prototype.forEach.call(box.children, function (node, index) {
    node.setAttribute("data-so", String(index));
  });
  if (suggestions.length === 0) {
    box.appendChild(make("p", "khong-thay", "Không thấy khách. Nhập đủ 10 số điện thoại để thêm khách mới."));
  }
  box.hidden = false;
}

function dropCourseLines() {
  page.form.lines = page.form.lines.filter(function (line) { return line.courseId === null; });
}

function chooseCustomer(customer) {
  page.form.customer = customer;
  dropCourseLines();
  var search = byId("tim-khach");
  search.value = "";
  search.hidden = true;
  hideSuggestions();
  drawCustomer();
  drawLines();
  if (customer.isNew) byId("ten-khach-moi").focus();
}

function changeCustomer() {
  page.form.customer = null;
  dropCourseLines();
  drawCustomer();
  drawLines();
  byId("tim-khach").focus();
}

function drawCustomer() {
  var customer = page.form.customer;
  var search = byId("tim-khach");
  var box = byId("khach-da-chon");
  search.hidden = !!customer;
  box.hidden = !customer;
  if (!customer) return;
  var info = byId("thong-tin-khach");
  info.textContent = "";
  var heading = make("div");
  heading.appendChild(make("b", null, customer.isNew ? "Khách mới" : shortText(customer.name, NAME_CHARS)));
  heading.appendChild(document.createTextNode(" · " + shortText(customer.phone, NAME_CHARS)));
  info.appendChild(heading);
  var balance = cardBalance(page, customer.phone, today());
  if (balance > 0) info.appendChild(make("div", "nho", "Thẻ trả trước còn " + money(balance)));
  if (isText(customer.remark)) {
    info.appendChild(make("div", "nho", "Lưu ý: " + shortText(customer.remark, 3 * NAME_CHARS)));
  }
  byId("hang-ten-khach-moi").hidden = !customer.isNew;
  if (customer.isNew) byId("ten-khach-moi").value = customer.name;

  var courses = page.form.type === SERVICE ? usablePrepaids(page, customer.phone, today()) : [];
  var rows = byId("ds-lieu-trinh");
  rows.textContent = "";
  courses.forEach(function (usable) {
    var course = usable.course;
    var row = make("div", "lieu-trinh");
    var text = make("div", "mo-ta");
    text.appendChild(make("b", null, shortText(course.ten_dich_vu, NAME_CHARS)));
    var detail = shortText(course.ma, NAME_CHARS) + " · còn " + usable.left + " buổi" +
      (isText(course.het_han) ? " · hết hạn " + formatDate(course.het_han) : "");
    text.appendChild(make("div", "nho", detail));
    row.appendChild(text);
    var use = button("Dùng 1 buổi", "nho");
    use.addEventListener("click", function () { useCourse(usable); });
    row.appendChild(use);
    rows.appendChild(row);
  });
  byId("lieu-trinh-khach").hidden = courses.length === 0;
}

// ---- Lines, totals, payments

function technicianSelect(line, slot, people) {
  var select = make("select", "o-nhap");
  select.title = line.slots.length > 1 ? "Kỹ thuật viên " + (slot + 1) : "Kỹ thuật viên";
  select.setAttribute("aria-label", select.title);
  select.appendChild(option("", "Chọn kỹ thuật viên"));
  people.forEach(function (person) {
    select.appendChild(option(textOf(person.so_dien_thoai), textOf(person.ten)));
  });
  select.value = line.slots[slot];
  select.setAttribute("data-tieu-diem", "dong-" + line.key + "-ky-thuat-vien-" + slot);
  select.addEventListener("change", function () {
    line.slots[slot] = select.value;
    refreshProblems();
  });
  return select;
}

// The field is rewritten in place on a change, never replaced: a Tab that leaves it goes on to
// the next control, which a redraw would have taken away.
function amountField(value, title, focusKey, onChange) {
  var field = make("input", "o-nhap so");
  field.setAttribute("data-tieu-diem", focusKey);
  field.type = "text";
  field.inputMode = "numeric";
  field.autocomplete = "off";
  field.maxLength = AMOUNT_FIELD_LENGTH;
  field.title = title;
  field.setAttribute("aria-label", title);
  field.value = value;
  var kept = value;
  field.addEventListener("change", function () {
    if (hasMinus(field.value)) {
      field.value = kept;
      showMessage(NEGATIVE_AMOUNT);
      return;
    }
    onChange(amountOf(field.value));
    kept = field.value;
  });
  return field;
}

function drawLine(line, people) {
  var row = make("div", "dong");
  var head = make("div", "dong-dau");
  var name = make("div", "dong-ten");
  name.appendChild(make("b", null, shortText(line.name, NAME_CHARS)));
  var note = line.courseId !== null
    ? "Dùng buổi liệu trình " + shortText(line.courseCode, NAME_CHARS) + " (khách trả 0 ₫)"
    : shortText(line.item.ma, NAME_CHARS);
  if (note) name.appendChild(make("div", "nho", note));
  head.appendChild(name);
  var total = make("span", "dong-tien", money(lineTotal(line)));
  head.appendChild(total);
  var focusKey = function (part) { return "dong-" + line.key + "-" + part; };
  var remove = button("Bỏ", "nut-bo");
  remove.setAttribute("data-tieu-diem", focusKey("bo"));
  remove.addEventListener("click", function () {
    page.form.lines = page.form.lines.filter(function (other) { return other !== line; });
    drawLines();
    drawCustomer();
  });
  head.appendChild(remove);
  row.appendChild(head);

  var numbers = make("div", "dong-so");
  var quantity = make("div", "so-luong");
  var less = button("−");
  less.setAttribute("aria-label", "Bớt 1");
  less.setAttribute("data-tieu-diem", focusKey("bot"));
  less.addEventListener("click", function () {
    if (line.quantity > 1) line.quantity -= 1;
    drawLines();
  });
  var more = button("+");
  more.setAttribute("aria-label", "Thêm 1");
  more.setAttribute("data-tieu-diem", focusKey("them"));
  more.addEventListener("click", function () {
    if (line.courseId === null || line.quantity < line.courseMax) line.quantity += 1;
    drawLines();
  });
  quantity.appendChild(less);
  quantity.appendChild(make("span", "so", line.quantity));
  quantity.appendChild(more);
  numbers.appendChild(quantity);
  if (line.courseId !== null) {
    numbers.appendChild(make("div", "con-buoi", "Còn " + (line.courseMax - line.quantity) + " buổi sau đơn này"));
  } else {
    var price = amountField(grouped(line.price), "Đơn giá", focusKey("gia"), function (value) {
      line.price = value;
      if (line.discount > line.price) line.discount = line.price;
      shown();
    });
    var discount = amountField(line.discount > 0 ? grouped(line.discount) : "", "Giảm mỗi lần", focusKey("giam"),
      function (value) {
        line.discount = Math.min(value, line.price);
        shown();
      });
    discount.placeholder = "Giảm mỗi lần";
    var shown = function () {
      price.value = grouped(line.price);
      discount.value = line.discount > 0 ? grouped(line.discount) : "";
      total.textContent = money(lineTotal(line));
      drawTotals();
    };
    numbers.appendChild(price);
    numbers.appendChild(discount);
  }
  row.appendChild(numbers);

  if (line.slots.length > 0 && people.length > 0) {
    var slots = make("div", "ky-thuat-vien");
    line.slots.forEach(function (ignored, slot) { slots.appendChild(technicianSelect(line, slot, people)); });
    row.appendChild(slots);
  }
  return row;
}

function drawLines() {
  var box = byId("dong-don");
  keepingFocus(box, function () {
    box.textContent = "";
    if (page.form.lines.length === 0) {
      box.appendChild(make("p", "trong-don", "Bấm " + kindWord(page.form.type) + " bên trái để thêm vào đơn."));
    } else {
      var people = technicianOrder(page, page.form.branch);
      var rows = document.createDocumentFragment();
      page.form.lines.forEach(function (line) { rows.appendChild(drawLine(line, people)); });
      box.appendChild(rows);
    }
  });
  drawTotals();
}

function drawTotals() {
  var sums = totals(page.form);
  byId("tam-tinh").textContent = money(sums.subtotal);
  byId("giam-gia").textContent = money(sums.applied);
  byId("khach-can-tra").textContent = money(sums.total);
  drawPayments();
}

function methodsByName() {
  return list(page.data.hinh_thuc_thanh_toan).filter(Boolean).slice().sort(byName);
}

function defaultMethod() {
  var all = list(page.data.hinh_thuc_thanh_toan).filter(Boolean);
  var cash = all.filter(function (method) { return method.tien_mat === true; })[0];
  return cash || all[0] || null;
}

function drawPayments() {
  var box = byId("thanh-toan");
  var methods = methodsByName();
  var customer = page.form.customer;
  keepingFocus(box, function () {
    box.textContent = "";
    page.form.payments.forEach(function (payment, index) {
      var focusKey = "thanh-toan-" + index + "-";
      var row = make("div", "hang-thanh-toan");
      var select = make("select", "o-nhap");
      select.setAttribute("aria-label", "Hình thức thanh toán");
      select.setAttribute("data-tieu-diem", focusKey + "hinh-thuc");
      methods.forEach(function (method) { select.appendChild(option(textOf(method.id), textOf(method.ten))); });
      select.value = textOf(payment.methodId);
      select.addEventListener("change", function () {
        var chosen = methods.filter(function (method) { return textOf(method.id) === select.value; })[0];
        if (chosen) payment.methodId = chosen.id;
        drawPayments();
      });
      row.appendChild(select);
      var amount = amountField(grouped(payment.amount), "Số tiền", focusKey + "so-tien", function (value) {
        payment.amount = value;
        amount.value = grouped(value);
        drawMismatch();
      });
      row.appendChild(amount);
      var remove = button("✕");
      remove.title = "Bỏ dòng thanh toán";
      remove.setAttribute("data-tieu-diem", focusKey + "bo");
      remove.addEventListener("click", function () {
        page.form.payments = page.form.payments.filter(function (other) { return other !== payment; });
        drawPayments();
      });
      row.appendChild(remove);
      box.appendChild(row);
      if (isCardMethod(page, payment.methodId)) {
        box.appendChild(make("div", "ghi-the", customer
          ? "Thẻ của khách còn " + money(cardBalance(page, customer.phone, today()))
          : "Thanh toán bằng thẻ cần chọn khách."));
      }
    });
  });
  drawMismatch();
}

// The red line under the payments, when they do not match the total; redrawn on its own so
// that an amount typed in a row leaves the row as it is.
function drawMismatch() {
  var box = byId("thanh-toan");
  var old = box.querySelector(".lech-tien");
  if (old) box.removeChild(old);
  var payments = page.form.payments;
  var total = totals(page.form).total;
  var paid = paymentSum(payments);
  if (payments.length > 0 && !paymentsMatch(paid, total)) {
    box.appendChild(make("div", "lech-tien", paid < total
      ? "Còn thiếu " + money(total - paid)
      : "Dư " + money(paid - total) + " (tiền thối lại không nhập vào thanh toán)"));
  }
  refreshProblems();
}

function addPayment() {
  var method = defaultMethod();
  if (!method) return;
  var total = totals(page.form).total;
  page.form.payments.push({ methodId: method.id,
                            amount: Math.max(total - paymentSum(page.form.payments), 0) });
  drawPayments();
}

function payInFull() {
  var payments = page.form.payments;
  var total = totals(page.form).total;
  if (payments.length === 0) {
    var method = defaultMethod();
    var customer = page.form.customer;
    if (customer && total > 0 && cardBalance(page, customer.phone, today()) >= total) {
      method = list(page.data.hinh_thuc_thanh_toan).filter(function (candidate) {
        return candidate && candidate.the_tra_truoc === true;
      })[0] || method;
    }
    if (!method) return;
    payments.push({ methodId: method.id, amount: total });
  } else {
    var last = payments[payments.length - 1];
    last.amount = Math.max(total - (paymentSum(payments) - last.amount), 0);
  }
  drawPayments();
}

function drawStaff() {
  var box = byId("hoa-hong");
  box.textContent = "";
  var titles = list(page.data.chuc_danh).filter(function (title) {
    return title && list(title.nhan_vien).filter(Boolean).length > 0;
  });
  byId("khoi-hoa-hong").hidden = titles.length === 0;
  titles.forEach(function (title) {
    var row = make("div", "hang-hoa-hong");
    var label = make("label", null, shortText(title.ten, NAME_CHARS));
    var select = make("select", "o-nhap");
    select.id = "hoa-hong-" + titles.indexOf(title);
    label.htmlFor = select.id;
    select.appendChild(option("", "Không chọn"));
    list(title.nhan_vien).filter(Boolean).slice().sort(byName).forEach(function (person) {
      select.appendChild(option(textOf(person.so_dien_thoai), textOf(person.ten)));
    });
    var key = textOf(title.khoa);
    select.value = textOf(page.form.staff.get(key));
    select.addEventListener("change", function () {
      if (select.value) page.form.staff.set(key, select.value);
      else page.form.staff.delete(key);
    });
    row.appendChild(label);
    row.appendChild(select);
    box.appendChild(row);
  });
}

function setExtraDiscount(rewrite) {
  var field = byId("giam-them");
  if (hasMinus(field.value)) {
    if (!rewrite) return;
    field.value = grouped(page.form.extra);
    showMessage(NEGATIVE_AMOUNT);
    return;
  }
  page.form.extra = amountOf(field.value);
  if (rewrite) field.value = grouped(page.form.extra);
  byId("hang-ly-do").hidden = page.form.extra <= 0;
  drawTotals();
}

function changeType(type) {
  if (type === page.form.type) return;
  if (page.form.lines.length === 0) return setType(type);
  askToConfirm("Đổi loại đơn sẽ bỏ các dòng đang chọn. Tiếp tục?").then(function (yes) {
    if (yes && type !== page.form.type) setType(type);
  });
}

function setType(type) {
  page.form.type = type;
  page.form.lines = [];
  form.group = null;
  drawItems();
  drawCustomer();
  drawLines();
}

// ---- Saving

// The kinds of the check problems the red box shows; none when it shows a command's failure.
var shownProblems = null;

function showProblems(text) {
  var box = byId("loi-don");
  box.textContent = text;
  box.hidden = text === "";
  shownProblems = null;
}

function showChecks(problems) {
  showProblems(problems.map(function (problem) { return problem.text; }).join("\n"));
  shownProblems = problems.map(function (problem) { return problem.kind; });
}

// A check's message goes as soon as its cause is gone; no new one appears before the next save.
function refreshProblems() {
  if (!shownProblems || !page.form) return;
  var kinds = shownProblems;
  showChecks(orderProblems(page, page.form, formFields(), today()).filter(function (problem) {
    return kinds.indexOf(problem.kind) >= 0;
  }));
}

function formFields() {
  return { name: byId("ten-khach-moi").value, reason: byId("ly-do-giam").value,
           note: byId("ghi-chu").value, branch: byId("chi-nhanh").value };
}

function printSaved() {
  if (!page.saved) return Promise.resolve();
  return offline().print("may", page.saved.uid).then(null, function (reason) {
    showMessage("Không mở được cửa sổ in: " + errorText(reason));
  });
}

function save(andPrint) {
  // One form is one sale: once saved, it is not saved again until "Tạo đơn mới".
  if (form.saving || page.form.saved) return Promise.resolve();
  var fields = formFields();
  var problems = orderProblems(page, page.form, fields, today());
  if (problems.length > 0) {
    showChecks(problems);
    return Promise.resolve();
  }
  showProblems("");
  form.saving = true;
  byId("nut-luu").disabled = true;
  byId("nut-luu-in").disabled = true;
  var saving = page.form;
  return offline().createOrder(buildOrder(page.form, fields)).then(function (answer) {
    saving.saved = true;
    page.saved = answer;
    var payload = (answer && answer.payload) || {};
    byId("chu-thanh-cong").textContent = "Mã tạm " + shortText(payload.ma_tam, NAME_CHARS) + " · " +
      money(payload.tong) + "\nĐơn nằm trên máy, có mạng lại sẽ tự gửi lên phần mềm.";
    openDialog(byId("hop-thanh-cong"), byId("nut-don-moi"));
    if (andPrint) printSaved();
    return loadSnapshot().then(renderHeader);
  }).then(null, function (reason) {
    showProblems(errorText(reason));
  }).then(function () {
    form.saving = false;
    setSaveButtons();
    // The engine lets the focus go when the pressed button was disabled for the save; the
    // dialog takes it back.
    var dialog = byId("hop-thanh-cong");
    if (!dialog.hidden && !dialog.contains(document.activeElement)) byId("nut-don-moi").focus();
  });
}

function newOrder() {
  page.form = newForm(page, page.form ? page.form.type : SERVICE);
  form.group = null;
  closeDialog(byId("hop-thanh-cong"));
  ["tim-khach", "ten-khach-moi", "ly-do-giam", "ghi-chu"].forEach(function (id) { byId(id).value = ""; });
  byId("giam-them").value = "0";
  byId("hang-ly-do").hidden = true;
  hideSuggestions();
  showProblems("");
  byId("chi-nhanh").value = textOf(page.form.branch);
  drawItems();
  drawCustomer();
  drawStaff();
  drawLines();
  // Tabbing through the last order scrolled the page and the order column; the next one starts
  // at the top, with the tabs and the item search in view.
  (document.scrollingElement || document.documentElement).scrollTop = 0;
  [".noi-dung", ".cot-don"].forEach(function (selector) { document.querySelector(selector).scrollTop = 0; });
}

function wireOrderForm() {
  byId("chon-loai").addEventListener("click", function (event) {
    var chosen = event.target.closest("button[data-loai]");
    if (chosen) changeType(chosen.getAttribute("data-loai") === RETAIL ? RETAIL : SERVICE);
  });
  byId("nhom-mat-hang").addEventListener("click", function (event) {
    var chosen = event.target.closest("button[data-nhom]");
    if (!chosen) return;
    var index = chosen.getAttribute("data-nhom");
    form.group = index === "" ? null : textOf(itemGroups(page, page.form.type)[Number(index)].id);
    drawGroups();
    drawTiles();
  });
  byId("tim-mat-hang").addEventListener("input", drawTiles);
  byId("luoi-mat-hang").addEventListener("click", function (event) {
    var tile = event.target.closest("button[data-so]");
    if (tile) addItem(tileSet.entries[Number(tile.getAttribute("data-so"))].item);
  });
  byId("chi-nhanh").addEventListener("change", function () {
    var chosen = Number(byId("chi-nhanh").value);
    page.form.branch = isFinite(chosen) && byId("chi-nhanh").value !== "" ? chosen : byId("chi-nhanh").value;
    drawLines();
  });
  var search = byId("tim-khach");
  search.addEventListener("input", drawSuggestions);
  search.addEventListener("keydown", function (event) {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (suggestions.length > 0) chooseCustomer(suggestions[0]);
  });
  byId("goi-y-khach").addEventListener("click", function (event) {
    var chosen = event.target.closest("button[data-so]");
    if (chosen) chooseCustomer(suggestions[Number(chosen.getAttribute("data-so"))]);
  });
  document.addEventListener("click", function (event) {
    if (!byId("o-khach").contains(event.target)) hideSuggestions();
  });
  byId("nut-doi-khach").addEventListener("click", changeCustomer);
  byId("ten-khach-moi").addEventListener("input", function () {
    if (page.form.customer && page.form.customer.isNew) page.form.customer.name = byId("ten-khach-moi").value;
    refreshProblems();
  });
  byId("ly-do-giam").addEventListener("input", refreshProblems);
  byId("giam-them").addEventListener("input", function () { setExtraDiscount(false); });
  byId("giam-them").addEventListener("change", function () { setExtraDiscount(true); });
  byId("nut-them-thanh-toan").addEventListener("click", addPayment);
  byId("nut-thu-du").addEventListener("click", payInFull);
  byId("nut-luu").addEventListener("click", function () { save(false); });
  byId("nut-luu-in").addEventListener("click", function () { save(true); });
  byId("nut-in-lai").addEventListener("click", printSaved);
  byId("nut-don-moi").addEventListener("click", newOrder);
}

export { wireOrderForm, newOrder };
