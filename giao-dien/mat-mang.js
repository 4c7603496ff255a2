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

  // ---- Order arithmetic, balances and checks (pure) -------------------------------------------

  var SERVICE = "service";
  var RETAIL = "retail";

  function kindWord(type) {
    return type === RETAIL ? "sản phẩm" : "dịch vụ";
  }

  function numberOr(value, fallback) {
    var number = Number(value);
    return typeof value === "number" && isFinite(number) ? number : fallback;
  }

  // Amount fields keep only their digits; no digit is 0.
  function amountOf(text) {
    var digits = String(text === null || text === undefined ? "" : text).replace(/\D/g, "");
    return digits === "" ? 0 : Number(digits);
  }

  // An amount as shown in its field: 150.000 (without the currency sign).
  function grouped(value) {
    return money(value).slice(0, -2);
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
    var method = state.methods[id];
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
    return customer && customer.so_dien_thoai !== undefined ? String(customer.so_dien_thoai) : null;
  }

  function stillValid(expiry, today) {
    return !isText(expiry) || expiry >= today;
  }

  function cardBalance(state, phone, today) {
    if (!isText(phone) || !state.data) return 0;
    var balance = 0;
    list(state.data.the_tra_truoc).forEach(function (card) {
      var left = numberOr(card && card.con_lai, 0);
      if (card && String(card.so_dien_thoai) === phone && left > 0 && stillValid(card.het_han, today)) {
        balance += left;
      }
    });
    adjustingOrders(state).forEach(function (order) {
      if (orderPhone(order) !== phone) return;
      list(order.payload.thanh_toan).forEach(function (payment) {
        if (payment && isCardMethod(state, payment.hinh_thuc_id)) balance -= numberOr(payment.so_tien, 0);
      });
    });
    return Math.max(balance, 0);
  }

  // Courses of a phone with the treatments still left once this machine's orders are counted.
  function usablePrepaids(state, phone, today) {
    if (!isText(phone) || !state.data) return [];
    var used = {};
    adjustingOrders(state).forEach(function (order) {
      list(order.payload && order.payload.dong).forEach(function (line) {
        if (!line || line.lieu_trinh_id === null || line.lieu_trinh_id === undefined) return;
        used[line.lieu_trinh_id] = (used[line.lieu_trinh_id] || 0) + numberOr(line.so_luong, 0);
      });
    });
    var usable = [];
    list(state.data.lieu_trinh).forEach(function (course) {
      if (!course || String(course.so_dien_thoai) !== phone || !stillValid(course.het_han, today)) return;
      var left = Math.max(numberOr(course.con_lai, 0) - (used[course.id] || 0), 0);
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
    return { type: type || SERVICE, branch: branch, customer: null, lines: [], payments: [], staff: {}, extra: 0 };
  }

  // Every problem that stops a save, in the order staff should fix them.
  function checkOrder(state, form, fields, today) {
    var problems = [];
    if (form.lines.length === 0) problems.push("Đơn chưa có " + kindWord(form.type) + " nào.");
    if (form.customer && form.customer.isNew && String(fields.name || "").trim() === "") {
      problems.push("Nhập tên khách mới.");
    }
    if (form.extra > 0 && String(fields.reason || "").trim() === "") problems.push("Nhập lý do giảm thêm.");
    if (form.type === SERVICE) {
      form.lines.forEach(function (line) {
        if (line.slots.length > 0 && !line.slots.some(Boolean)) {
          problems.push('Chọn kỹ thuật viên cho "' + line.name + '".');
        }
      });
    }
    var total = totals(form).total;
    var paid = paymentSum(form.payments);
    if (total > 0 && form.payments.length === 0) {
      problems.push('Chưa nhập thanh toán. Khách chưa trả thì chọn hình thức "Chưa thu" (nếu spa có).');
    } else if (!paymentsMatch(paid, total)) {
      problems.push(paid < total
        ? "Thanh toán còn thiếu " + money(total - paid) + "."
        : "Thanh toán dư " + money(paid - total) + ". Chỉ nhập đúng số tiền của đơn.");
    }
    var byCard = 0;
    form.payments.forEach(function (payment) {
      if (isCardMethod(state, payment.methodId)) byCard += payment.amount;
    });
    if (byCard > 0) {
      if (!form.customer || form.customer.isNew) {
        problems.push("Thanh toán bằng thẻ trả trước cần chọn khách đã có thẻ.");
      } else {
        var balance = cardBalance(state, form.customer.phone, today);
        if (byCard - balance > 1) {
          problems.push("Thẻ của khách chỉ còn " + money(balance) + ", đang trừ " + money(byCard) + ".");
        }
      }
    }
    return problems;
  }

  // The order handed to createOrder; `fields` are the texts read from the form's fields.
  function buildOrder(form, fields) {
    var sums = totals(form);
    var chosenBranch = Number(fields.branch);
    var reason = String(fields.reason || "").trim();
    var note = String(fields.note || "").trim();
    var staff = {};
    Object.keys(form.staff).forEach(function (key) {
      if (form.staff[key]) staff[key] = [form.staff[key]];
    });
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
        return { customer: customer, phone: textOf(customer.so_dien_thoai), search: plain(customer.ten) };
      })
    };
  }

  function textOf(value) {
    return value === null || value === undefined ? "" : String(value);
  }

  // Tiles for a type, a group (null = all) and a search text.
  function offeredItems(state, type) {
    var kind = type === RETAIL ? "san-pham" : "dich-vu";
    return state.items.filter(function (entry) { return entry.item.loai === kind; });
  }

  function itemGroups(state, type) {
    var named = {};
    offeredItems(state, type).forEach(function (entry) { named[entry.item.nhom_id] = true; });
    return list(state.data && state.data.nhom).filter(function (group) {
      return group && group.id !== undefined && group.id !== null && named[group.id];
    });
  }

  function itemMatches(entry, group, wanted) {
    return (group === null || entry.item.nhom_id === group) && entry.search.indexOf(wanted) >= 0;
  }

  function searchForm(text) {
    return plain(String(text || "").trim());
  }

  // Suggestions for the customer field: up to 8 matches, and a new customer for a new number.
  function customerSuggestions(state, text) {
    var typed = String(text || "");
    if (typed.trim() === "") return null;
    var digits = typed.replace(/\D/g, "");
    var wanted = plain(typed.trim());
    var phone = normalizePhone(typed);
    var matches = [];
    for (var i = 0; i < state.customers.length && matches.length < 8; i++) {
      var entry = state.customers[i];
      if ((digits.length >= 3 && entry.phone.indexOf(digits) >= 0) ||
          (phone !== null && entry.phone === phone) ||
          (wanted.length >= 2 && entry.search.indexOf(wanted) >= 0)) {
        matches.push(entry.customer);
      }
    }
    var offerNew = phone !== null && !matches.some(function (customer) {
      return textOf(customer.so_dien_thoai) === phone;
    });
    return { matches: matches, newPhone: offerNew ? phone : null };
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

  // ---- Receipts: from an order to what the receipt shows ---------------------------------------

  var RECEIPT_NOT_FOUND = "Không tìm thấy đơn để in.";
  var IMAGE_WAIT_CAP_MS = 3000;
  var PRINT_DELAY_MS = 250;

  // A sum part: numbers and numeric texts count, anything else is 0.
  function amount(value) {
    var number = typeof value === "number" || (typeof value === "string" && value.trim() !== "")
      ? Number(value) : NaN;
    return isFinite(number) ? number : 0;
  }

  function maskPhone(phone, hide) {
    var characters = Array.from(textOf(phone));
    if (!hide || characters.length < 7) return characters.join("");
    return characters.slice(0, 3).join("") + " *** *" + characters.slice(-3).join("");
  }

  function methodName(methods, id) {
    var method = methods[id];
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
          name: textOf(line.ten), quantity: amount(line.so_luong), price: amount(line.gia),
          discount: amount(line.giam),
          course: line.lieu_trinh_id !== undefined && line.lieu_trinh_id !== null,
          technicians: list(line.ky_thuat_vien).filter(function (phone) {
            return Object.prototype.hasOwnProperty.call(lookups.people, phone);
          }).map(function (phone) { return textOf(lookups.people[phone]); })
        };
      }),
      payments: list(payload.thanh_toan).filter(Boolean).map(function (payment) {
        return { name: methodName(lookups.methods, payment.hinh_thuc_id), amount: payment.so_tien };
      }),
      code: isText(result.ma_don) ? result.ma_don : "",
      tempCode: textOf(payload.ma_tam),
      time: payload.tao_luc,
      customer: customer ? textOf(customer.ten) : "Khách vãng lai",
      phone: customer ? textOf(customer.so_dien_thoai) : "",
      cashier: textOf(payload.ten_nguoi_tao),
      discount: amount(payload.giam_them),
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
          name: textOf(line.ten), quantity: amount(line.so_luong), price: amount(line.gia),
          discount: amount(line.giam), course: !!line.lieu_trinh, technicians: []
        };
      }),
      payments: list(order.thanh_toan).filter(Boolean).map(function (payment) {
        return { name: isText(payment.ten) ? payment.ten : "Khác", amount: payment.so_tien };
      }),
      code: textOf(order.ma),
      tempCode: "",
      time: isText(order.xuat_luc) ? order.xuat_luc : order.tao_luc,
      customer: textOf(order.ten_khach),
      phone: textOf(order.so_dien_thoai),
      cashier: "",
      discount: amount(order.giam),
      total: order.tong,
      note: "",
      state: textOf(order.trang_thai)
    };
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

    var marks = [];
    if (order.state === "da-huy") marks.push("ĐÃ HUỶ");
    if (order.state === "nhap") marks.push("ĐƠN NHÁP · CHƯA THANH TOÁN");
    if (order.tempCode && !order.code) marks.push("Tạo khi mất mạng · mã tạm " + order.tempCode);

    var info = [];
    if (order.code) {
      info.push(["Mã đơn", order.code + (order.tempCode ? " (mã tạm " + order.tempCode + ")" : "")]);
    }
    info.push(["Thời gian", formatDateTime(order.time)]);
    if (branches.length > 1 && branch.id !== undefined) info.push(["Chi nhánh", textOf(branch.ten)]);
    info.push(["Khách hàng", order.customer || "Khách vãng lai"]);
    if (order.phone) info.push(["Điện thoại", maskPhone(order.phone, template.an_so_dien_thoai_khach === true)]);
    if (order.cashier) info.push(["Thu ngân", order.cashier]);

    var showTechnicians = template.hien_ky_thuat_vien !== false;
    var subtotal = 0;
    var lines = order.lines.map(function (line) {
      var lineAmount = Math.max(line.price - line.discount, 0) * line.quantity;
      subtotal += lineAmount;
      return {
        name: line.name,
        course: line.course,
        quantity: String(line.quantity),
        price: money(line.price),
        discount: line.discount !== 0 ? money(line.discount) : "",
        amount: money(lineAmount),
        technicians: showTechnicians && line.technicians.length > 0
          ? "Kỹ thuật viên: " + line.technicians.join(", ") : ""
      };
    });

    var transfer = "";
    var byTransfer = order.payments.some(function (payment) { return plain(payment.name).indexOf("chuy") >= 0; });
    if (byTransfer && isText(textOf(template.so_tai_khoan))) {
      transfer = "Chuyển khoản: " + [textOf(template.ngan_hang), textOf(template.so_tai_khoan),
        textOf(template.chu_tai_khoan)].filter(isText).join(" · ");
    }

    return {
      paper: textOf(template.kho_giay) === "58" ? 58 : 80,
      logo: textOf(template.logo),
      logoGrey: template.logo_den_trang === true,
      shop: isText(textOf(template.ten_cua_hang)) ? textOf(template.ten_cua_hang) : "Orvane",
      address: textOf(isText(textOf(template.dia_chi)) ? template.dia_chi : branch.dia_chi),
      phone: textOf(isText(textOf(template.dien_thoai)) ? template.dien_thoai : branch.dien_thoai),
      marks: marks,
      info: info,
      lines: lines,
      subtotal: money(subtotal),
      discount: order.discount > 0 ? "−" + money(order.discount) : "",
      total: money(order.total),
      payments: order.payments.map(function (payment) { return [payment.name, money(payment.amount)]; }),
      note: order.note ? "Ghi chú: " + order.note : "",
      transfer: transfer,
      closing: textOf(template.loi_cuoi),
      policy: textOf(template.chinh_sach),
      lastLine: textOf(template.dong_cuoi_goi_mien_phi)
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

  // ---- Order lists and the daily summary: what each row shows ----------------------------------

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
    var days = {};
    var names = {};
    var add = function (moment, total, payments) {
      if (!isText(moment) || isNaN(new Date(moment).getTime())) return;
      var key = localDate(moment);
      var day = days[key] || (days[key] = { date: key, count: 0, total: 0, methods: {} });
      day.count += 1;
      day.total += amount(total);
      payments.forEach(function (payment) {
        names[payment.name] = true;
        day.methods[payment.name] = (day.methods[payment.name] || 0) + amount(payment.amount);
      });
    };
    var known = {};
    list(data && data.don).forEach(function (order) {
      if (!order) return;
      if (order.ma !== undefined && order.ma !== null) known[textOf(order.ma)] = true;
      if (order.trang_thai !== "da-xuat") return;
      add(order.xuat_luc, order.tong, list(order.thanh_toan).filter(Boolean).map(function (payment) {
        return { name: isText(payment.ten) ? payment.ten : "Khác", amount: payment.so_tien };
      }));
    });
    list(localOrders).forEach(function (order) {
      if (!order) return;
      var code = order.result && typeof order.result === "object" ? order.result.ma_don : undefined;
      if (code !== undefined && code !== null && known[textOf(code)]) return;
      var payload = order.payload && typeof order.payload === "object" ? order.payload : {};
      add(payload.tao_luc, payload.tong, list(payload.thanh_toan).filter(Boolean).map(function (payment) {
        return { name: methodName(methods, payment.hinh_thuc_id), amount: payment.so_tien };
      }));
    });
    var rows = Object.keys(days).sort().reverse().slice(0, SUMMARY_DAYS).map(function (key) { return days[key]; });
    var methodNames = rows.length === 0 ? [] : Object.keys(names).sort();
    return { methods: methodNames, days: rows };
  }

  var listsAndReceipts = {
    amount: amount, maskPhone: maskPhone, receiptModel: receiptModel, whenImagesSettle: whenImagesSettle,
    localOrderBadge: localOrderBadge, serverOrderBadge: serverOrderBadge,
    localOrderCustomer: localOrderCustomer, searchServerOrders: searchServerOrders,
    dailySummary: dailySummary
  };

  var api = {
    list: list, money: money, plain: plain, formatDateTime: formatDateTime, formatDate: formatDate,
    localDate: localDate, errorText: errorText, escapeHtml: escapeHtml, buildLookups: buildLookups,
    dataLine: dataLine, backOnlineText: backOnlineText, expiredText: expiredText, noDataText: noDataText,
    amountOf: amountOf, grouped: grouped, normalizePhone: normalizePhone, serviceSlots: serviceSlots,
    lineTotal: lineTotal, totals: totals, paymentsMatch: paymentsMatch, adjustingOrders: adjustingOrders,
    cardBalance: cardBalance, usablePrepaids: usablePrepaids, newForm: newForm, checkOrder: checkOrder,
    buildOrder: buildOrder, stateFrom: stateFrom, itemGroups: itemGroups,
    customerSuggestions: customerSuggestions, technicianOrder: technicianOrder
  };
  Object.keys(listsAndReceipts).forEach(function (name) { api[name] = listsAndReceipts[name]; });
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
    items: [],        // items with their search forms
    customers: [],    // customers with their search forms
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
      var fresh = stateFrom(snapshot);
      Object.keys(fresh).forEach(function (key) { page[key] = fresh[key]; });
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
    "don-tren-may": function (panel) { drawLocalOrders(panel); },
    "don-cu": function (panel) { drawServerOrders(panel); },
    "tong-hop": function (panel) { drawSummary(panel); }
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

  var form = {
    group: null,       // chosen item group, null = all
    lineCounter: 0,
    saving: false
  };

  function today() {
    return localDate(new Date());
  }

  function make(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function button(label, className) {
    var node = make("button", className, label);
    node.type = "button";
    return node;
  }

  function option(value, label) {
    var node = make("option", null, label);
    node.value = value;
    return node;
  }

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
      var node = button(group.ten, group.id === form.group ? "dang-chon" : "");
      node.setAttribute("data-nhom", String(index));
      box.appendChild(node);
    });
  }

  // The tiles of the offered items are built once per type and data package; a search or a group
  // only shows and hides them, so typing stays quick with a thousand items.
  var tileSet = { items: null, type: null, entries: [], nodes: [], empty: null };

  function tileNote(item) {
    var parts = [];
    if (isText(textOf(item.ma))) parts.push(textOf(item.ma));
    if (item.phut !== undefined && item.phut !== null && item.phut !== "") parts.push(item.phut + " phút");
    if (item.dich_vu_them === true) parts.push("dịch vụ thêm");
    return parts.join(" · ");
  }

  function buildTiles() {
    var tiles = document.createDocumentFragment();
    tileSet.items = page.items;
    tileSet.type = page.form.type;
    tileSet.entries = offeredItems(page, page.form.type);
    tileSet.nodes = tileSet.entries.map(function (entry, index) {
      var item = entry.item;
      var tile = button(null, "o-mat-hang");
      tile.setAttribute("data-so", String(index));
      tile.appendChild(make("span", "ten", item.ten));
      tile.appendChild(make("span", "ma", tileNote(item)));
      tile.appendChild(make("span", "gia", money(item.gia)));
      tiles.appendChild(tile);
      return tile;
    });
    tileSet.empty = make("p", "trong", "Không có " + kindWord(page.form.type) + " phù hợp.");
    tiles.appendChild(tileSet.empty);
    var grid = byId("luoi-mat-hang");
    grid.textContent = "";
    grid.appendChild(tiles);
  }

  function drawTiles() {
    if (tileSet.items !== page.items || tileSet.type !== page.form.type) buildTiles();
    var wanted = searchForm(byId("tim-mat-hang").value);
    var shown = 0;
    tileSet.entries.forEach(function (entry, index) {
      var match = itemMatches(entry, form.group, wanted);
      if (tileSet.nodes[index].hidden === match) tileSet.nodes[index].hidden = !match;
      if (match) shown += 1;
    });
    tileSet.empty.hidden = shown > 0;
  }

  function drawItems() {
    drawTypeSwitch();
    drawGroups();
    drawTiles();
  }

  function newLine(item, fields) {
    form.lineCounter += 1;
    var line = {
      key: form.lineCounter, itemId: item.id, name: textOf(item.ten), price: numberOr(item.gia, 0),
      discount: 0, quantity: 1, courseId: null, courseCode: null, courseMax: null, slots: []
    };
    for (var i = 0; i < serviceSlots(item, page.form.type); i++) line.slots.push("");
    Object.keys(fields || {}).forEach(function (key) { line[key] = fields[key]; });
    return line;
  }

  function addItem(item) {
    var lines = page.form.lines;
    for (var i = 0; i < lines.length; i++) {
      if (lines[i].itemId === item.id && lines[i].courseId === null) {
        lines[i].quantity += 1;
        drawLines();
        return;
      }
    }
    var line = newLine(item);
    if (item.dich_vu_them === true && line.slots.length > 0) {
      var main = lines.filter(function (other) {
        var known = page.products[other.itemId];
        return !known || known.dich_vu_them !== true;
      })[0];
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
    var item = page.products[course.mat_hang_id] ||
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
      node.appendChild(make("b", null, customer.ten));
      node.appendChild(document.createTextNode(" · " + textOf(customer.so_dien_thoai)));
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
    heading.appendChild(make("b", null, customer.isNew ? "Khách mới" : customer.name));
    heading.appendChild(document.createTextNode(" · " + customer.phone));
    info.appendChild(heading);
    var balance = cardBalance(page, customer.phone, today());
    if (balance > 0) info.appendChild(make("div", "nho", "Thẻ trả trước còn " + money(balance)));
    if (isText(customer.remark)) info.appendChild(make("div", "nho", "Lưu ý: " + customer.remark));
    byId("hang-ten-khach-moi").hidden = !customer.isNew;
    if (customer.isNew) byId("ten-khach-moi").value = customer.name;

    var courses = page.form.type === SERVICE ? usablePrepaids(page, customer.phone, today()) : [];
    var rows = byId("ds-lieu-trinh");
    rows.textContent = "";
    courses.forEach(function (usable) {
      var course = usable.course;
      var row = make("div", "lieu-trinh");
      var text = make("div", "mo-ta");
      text.appendChild(make("b", null, course.ten_dich_vu));
      var detail = textOf(course.ma) + " · còn " + usable.left + " buổi" +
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
    select.addEventListener("change", function () { line.slots[slot] = select.value; });
    return select;
  }

  function amountField(value, title, onChange) {
    var field = make("input", "o-nhap so");
    field.type = "text";
    field.inputMode = "numeric";
    field.autocomplete = "off";
    field.title = title;
    field.setAttribute("aria-label", title);
    field.value = value;
    field.addEventListener("change", function () { onChange(amountOf(field.value)); });
    return field;
  }

  function drawLine(line, people) {
    var row = make("div", "dong");
    var head = make("div", "dong-dau");
    var name = make("div", "dong-ten");
    name.appendChild(make("b", null, line.name));
    var known = page.products[line.itemId];
    var note = line.courseId !== null
      ? "Dùng buổi liệu trình " + line.courseCode + " (khách trả 0 ₫)"
      : textOf(known && known.ma);
    if (note) name.appendChild(make("div", "nho", note));
    head.appendChild(name);
    head.appendChild(make("span", "dong-tien", money(lineTotal(line))));
    var remove = button("Bỏ", "nut-bo");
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
    less.addEventListener("click", function () {
      if (line.quantity > 1) line.quantity -= 1;
      drawLines();
    });
    var more = button("+");
    more.setAttribute("aria-label", "Thêm 1");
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
      numbers.appendChild(amountField(grouped(line.price), "Đơn giá", function (value) {
        line.price = value;
        drawLines();
      }));
      var discount = amountField(line.discount > 0 ? grouped(line.discount) : "", "Giảm mỗi lần", function (value) {
        line.discount = Math.min(value, line.price);
        drawLines();
      });
      discount.placeholder = "Giảm mỗi lần";
      numbers.appendChild(discount);
    }
    row.appendChild(numbers);

    if (line.slots.length > 0) {
      var slots = make("div", "ky-thuat-vien");
      line.slots.forEach(function (ignored, slot) { slots.appendChild(technicianSelect(line, slot, people)); });
      row.appendChild(slots);
    }
    return row;
  }

  function drawLines() {
    var box = byId("dong-don");
    box.textContent = "";
    if (page.form.lines.length === 0) {
      box.appendChild(make("p", "trong-don", "Bấm " + kindWord(page.form.type) + " bên trái để thêm vào đơn."));
    } else {
      var people = technicianOrder(page, page.form.branch);
      var rows = document.createDocumentFragment();
      page.form.lines.forEach(function (line) { rows.appendChild(drawLine(line, people)); });
      box.appendChild(rows);
    }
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
    var payments = page.form.payments;
    var methods = methodsByName();
    var customer = page.form.customer;
    box.textContent = "";
    payments.forEach(function (payment) {
      var row = make("div", "hang-thanh-toan");
      var select = make("select", "o-nhap");
      select.setAttribute("aria-label", "Hình thức thanh toán");
      methods.forEach(function (method) { select.appendChild(option(textOf(method.id), textOf(method.ten))); });
      select.value = textOf(payment.methodId);
      select.addEventListener("change", function () {
        var chosen = methods.filter(function (method) { return textOf(method.id) === select.value; })[0];
        if (chosen) payment.methodId = chosen.id;
        drawPayments();
      });
      row.appendChild(select);
      row.appendChild(amountField(grouped(payment.amount), "Số tiền", function (value) {
        payment.amount = value;
        drawPayments();
      }));
      var remove = button("✕");
      remove.title = "Bỏ dòng thanh toán";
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
    var total = totals(page.form).total;
    var paid = paymentSum(payments);
    if (payments.length > 0 && !paymentsMatch(paid, total)) {
      box.appendChild(make("div", "lech-tien", paid < total
        ? "Còn thiếu " + money(total - paid)
        : "Dư " + money(paid - total) + " (tiền thối lại không nhập vào thanh toán)"));
    }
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
      var label = make("label", null, title.ten);
      var select = make("select", "o-nhap");
      select.id = "hoa-hong-" + titles.indexOf(title);
      label.htmlFor = select.id;
      select.appendChild(option("", "Không chọn"));
      list(title.nhan_vien).filter(Boolean).slice().sort(byName).forEach(function (person) {
        select.appendChild(option(textOf(person.so_dien_thoai), textOf(person.ten)));
      });
      select.value = textOf(page.form.staff[title.khoa]);
      select.addEventListener("change", function () {
        if (select.value) page.form.staff[title.khoa] = select.value;
        else delete page.form.staff[title.khoa];
      });
      row.appendChild(label);
      row.appendChild(select);
      box.appendChild(row);
    });
  }

  function setExtraDiscount(rewrite) {
    var field = byId("giam-them");
    page.form.extra = amountOf(field.value);
    if (rewrite) field.value = grouped(page.form.extra);
    byId("hang-ly-do").hidden = page.form.extra <= 0;
    drawTotals();
  }

  function changeType(type) {
    if (type === page.form.type) return;
    if (page.form.lines.length > 0 &&
        !window.confirm("Đổi loại đơn sẽ bỏ các dòng đang chọn. Tiếp tục?")) return;
    page.form.type = type;
    page.form.lines = [];
    form.group = null;
    drawItems();
    drawCustomer();
    drawLines();
  }

  // ---- Saving

  function showProblems(text) {
    var box = byId("loi-don");
    box.textContent = text;
    box.hidden = text === "";
  }

  function formFields() {
    return { name: byId("ten-khach-moi").value, reason: byId("ly-do-giam").value,
             note: byId("ghi-chu").value, branch: byId("chi-nhanh").value };
  }

  function printSaved() {
    if (!page.saved) return Promise.resolve();
    return offline().print("may", page.saved.uid).then(null, function (reason) {
      window.alert("Không mở được cửa sổ in: " + errorText(reason));
    });
  }

  function save(andPrint) {
    if (form.saving) return Promise.resolve();
    var fields = formFields();
    var problems = checkOrder(page, page.form, fields, today());
    if (problems.length > 0) {
      showProblems(problems.join("\n"));
      return Promise.resolve();
    }
    showProblems("");
    form.saving = true;
    byId("nut-luu").disabled = true;
    byId("nut-luu-in").disabled = true;
    return offline().createOrder(buildOrder(page.form, fields)).then(function (answer) {
      page.saved = answer;
      var payload = (answer && answer.payload) || {};
      byId("chu-thanh-cong").textContent = "Mã tạm " + textOf(payload.ma_tam) + " · " + money(payload.tong) +
        "\nĐơn nằm trên máy, có mạng lại sẽ tự gửi lên phần mềm.";
      byId("hop-thanh-cong").hidden = false;
      byId("nut-don-moi").focus();
      if (andPrint) printSaved();
      return loadSnapshot().then(renderHeader);
    }).then(null, function (reason) {
      showProblems(errorText(reason));
    }).then(function () {
      form.saving = false;
      setSaveButtons();
    });
  }

  function newOrder() {
    page.form = newForm(page, page.form ? page.form.type : SERVICE);
    form.group = null;
    byId("hop-thanh-cong").hidden = true;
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
    document.querySelector(".cot-don").scrollTop = 0;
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
      form.group = index === "" ? null : itemGroups(page, page.form.type)[Number(index)].id;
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
    });
    byId("giam-them").addEventListener("input", function () { setExtraDiscount(false); });
    byId("giam-them").addEventListener("change", function () { setExtraDiscount(true); });
    byId("nut-them-thanh-toan").addEventListener("click", addPayment);
    byId("nut-thu-du").addEventListener("click", payInFull);
    byId("nut-luu").addEventListener("click", function () { save(false); });
    byId("nut-luu-in").addEventListener("click", function () { save(true); });
    byId("nut-in-lai").addEventListener("click", printSaved);
    byId("nut-don-moi").addEventListener("click", newOrder);
  }

  // ---- Receipt view --------------------------------------------------------------------------

  function receiptRule() {
    return make("hr", "hd-ke");
  }

  function receiptRow(table, label, value, className) {
    var row = table.insertRow();
    if (className) row.className = className;
    row.appendChild(make("td", "", label));
    row.appendChild(make("td", "hd-tien", value));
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
    model.marks.forEach(function (mark) { receipt.appendChild(make("div", "hd-dau", mark)); });

    var info = make("table", "hd-bang hd-nho hd-thong-tin");
    model.info.forEach(function (pair) { receiptRow(info, pair[0], pair[1]); });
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
    receiptRow(totals, "Tạm tính", model.subtotal);
    if (model.discount) receiptRow(totals, "Giảm giá", model.discount);
    receiptRow(totals, "Tổng cộng", model.total, "hd-tong-cong");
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
    loadSnapshot().then(function () {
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

  // ---- Order lists and the daily summary -----------------------------------------------------

  var LOCAL_LIST_NOTE = 'Đơn tạo trên máy này lúc mất mạng. "Chờ gửi" sẽ tự gửi lên khi có mạng và ' +
    "trang phần mềm đang mở. Đơn đã gửi giữ ở đây 7 ngày.";
  var SUMMARY_NOTE = "Tiền theo ngày xuất hoá đơn, tính từ đơn 90 ngày trên máy và đơn tạo lúc mất mạng " +
    "chưa có trong dữ liệu. Số chính xác xem ở Báo cáo khi có mạng.";

  function printReceipt(kind, id) {
    return offline().print(kind, id).then(null, function (reason) {
      window.alert("Không mở được cửa sổ in: " + errorText(reason));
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
      var code = listCell(row, "", "");
      code.appendChild(make("b", "", textOf(payload.ma_tam)));
      if (isText(result.ma_don)) code.appendChild(make("div", "phu-nho", "Mã đơn " + result.ma_don));
      listCell(row, "", formatDateTime(payload.tao_luc));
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

  function drawServerOrderRows(holder, search) {
    holder.textContent = "";
    var found = searchServerOrders(page.data && page.data.don, search);
    if (found.shown.length === 0) {
      holder.appendChild(make("p", "trong-ngan", "Không có đơn phù hợp."));
      return;
    }
    var table = listTable(["Mã đơn", "Ngày", "Khách", "Dịch vụ", "Tổng", "Trạng thái", ""], 4);
    found.shown.forEach(function (order) {
      var row = table.tBodies[0].insertRow();
      listCell(row, "").appendChild(make("b", "", textOf(order.ma)));
      listCell(row, "", formatDateTime(isText(order.xuat_luc) ? order.xuat_luc : order.tao_luc));
      listCell(row, "", textOf(order.ten_khach), [textOf(order.so_dien_thoai)]);
      listCell(row, "", list(order.dong).filter(Boolean).map(function (line) {
        return textOf(line.ten) + " × " + textOf(line.so_luong);
      }).join(", "));
      listCell(row, "so", money(order.tong));
      listCell(row, "").appendChild(badgeNode(serverOrderBadge(order.trang_thai)));
      listCell(row, "nut-hang").appendChild(listButton("In lại", function () {
        printReceipt("don", textOf(order.id));
      }));
    });
    holder.appendChild(table);
    if (found.matched > found.shown.length) {
      holder.appendChild(make("p", "ghi-chu-ngan",
        "Đang hiện " + found.shown.length + " / " + found.matched + " đơn. Gõ để tìm đơn cũ hơn."));
    }
  }

  function drawServerOrders(panel) {
    var holder = listHolder(panel, "", "danh-sach-don-cu");
    var search = make("input", "o-nhap o-tim-don-cu");
    search.id = "tim-don-cu";
    search.type = "search";
    search.autocomplete = "off";
    search.spellcheck = false;
    search.placeholder = "Tìm theo mã đơn, số điện thoại hoặc tên khách";
    search.addEventListener("input", function () { drawServerOrderRows(holder, search.value); });
    panel.insertBefore(search, holder);
    drawServerOrderRows(holder, "");
  }

  function drawSummary(panel) {
    var holder = listHolder(panel, SUMMARY_NOTE, "bang-tong-hop");
    var summary = dailySummary(page.data, page.store && page.store.don_tren_may);
    if (summary.days.length === 0) {
      holder.appendChild(make("p", "trong-ngan", "Chưa có đơn nào trong 90 ngày."));
      return;
    }
    var table = listTable(["Ngày", "Số đơn", "Tổng tiền"].concat(summary.methods), -1);
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (cell, index) {
      if (index > 0) cell.className = "so";
    });
    summary.days.forEach(function (day) {
      var row = table.tBodies[0].insertRow();
      listCell(row, "", formatDate(day.date));
      listCell(row, "so", String(day.count));
      listCell(row, "so").appendChild(make("b", "", money(day.total)));
      summary.methods.forEach(function (name) {
        listCell(row, "so", Object.prototype.hasOwnProperty.call(day.methods, name) ? money(day.methods[name]) : "–");
      });
    });
    holder.appendChild(table);
  }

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
