// The offline order page's utilities and header texts, apart from any document.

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

// The one reader of amounts and counts taken from data: a JSON number, a text that is a plain
// number ("150000", "150000.00"), or one written as a Vietnamese shop writes it: dots between
// thousands, a comma before decimals, and a "đ" or "₫" after it ("1.250.000", "1,5",
// "200.000 ₫", "200000đ"). "150.000" is a hundred and fifty thousand. A comma before exactly
// three digits ("150,000") reads as thousands elsewhere: it is not guessed at. Anything else is
// unreadable: null, never 0.
var PLAIN_NUMBER = /^-?\d+(\.\d+)?$/;
var GROUPED_NUMBER = /^-?\d{1,3}(\.\d{3})+(,\d+)?$/;
var DECIMAL_COMMA = /^-?\d+,\d+$/;
var THOUSANDS_COMMA = /^-?\d{1,3},\d{3}$/;

function amount(value) {
  if (typeof value === "number") return isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  var text = value.trim().replace(/\s*[đĐ₫]$/, "");
  if (GROUPED_NUMBER.test(text)) return Number(text.replace(/\./g, "").replace(",", "."));
  if (PLAIN_NUMBER.test(text)) return Number(text);
  if (DECIMAL_COMMA.test(text) && !THOUSANDS_COMMA.test(text)) return Number(text.replace(",", "."));
  return null;
}

function missing(value) {
  return value === undefined || value === null || value === "";
}

// Money is whole dong everywhere: an amount from data is rounded once, where it is read, and
// every sum is made of rounded amounts. Unreadable stays null.
function dong(value) {
  var number = amount(value);
  return number === null ? null : Math.round(number);
}

// For the fields that count as 0 when the data leaves them out (a discount); given but
// unreadable is still null.
function dongOrZero(value) {
  return missing(value) ? 0 : dong(value);
}

var UNREADABLE = "không đọc được";

// Grouped with dots, whatever the size: never "1e+21". An unreadable amount says so.
function money(value) {
  var whole = dong(value);
  if (whole === null) return UNREADABLE;
  var digits = BigInt(Math.abs(whole)).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return (whole < 0 ? "-" : "") + digits + " ₫";
}

// A count as a Vietnamese text: 1,5.
function quantityText(value) {
  var number = amount(value);
  return number === null ? UNREADABLE : String(number).replace(".", ",");
}

// What one text from data may take on screen or paper: longer ones end in "…". The order
// itself keeps the whole text.
function shortText(value, most) {
  var characters = Array.from(textOf(value));
  return characters.length <= most ? characters.join("") : characters.slice(0, most - 1).join("") + "…";
}

// Search form: "Lân", "LAN" and "lan" all become "lan".
function plain(text) {
  if (text === null || text === undefined) return "";
  var lower = String(text).toLowerCase();
  // Codes and phones are mostly plain ASCII, which has no marks to take off.
  if (!/[^\x00-\x7f]/.test(lower)) return lower;
  return lower.normalize("NFD").replace(/[\u0300-\u036f]/g, "").replace(/đ/g, "d");
}

// A time text of the data or the program: an ISO 8601 date, with its time and offset when it
// has them. Other forms ("31/12/2026 10:00", where the engine would guess a month) are no time:
// null, like a missing one. The moment in milliseconds.
var TIME_TEXT = /^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/;

function timeOf(text) {
  if (typeof text !== "string" || !TIME_TEXT.test(text.trim())) return null;
  var millis = Date.parse(text.trim().replace(" ", "T"));
  return isFinite(millis) ? millis : null;
}

function formatDateTime(text) {
  var millis = timeOf(text);
  if (millis === null) return "";
  var moment = new Date(millis);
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

// Lookup maps of a data package: items and payment methods by the text of their id, person
// names by phone. Maps, so that no name from the data can be mistaken for an object's own.
function buildLookups(data) {
  var products = new Map();
  var methods = new Map();
  var people = new Map();
  if (data) {
    list(data.mat_hang).forEach(function (item) { if (item) products.set(textOf(item.id), item); });
    list(data.hinh_thuc_thanh_toan).forEach(function (method) {
      if (method) methods.set(textOf(method.id), method);
    });
    var addPerson = function (person) {
      if (person && person.so_dien_thoai !== undefined) people.set(textOf(person.so_dien_thoai), person.ten);
    };
    list(data.ky_thuat_vien).forEach(addPerson);
    list(data.chuc_danh).forEach(function (title) { list(title && title.nhan_vien).forEach(addPerson); });
  }
  return { products: products, methods: methods, people: people };
}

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

// How old the data may be is the program's rule alone: its status says whether the data has
// expired and after how many days. A status without the figure still says what follows.
function expiredText(status) {
  var days = Number(status.offline_days);
  var known = status.offline_days !== null && isFinite(days) && days > 0;
  var age = known ? "đã cũ hơn " + days + " ngày" : "đã quá hạn";
  return "Dữ liệu trên máy " + age + " nên không tạo đơn mới được. " +
    "Cần có mạng để cập nhật. Đơn đã tạo vẫn xem và in lại được.";
}

function noDataText(status) {
  var text = "Khi có mạng, mở phần mềm trong ứng dụng và đăng nhập bằng tài khoản được tạo đơn. " +
    "Máy tự lấy dữ liệu trong vòng 30 giây, sau đó mất mạng vẫn tạo đơn được.";
  var count = pendingCount(status || {});
  if (count > 0) text += "\n\nMáy còn " + count + " đơn chưa gửi, sẽ tự gửi khi có mạng.";
  return text;
}

export { list, isText, textOf, amount, dong, dongOrZero, quantityText,
  shortText, money, plain, timeOf, formatDateTime, formatDate, localDate, buildLookups,
  dataLine, pendingCount, backOnlineText, expiredText, noDataText };
