// The receipt view of a print window.

import { errorText } from "./shared.js";
import { receiptModel, whenImagesSettle, RECEIPT_NOT_FOUND, IMAGE_WAIT_CAP_MS,
  PRINT_DELAY_MS } from "./offline-receipt-logic.js";
import { page, readSnapshot, make } from "./offline-page.js";

function receiptRule() {
  return make("hr", "hd-ke");
}

// A text, or a list of texts and parts printed whole.
function fill(element, value) {
  if (typeof value === "string") element.textContent = value;
  else value.forEach(function (part) {
    element.appendChild(typeof part === "string" ? document.createTextNode(part) : make("span", "hd-nguyen", part.whole));
  });
  return element;
}

// A fixed label of the page (not a name from the data) stays on one line.
function receiptRow(table, label, value, className, fixedLabel) {
  var row = table.insertRow();
  if (className) row.className = className;
  row.appendChild(make("td", fixedLabel ? "hd-nhan" : "", label));
  row.appendChild(fill(make("td", "hd-tien"), value));
  return row;
}

function receiptWideRow(table, className) {
  var cell = make("td", className);
  cell.colSpan = 2;
  table.insertRow().appendChild(cell);
  return cell;
}

function renderReceipt(model) {
  var receipt = make("div", "hoa-don kho-" + model.paper);
  if (model.logo) {
    var logo = make("img", "hd-logo" + (model.logoGrey ? " den-trang" : ""));
    logo.alt = "";
    logo.src = model.logo;
    receipt.appendChild(logo);
  }
  receipt.appendChild(make("div", "hd-ten-cua-hang", model.shop));
  if (model.address) receipt.appendChild(make("div", "hd-nho hd-giua", model.address));
  if (model.phone) receipt.appendChild(make("div", "hd-nho hd-giua", "Điện thoại: " + model.phone));
  receipt.appendChild(receiptRule());
  receipt.appendChild(make("div", "hd-tieu-de", "HOÁ ĐƠN"));
  model.marks.forEach(function (mark) { receipt.appendChild(fill(make("div", "hd-dau"), mark)); });

  var info = make("table", "hd-bang hd-nho hd-thong-tin");
  model.info.forEach(function (pair) { receiptRow(info, pair[0], pair[1], "", true); });
  receipt.appendChild(info);

  receipt.appendChild(receiptRule());
  var lines = make("table", "hd-bang hd-dong");
  model.lines.forEach(function (line) {
    var name = receiptWideRow(lines, "hd-ten-dong");
    name.appendChild(make("b", "", line.name));
    if (line.course) {
      name.appendChild(document.createTextNode(" "));
      name.appendChild(make("span", "hd-nho", "(buổi liệu trình)"));
    }
    // A price may move to the next line whole, never split before its "₫".
    var detail = receiptRow(lines, line.quantity + " × ", line.amount).cells[0];
    detail.appendChild(make("span", "hd-gia", line.price));
    if (line.discount) {
      detail.appendChild(document.createTextNode(" − "));
      detail.appendChild(make("span", "hd-gia", line.discount));
    }
    if (line.technicians) receiptWideRow(lines, "hd-nho").textContent = line.technicians;
  });
  receipt.appendChild(lines);

  receipt.appendChild(receiptRule());
  var totals = make("table", "hd-bang hd-tong");
  receiptRow(totals, "Tạm tính", model.subtotal, "", true);
  if (model.discount) receiptRow(totals, "Giảm giá", model.discount, "", true);
  receiptRow(totals, "Tổng cộng", model.total, "hd-tong-cong", true);
  if (model.mismatch) receiptWideRow(totals, "hd-nho").textContent = model.mismatch;
  model.payments.forEach(function (pair) { receiptRow(totals, pair[0], pair[1], "hd-nho"); });
  receipt.appendChild(totals);

  if (model.note) {
    receipt.appendChild(receiptRule());
    receipt.appendChild(make("div", "hd-nho hd-giu-dong", model.note));
  }
  if (model.transfer) {
    receipt.appendChild(receiptRule());
    receipt.appendChild(make("div", "hd-nho", model.transfer));
  }
  if (model.closing || model.policy || model.lastLine) receipt.appendChild(receiptRule());
  if (model.closing) receipt.appendChild(make("div", "hd-giua hd-giu-dong", model.closing));
  if (model.policy) receipt.appendChild(make("div", "hd-nho hd-giua hd-giu-dong", model.policy));
  if (model.lastLine) receipt.appendChild(make("div", "hd-nho hd-giua hd-giu-dong", model.lastLine));
  return receipt;
}

// Renders and prints one receipt in a print window.
function startReceipt(kind, id) {
  document.body.classList.add("trang-in");
  document.title = "In hoá đơn";
  var area = make("main", "vung-in");
  document.body.appendChild(area);
  readSnapshot().then(function () {
    var model = receiptModel(page.store, kind, id);
    if (!model) {
      area.textContent = RECEIPT_NOT_FOUND;
      return;
    }
    var size = make("style", "", "@page { size: " + model.paper + "mm auto; margin: 0; }");
    document.head.appendChild(size);
    var receipt = renderReceipt(model);
    area.appendChild(receipt);
    whenImagesSettle(receipt.querySelectorAll("img"), IMAGE_WAIT_CAP_MS, setTimeout).then(function () {
      setTimeout(function () { window.print(); }, PRINT_DELAY_MS);
    });
  }, function (reason) {
    area.textContent = errorText(reason);
  });
}

export { startReceipt };
