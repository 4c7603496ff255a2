// What one receipt shows, from an order of either kind, apart from any document.

import { list, isText, textOf, amount, dong, dongOrZero, shortText, money, plain, quantityText,
  formatDateTime, buildLookups } from "./offline-core.js";

var RECEIPT_NOT_FOUND = "Không tìm thấy đơn để in.";
var IMAGE_WAIT_CAP_MS = 3000;
var PRINT_DELAY_MS = 250;
// What one text of the data may take on paper: a name or a value, and a free text. As long as
// the fields the spa writes them in (a note takes 2,000 characters), and no longer, so that
// runaway data still takes a bounded length of paper.
var RECEIPT_NAME_CHARS = 255;
var RECEIPT_TEXT_CHARS = 2000;

// A code staff read back from the paper is printed whole: it goes to the next line rather
// than break at its hyphen. Texts made of such parts are lists of texts and wholes.
function whole(text) {
  return { whole: text };
}

function maskPhone(phone, hide) {
  var characters = Array.from(textOf(phone));
  if (!hide || characters.length < 7) return characters.join("");
  return characters.slice(0, 3).join("") + " *** *" + characters.slice(-3).join("");
}

function methodName(methods, id) {
  var method = methods.get(textOf(id));
  return method && isText(method.ten) ? method.ten : "Khác";
}

// The two kinds of order, read into one shape.
function localReceiptOrder(order, lookups) {
  var payload = order.payload && typeof order.payload === "object" ? order.payload : {};
  var result = order.result && typeof order.result === "object" ? order.result : {};
  var customer = payload.khach && typeof payload.khach === "object" ? payload.khach : null;
  return {
    branchId: payload.chi_nhanh_id,
    lines: list(payload.dong).filter(Boolean).map(function (line) {
      return {
        name: textOf(line.ten), quantity: amount(line.so_luong), price: dong(line.gia),
        discount: dongOrZero(line.giam),
        course: line.lieu_trinh_id !== undefined && line.lieu_trinh_id !== null,
        technicians: list(line.ky_thuat_vien).filter(function (phone) {
          return lookups.people.has(textOf(phone));
        }).map(function (phone) { return textOf(lookups.people.get(textOf(phone))); })
      };
    }),
    payments: list(payload.thanh_toan).filter(Boolean).map(function (payment) {
      return { name: methodName(lookups.methods, payment.hinh_thuc_id), amount: dong(payment.so_tien) };
    }),
    code: isText(result.ma_don) ? result.ma_don : "",
    tempCode: textOf(payload.ma_tam),
    time: payload.tao_luc,
    customer: customer ? textOf(customer.ten) : "Khách vãng lai",
    phone: customer ? textOf(customer.so_dien_thoai) : "",
    cashier: textOf(payload.ten_nguoi_tao),
    discount: dongOrZero(payload.giam_them),
    total: payload.tong,
    note: textOf(payload.ghi_chu),
    state: ""
  };
}

function serverReceiptOrder(order) {
  return {
    branchId: order.chi_nhanh_id,
    lines: list(order.dong).filter(Boolean).map(function (line) {
      return {
        name: textOf(line.ten), quantity: amount(line.so_luong), price: dong(line.gia),
        discount: dongOrZero(line.giam), course: !!line.lieu_trinh, technicians: []
      };
    }),
    payments: list(order.thanh_toan).filter(Boolean).map(function (payment) {
      return { name: isText(payment.ten) ? payment.ten : "Khác", amount: dong(payment.so_tien) };
    }),
    code: textOf(order.ma),
    tempCode: "",
    time: isText(order.xuat_luc) ? order.xuat_luc : order.tao_luc,
    customer: textOf(order.ten_khach),
    phone: textOf(order.so_dien_thoai),
    cashier: "",
    discount: dongOrZero(order.giam),
    total: order.tong,
    note: "",
    state: textOf(order.trang_thai)
  };
}

// The total is printed as the order stores it; where the lines above it do not come to it, the
// receipt says so instead of leaving the customer to find out.
function mismatch(subtotal, discount, total) {
  if (subtotal === null || discount === null || total === null) return "";
  var left = subtotal - Math.max(discount, 0);
  return left === total ? "" : "Tạm tính trừ giảm giá là " + money(left) + ", không khớp tổng cộng.";
}

function findReceiptOrder(snapshot, kind, id, lookups) {
  var data = snapshot && snapshot.du_lieu;
  if (!data || typeof data !== "object") return null;
  var found = null;
  if (kind === "may") {
    list(snapshot.don_tren_may).some(function (order) {
      if (order && order.uid === id) found = localReceiptOrder(order, lookups);
      return found !== null;
    });
  } else if (kind === "don") {
    list(data.don).some(function (order) {
      if (order && textOf(order.id) === id) found = serverReceiptOrder(order);
      return found !== null;
    });
  }
  return found;
}

// Everything one receipt shows, as texts, in print order; null when there is nothing to print.
function receiptModel(snapshot, kind, id) {
  var lookups = buildLookups(snapshot && snapshot.du_lieu);
  var order = findReceiptOrder(snapshot, kind, id, lookups);
  if (!order) return null;
  var data = snapshot.du_lieu;
  var template = data.hoa_don && typeof data.hoa_don === "object" ? data.hoa_don : {};
  var branches = list(data.chi_nhanh);
  var branch = null;
  branches.some(function (candidate) {
    if (candidate && order.branchId !== undefined && order.branchId !== null &&
        textOf(candidate.id) === textOf(order.branchId)) branch = candidate;
    return branch !== null;
  });
  branch = branch || {};

  var name = function (text) { return shortText(text, RECEIPT_NAME_CHARS); };
  var free = function (text) { return shortText(text, RECEIPT_TEXT_CHARS); };

  var marks = [];
  if (order.state === "da-huy") marks.push(["ĐÃ HUỶ"]);
  if (order.state === "nhap") marks.push(["ĐƠN NHÁP · CHƯA THANH TOÁN"]);
  if (order.tempCode && !order.code) marks.push(["Tạo khi mất mạng · mã tạm ", whole(name(order.tempCode))]);

  var info = [];
  if (order.code) {
    info.push(["Mã đơn", [whole(name(order.code))].concat(
      order.tempCode ? [" (mã tạm ", whole(name(order.tempCode)), ")"] : [])]);
  }
  // A time that is not a time text is printed as the data gives it.
  info.push(["Thời gian", formatDateTime(order.time) || name(order.time)]);
  if (branches.length > 1 && branch.id !== undefined) info.push(["Chi nhánh", name(branch.ten)]);
  info.push(["Khách hàng", name(order.customer) || "Khách vãng lai"]);
  if (order.phone) {
    info.push(["Điện thoại", name(maskPhone(order.phone, template.an_so_dien_thoai_khach === true))]);
  }
  if (order.cashier) info.push(["Thu ngân", name(order.cashier)]);

  var showTechnicians = template.hien_ky_thuat_vien !== false;
  // A line, and so the subtotal, whose amounts cannot be read says so rather than count as 0.
  var subtotal = 0;
  var lines = order.lines.map(function (line) {
    var readable = line.quantity !== null && line.price !== null && line.discount !== null;
    var lineAmount = readable ? Math.round(Math.max(line.price - line.discount, 0) * line.quantity) : null;
    subtotal = subtotal === null || lineAmount === null ? null : subtotal + lineAmount;
    return {
      name: name(line.name),
      course: line.course,
      quantity: quantityText(line.quantity),
      price: money(line.price),
      discount: line.discount !== 0 ? money(line.discount) : "",
      amount: money(lineAmount),
      technicians: showTechnicians && line.technicians.length > 0
        ? free("Kỹ thuật viên: " + line.technicians.join(", ")) : ""
    };
  });

  var transfer = "";
  var byTransfer = order.payments.some(function (payment) { return plain(payment.name).indexOf("chuy") >= 0; });
  if (byTransfer && isText(textOf(template.so_tai_khoan))) {
    transfer = free("Chuyển khoản: " + [textOf(template.ngan_hang), textOf(template.so_tai_khoan),
      textOf(template.chu_tai_khoan)].filter(isText).join(" · "));
  }

  return {
    paper: textOf(template.kho_giay) === "58" ? 58 : 80,
    logo: textOf(template.logo),
    logoGrey: template.logo_den_trang === true,
    shop: isText(textOf(template.ten_cua_hang)) ? name(template.ten_cua_hang) : "Orvane",
    address: free(isText(textOf(template.dia_chi)) ? template.dia_chi : branch.dia_chi),
    phone: name(isText(textOf(template.dien_thoai)) ? template.dien_thoai : branch.dien_thoai),
    marks: marks,
    info: info,
    lines: lines,
    subtotal: money(subtotal),
    discount: order.discount === null ? money(null) : order.discount > 0 ? "−" + money(order.discount) : "",
    total: money(order.total),
    mismatch: mismatch(subtotal, order.discount, dong(order.total)),
    payments: order.payments.map(function (payment) { return [name(payment.name), money(payment.amount)]; }),
    note: order.note ? free("Ghi chú: " + order.note) : "",
    transfer: transfer,
    closing: free(template.loi_cuoi),
    policy: free(template.chinh_sach),
    lastLine: free(template.dong_cuoi_goi_mien_phi)
  };
}

// The print waits for the receipt's images, but an image that neither loads nor fails within the
// cap (a logo on a server that hangs while it is down) no longer holds the customer at the desk.
function whenImagesSettle(images, capMs, setTimer) {
  var waiting = Array.prototype.filter.call(images, function (image) { return !image.complete; });
  if (waiting.length === 0) return Promise.resolve();
  return new Promise(function (done) {
    var left = waiting.length;
    var one = function () { if (--left === 0) done(); };
    waiting.forEach(function (image) {
      var settled = false;
      var once = function () { if (!settled) { settled = true; one(); } };
      image.addEventListener("load", once);
      image.addEventListener("error", once);
    });
    setTimer(done, capMs);
  });
}

export { RECEIPT_NOT_FOUND, IMAGE_WAIT_CAP_MS, PRINT_DELAY_MS, maskPhone, methodName, receiptModel, whenImagesSettle };
