// The order form's arithmetic, balances, checks and the order it sends, apart from any document.

import { list, isText, textOf, amount, dong, money, plain, shortText,
  buildLookups } from "./offline-core.js";

var SERVICE = "service";
var RETAIL = "retail";

function kindWord(type) {
  return type === RETAIL ? "sản phẩm" : "dịch vụ";
}

// Twelve digits (999 tỷ) are more than any sale; a field keeps no more, so an amount stays
// exact and readable however much is typed or pasted into it.
var AMOUNT_DIGITS = 12;

// Amount fields keep only their digits, the first twelve; no digit is 0.
function amountOf(text) {
  var digits = textOf(text).replace(/\D/g, "").slice(0, AMOUNT_DIGITS);
  return digits === "" ? 0 : Number(digits);
}

// An amount as shown in its field: 150.000 (without the currency sign).
function grouped(value) {
  return money(value).slice(0, -2);
}

// The price an item sells at: a readable amount of 0 or more, else null (the item cannot be
// sold until the data says what it costs).
function itemPrice(item) {
  var price = dong(item && item.gia);
  return price !== null && price >= 0 ? price : null;
}

// Typed amounts keep only their digits; a sign would be dropped with the rest, so a typed
// minus is refused rather than turned into a positive amount.
function hasMinus(text) {
  return /[-−–]/.test(textOf(text));
}

// A phone as its digits, with +84 (or 84 before nine digits) read as 0 and a phone kept as a
// number given back its leading 0: "+84905556666", "090 555 6666" and 905556666 are one phone.
function phoneKey(value) {
  var digits = textOf(value).replace(/\D/g, "");
  if (/^84\d{9}$/.test(digits)) return "0" + digits.slice(2);
  if (/^[1-9]\d{8}$/.test(digits)) return "0" + digits;
  return digits;
}

// The digits typed into a search field, a leading +84 read as 0.
function typedDigits(text) {
  var typed = textOf(text).trim();
  if (typed.indexOf("+84") === 0) typed = "0" + typed.slice(3);
  var digits = typed.replace(/\D/g, "");
  return /^84\d{9}$/.test(digits) ? "0" + digits.slice(2) : digits;
}

function normalizePhone(text) {
  var kept = String(text === null || text === undefined ? "" : text).replace(/[^\d+]/g, "");
  if (kept.indexOf("+84") === 0) kept = "0" + kept.slice(3);
  else if (kept.length === 11 && kept.indexOf("84") === 0) kept = "0" + kept.slice(2);
  return /^0\d{9}$/.test(kept) ? kept : null;
}

function serviceSlots(item, type) {
  if (type === RETAIL) return 0;
  if (item && item.dich_vu_them === true) return 1;
  var wanted = Math.floor(Number(item && item.so_ky_thuat_vien));
  return isFinite(wanted) && wanted > 1 ? wanted : 1;
}

function lineTotal(line) {
  return Math.max(line.price - line.discount, 0) * line.quantity;
}

function totals(form) {
  var subtotal = 0;
  form.lines.forEach(function (line) { subtotal += lineTotal(line); });
  var applied = Math.min(form.extra, subtotal);
  return { subtotal: subtotal, applied: applied, total: subtotal - applied };
}

function paymentSum(payments) {
  var sum = 0;
  payments.forEach(function (payment) { sum += payment.amount; });
  return sum;
}

function paymentsMatch(sum, total) {
  return Math.abs(sum - total) <= 1;
}

function isCardMethod(state, id) {
  var method = state.methods.get(textOf(id));
  return !!method && method.the_tra_truoc === true;
}

function syncedMillis(state) {
  var status = state.store && state.store.trang_thai;
  var millis = status && isText(status.synced_at) ? Date.parse(status.synced_at) : NaN;
  return isFinite(millis) ? millis : 0;
}

// Orders on this machine that the stored data does not reflect yet.
function adjustingOrders(state) {
  var syncedAt = syncedMillis(state);
  return list(state.store && state.store.don_tren_may).filter(function (order) {
    if (!order) return false;
    if (order.state === "cho-gui" || order.state === "loi") return true;
    return order.state === "da-gui" && typeof order.sent_at === "number" && order.sent_at * 1000 > syncedAt;
  });
}

function orderPhone(order) {
  var customer = order.payload && order.payload.khach;
  return customer && customer.so_dien_thoai !== undefined ? phoneKey(customer.so_dien_thoai) : null;
}

function stillValid(expiry, today) {
  return !isText(expiry) || expiry >= today;
}

// A card whose balance cannot be read counts as no balance known: it pays nothing.
function cardBalance(state, phone, today) {
  if (!isText(phone) || !state.data) return 0;
  var owner = phoneKey(phone);
  var balance = 0;
  list(state.data.the_tra_truoc).forEach(function (card) {
    var left = dong(card && card.con_lai);
    if (card && phoneKey(card.so_dien_thoai) === owner && left !== null && left > 0 &&
        stillValid(card.het_han, today)) {
      balance += left;
    }
  });
  adjustingOrders(state).forEach(function (order) {
    if (orderPhone(order) !== owner) return;
    list(order.payload.thanh_toan).forEach(function (payment) {
      if (payment && isCardMethod(state, payment.hinh_thuc_id)) balance -= dong(payment.so_tien) || 0;
    });
  });
  return Math.max(balance, 0);
}

// Courses of a phone with the treatments still left once this machine's orders are counted.
function usablePrepaids(state, phone, today) {
  if (!isText(phone) || !state.data) return [];
  var owner = phoneKey(phone);
  var used = new Map();
  adjustingOrders(state).forEach(function (order) {
    list(order.payload && order.payload.dong).forEach(function (line) {
      if (!line || line.lieu_trinh_id === null || line.lieu_trinh_id === undefined) return;
      var key = textOf(line.lieu_trinh_id);
      used.set(key, (used.get(key) || 0) + (amount(line.so_luong) || 0));
    });
  });
  var usable = [];
  list(state.data.lieu_trinh).forEach(function (course) {
    if (!course || phoneKey(course.so_dien_thoai) !== owner || !stillValid(course.het_han, today)) return;
    // A course whose count cannot be read is not offered.
    var given = amount(course.con_lai);
    if (given === null) return;
    var left = Math.max(given - (used.get(textOf(course.id)) || 0), 0);
    if (left >= 1) usable.push({ course: course, left: left });
  });
  return usable;
}

function newForm(state, type) {
  var data = state.data || {};
  var branches = list(data.chi_nhanh);
  var branch = null;
  if (data.chi_nhanh_mac_dinh !== undefined && data.chi_nhanh_mac_dinh !== null) branch = data.chi_nhanh_mac_dinh;
  else if (branches.length > 0 && branches[0]) branch = branches[0].id;
  return { type: type || SERVICE, branch: branch, customer: null, lines: [], payments: [], staff: new Map(), extra: 0 };
}

// Every problem that stops a save, in the order staff should fix them, each with the kind of
// cause it names, so that its message can go once the cause is gone.
function orderProblems(state, form, fields, today) {
  var problems = [];
  var add = function (kind, text) { problems.push({ kind: kind, text: text }); };
  if (form.lines.length === 0) add("dong", "Đơn chưa có " + kindWord(form.type) + " nào.");
  if (form.customer && form.customer.isNew && String(fields.name || "").trim() === "") {
    add("ten-khach", "Nhập tên khách mới.");
  }
  if (form.extra > 0 && String(fields.reason || "").trim() === "") add("ly-do", "Nhập lý do giảm thêm.");
  // Without a technician in the data there is nobody to choose, and the order is saved without.
  if (form.type === SERVICE && hasTechnicians(state)) {
    form.lines.forEach(function (line) {
      if (line.slots.length > 0 && !line.slots.some(Boolean)) {
        add("ky-thuat-vien-" + line.key, 'Chọn kỹ thuật viên cho "' + shortText(line.name, 120) + '".');
      }
    });
  }
  var total = totals(form).total;
  var paid = paymentSum(form.payments);
  if (total > 0 && form.payments.length === 0) {
    add("thanh-toan", 'Chưa nhập thanh toán. Khách chưa trả thì chọn hình thức "Chưa thu" (nếu spa có).');
  } else if (!paymentsMatch(paid, total)) {
    add("thanh-toan", paid < total
      ? "Thanh toán còn thiếu " + money(total - paid) + "."
      : "Thanh toán dư " + money(paid - total) + ". Chỉ nhập đúng số tiền của đơn.");
  }
  var byCard = 0;
  form.payments.forEach(function (payment) {
    if (isCardMethod(state, payment.methodId)) byCard += payment.amount;
  });
  if (byCard > 0) {
    if (!form.customer || form.customer.isNew) {
      add("the", "Thanh toán bằng thẻ trả trước cần chọn khách đã có thẻ.");
    } else {
      var balance = cardBalance(state, form.customer.phone, today);
      if (byCard - balance > 1) {
        add("the", "Thẻ của khách chỉ còn " + money(balance) + ", đang trừ " + money(byCard) + ".");
      }
    }
  }
  return problems;
}

function checkOrder(state, form, fields, today) {
  return orderProblems(state, form, fields, today).map(function (problem) { return problem.text; });
}

// The order handed to createOrder; `fields` are the texts read from the form's fields.
function buildOrder(form, fields) {
  var sums = totals(form);
  var chosenBranch = Number(fields.branch);
  var reason = String(fields.reason || "").trim();
  var note = String(fields.note || "").trim();
  // Entries, not assignments: a title key such as "__proto__" stays a key of its own.
  var staff = Object.fromEntries(Array.from(form.staff).filter(function (entry) {
    return entry[1];
  }).map(function (entry) { return [entry[0], [entry[1]]]; }));
  var customer = form.customer;
  return {
    loai: form.type,
    chi_nhanh_id: isText(fields.branch) && isFinite(chosenBranch) && chosenBranch !== 0 ? chosenBranch : form.branch,
    khach: customer ? {
      so_dien_thoai: customer.phone,
      ten: customer.isNew ? String(fields.name || "").trim() : customer.name,
      moi: customer.isNew
    } : null,
    dong: form.lines.map(function (line) {
      var course = line.courseId !== null;
      return {
        mat_hang_id: line.itemId,
        ten: line.name,
        so_luong: line.quantity,
        gia: course ? 0 : Math.round(line.price),
        giam: course ? 0 : Math.round(line.discount),
        lieu_trinh_id: line.courseId,
        ky_thuat_vien: line.slots.filter(Boolean)
      };
    }),
    giam_them: Math.round(sums.applied),
    ly_do_giam: sums.applied > 0 ? reason : null,
    ghi_chu: note === "" ? null : note,
    thanh_toan: form.payments.filter(function (payment) { return payment.amount > 0; }).map(function (payment) {
      return { hinh_thuc_id: Number(payment.methodId), so_tien: Math.round(payment.amount) };
    }),
    chuc_danh: staff,
    tong: Math.round(sums.total)
  };
}

function hasTechnicians(state) {
  return list(state.data && state.data.ky_thuat_vien).some(Boolean);
}

// The lookups and search forms of a snapshot: what the page works from.
function stateFrom(snapshot) {
  var store = snapshot && typeof snapshot === "object" ? snapshot : {};
  var data = store.du_lieu && typeof store.du_lieu === "object" ? store.du_lieu : null;
  var maps = buildLookups(data);
  return {
    store: store, data: data, products: maps.products, methods: maps.methods, people: maps.people,
    items: list(data && data.mat_hang).filter(Boolean).map(function (item) {
      return { item: item, search: plain(textOf(item.ten) + " " + textOf(item.ma)) };
    }),
    customers: list(data && data.khach).filter(Boolean).map(function (customer) {
      return { customer: customer, phone: phoneKey(customer.so_dien_thoai), search: plain(customer.ten),
               marked: markedForm(customer.ten) };
    })
  };
}

// Tiles for a type, a group (null = all) and a search text.
function offeredItems(state, type) {
  var kind = type === RETAIL ? "san-pham" : "dich-vu";
  return state.items.filter(function (entry) { return entry.item.loai === kind; });
}

// Groups are compared by the text of their id: a group "13" holds the items of group 13.
function itemGroups(state, type) {
  var named = new Set();
  offeredItems(state, type).forEach(function (entry) { named.add(textOf(entry.item.nhom_id)); });
  return list(state.data && state.data.nhom).filter(function (group) {
    return group && group.id !== undefined && group.id !== null && named.has(textOf(group.id));
  });
}

function itemMatches(entry, group, wanted) {
  return (group === null || textOf(entry.item.nhom_id) === textOf(group)) && entry.search.indexOf(wanted) >= 0;
}

function searchForm(text) {
  return plain(String(text || "").trim());
}

// A name in lower case with its marks, in one form however it was typed or stored: "Ánh" here is
// not "Anh".
function markedForm(text) {
  return textOf(text).normalize("NFC").toLowerCase();
}

function isWordStart(text, at) {
  return at === 0 || text.charAt(at - 1) === " ";
}

function isWordEnd(text, at) {
  return at === text.length || text.charAt(at) === " ";
}

// How well a name's search form holds the typed words, 1 (best) to 4; 0 when it does not.
// Whole words at the start of the name come first, then whole words elsewhere, then words
// that start as typed, then the typed text inside a word ("Ánh Tuyết" in "Thanh Tuyết").
function nameRank(search, wanted) {
  var best = 0;
  for (var at = search.indexOf(wanted); at >= 0 && best !== 1; at = search.indexOf(wanted, at + 1)) {
    var rank = !isWordStart(search, at) ? 4 : !isWordEnd(search, at + wanted.length) ? 3 : at === 0 ? 1 : 2;
    if (best === 0 || rank < best) best = rank;
  }
  return best;
}

// Suggestions for the customer field: the 8 best matches, and a new customer for a new number.
// An exact phone comes first; among names, the better match, then the name written with the
// marks as typed, then the data's order.
function customerSuggestions(state, text) {
  var typed = String(text || "");
  if (typed.trim() === "") return null;
  var digits = typedDigits(typed);
  var wanted = plain(typed.trim());
  var marked = markedForm(typed.trim());
  var phone = normalizePhone(typed);
  // The first eight of each rank, in the data's order: enough for the eight best, without a sort.
  var byRank = [];
  state.customers.forEach(function (entry) {
    var rank = 0;
    if (phone !== null && entry.phone === phone) rank = 1;
    else {
      if (wanted.length >= 2) rank = nameRank(entry.search, wanted) * 2;
      if (rank > 0 && entry.marked.indexOf(marked) < 0) rank += 1;
      if (digits.length >= 3 && entry.phone.indexOf(digits) >= 0) {
        var byPhone = entry.phone.indexOf(digits) === 0 ? 2 : 6;
        if (rank === 0 || byPhone < rank) rank = byPhone;
      }
    }
    if (rank === 0) return;
    var same = byRank[rank] || (byRank[rank] = []);
    if (same.length < 8) same.push(entry.customer);
  });
  var matches = [];
  byRank.forEach(function (same) { matches = matches.concat(same); });
  var offerNew = phone !== null && !byRank[1];
  return { matches: matches.slice(0, 8), newPhone: offerNew ? phone : null };
}

var collator = typeof Intl === "object" ? new Intl.Collator("vi") : null;

function byName(a, b) {
  var x = textOf(a.ten);
  var y = textOf(b.ten);
  return collator ? collator.compare(x, y) : (x < y ? -1 : x > y ? 1 : 0);
}

// Technicians of the chosen branch (and those of none) first, each part by name.
function technicianOrder(state, branch) {
  var near = [];
  var far = [];
  list(state.data && state.data.ky_thuat_vien).forEach(function (person) {
    if (!person) return;
    var home = person.chi_nhanh_id;
    if (home === null || home === undefined || home === "" || String(home) === String(branch)) near.push(person);
    else far.push(person);
  });
  return near.sort(byName).concat(far.sort(byName));
}

export { SERVICE, RETAIL, kindWord, amountOf, itemPrice, hasMinus, grouped,
  normalizePhone, serviceSlots, lineTotal, totals, paymentSum, paymentsMatch, isCardMethod,
  cardBalance, usablePrepaids, newForm, orderProblems, checkOrder,
  buildOrder, stateFrom, offeredItems, itemGroups, itemMatches, searchForm, customerSuggestions,
  byName, technicianOrder };
