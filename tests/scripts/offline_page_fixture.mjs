// Opens the offline order page (giao-dien/mat-mang.html with its modules) in jsdom, with a scripted
// OrvaneDesktop put in place before the page's own script runs, as the program's bridge script is,
// and a hand-driven clock for the page's timers.
import { fails, scriptedMethods } from './scripted_desktop.mjs';
import { openLocalPage, pageModules } from './local_pages.mjs';

// The page's logic, as node sees it when it loads the modules without a document.
export const page = Object.assign({}, ...await pageModules('shared.js', 'offline-core.js',
  'offline-entry-logic.js', 'offline-receipt-logic.js', 'offline-lists-logic.js'));

export { fails };

const OFFLINE_METHODS = ['status', 'readData', 'createOrder', 'print', 'retry', 'checkConnection'];

// Methods answer from `answers` (scripted_desktop.mjs): offline methods by their plain name,
// `reload` for the return to the server site.
export function openPage({ query = '', answers = {}, desktop = 'full' } = {}) {
  const calls = [];
  const pending = [];
  // Messages the page showed in its own dialog, and any it left to the engine's (there should be none).
  const alerts = [];
  const engineAlerts = [];
  const timers = new Map();
  let now = 0;
  let nextTimer = 1;
  const { dom, ready } = openLocalPage('mat-mang.html', {
    url: 'orvane://localhost/mat-mang.html' + query,
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    beforeParse(window) {
      window.alert = (text) => { engineAlerts.push(String(text)); };
      window.confirm = (text) => { engineAlerts.push(String(text)); return true; };
      window.setTimeout = (fn, ms = 0) => {
        timers.set(nextTimer, { at: now + ms, fn, every: 0 });
        return nextTimer++;
      };
      window.setInterval = (fn, ms = 0) => {
        timers.set(nextTimer, { at: now + ms, fn, every: Math.max(ms, 1) });
        return nextTimer++;
      };
      window.clearTimeout = window.clearInterval = (id) => { timers.delete(id); };
      if (desktop === 'none') return;
      const method = scriptedMethods(answers, calls, pending);
      const outer = { version: '1.1.0', reload: method('reload'), print: method('print_page') };
      if (desktop === 'full') {
        outer.offline = Object.freeze(Object.fromEntries(OFFLINE_METHODS.map((n) => [n, method(n)])));
      }
      window.OrvaneDesktop = Object.freeze(outer);
    },
  });
  const { window } = dom;
  const { document } = window;
  const el = (id) => document.getElementById(id);
  const message = el('chu-thong-bao');
  if (message) {
    new window.MutationObserver(() => alerts.push(message.textContent)).observe(message, { childList: true });
  }
  const settle = () => ready.then(() => new Promise((done) => setTimeout(done, 5)));
  // Moves the page's clock on, running every timer that falls due, in time order.
  const tick = async (ms) => {
    const end = now + ms;
    for (;;) {
      let due = null;
      for (const [id, timer] of timers) if (timer.at <= end && (!due || timer.at < due[1].at)) due = [id, timer];
      if (!due) break;
      const [id, timer] = due;
      now = timer.at;
      if (timer.every) timer.at += timer.every; else timers.delete(id);
      timer.fn();
      await settle();
    }
    now = end;
  };
  return {
    dom, window, document, el, calls, pending, alerts, engineAlerts, settle, tick,
    names: () => calls.map((c) => c.name),
    count: (name) => calls.filter((c) => c.name === name).length,
    text: (id) => el(id).textContent,
    shown: (id) => !el(id).hidden,
  };
}

// Opens the page on a snapshot and waits for its first drawing.
export async function openWith(snapshot, answers = {}, query = '') {
  const p = openPage({ query, answers: { readData: snapshot, ...answers } });
  await p.settle();
  return p;
}

export function status(fields = {}) {
  return {
    expired: false, failed_count: 0, full_synced_at: '2026-12-14T01:00:00Z', has_data: true,
    next_mark: null, offline_days: 7, online: false, pending_count: 0, seconds_left: 500000,
    synced_at: '2026-12-14T01:00:00Z', user: 'u1', user_name: 'Thu Ngân', ...fields,
  };
}

export function snapshot(data, statusFields = {}, orders = []) {
  return {
    don_tren_may: orders,
    du_lieu: data,
    may: { ma: '3fa9c0de3fa9c0de3fa9c0de3fa9c0de', phien_ban: '1.1.0', ten: 'QUAY-LE-TAN' },
    trang_thai: status(statusFields),
  };
}

// A small spa: two branches, services in two groups, products, four payment methods, technicians
// of both branches, one commission title, customers with cards and courses.
export function spaData(extra = {}) {
  return {
    loai: 'day-du',
    so_ngay_mat_mang: 7,
    chi_nhanh: [
      { id: 1, ten: 'Chi nhánh Quận 1', dia_chi: '1 Lê Lợi', dien_thoai: '0281111111' },
      { id: 2, ten: 'Chi nhánh Quận 3', dia_chi: '3 Võ Văn Tần', dien_thoai: '0283333333' },
    ],
    chi_nhanh_mac_dinh: 2,
    nhom: [{ id: 10, ten: 'Massage' }, { id: 11, ten: 'Chăm sóc da' }, { id: 12, ten: 'Nhóm trống' }],
    mat_hang: [
      { id: 101, ten: 'Massage body đá nóng', ma: 'MB60', loai: 'dich-vu', nhom_id: 10, gia: 350000, phut: 60, so_ky_thuat_vien: 1 },
      { id: 102, ten: 'Massage đôi', ma: 'MD90', loai: 'dich-vu', nhom_id: 10, gia: 900000, phut: 90, so_ky_thuat_vien: 2 },
      { id: 103, ten: 'Gội đầu dưỡng sinh', ma: 'GD30', loai: 'dich-vu', nhom_id: 11, gia: 120000, phut: 30 },
      { id: 104, ten: 'Đắp mặt nạ', ma: 'MN', loai: 'dich-vu', nhom_id: 11, gia: 50000, dich_vu_them: true },
      { id: 201, ten: 'Tinh dầu sả', ma: 'TD01', loai: 'san-pham', nhom_id: 12, gia: 85000 },
      { id: 202, ten: 'Kem dưỡng ẩm', ma: 'KD02', loai: 'san-pham', gia: 240000 },
    ],
    hinh_thuc_thanh_toan: [
      { id: 1, ten: 'Chuyển khoản', tien_mat: false },
      { id: 2, ten: 'Tiền mặt', tien_mat: true },
      { id: 3, ten: 'Thẻ trả trước', the_tra_truoc: true },
      { id: 4, ten: 'Chưa thu' },
    ],
    ky_thuat_vien: [
      { so_dien_thoai: '0900000003', ten: 'Vy', chi_nhanh_id: 1 },
      { so_dien_thoai: '0900000001', ten: 'Ánh', chi_nhanh_id: 2 },
      { so_dien_thoai: '0900000002', ten: 'Bình', chi_nhanh_id: null },
      { so_dien_thoai: '0900000004', ten: 'An', chi_nhanh_id: 1 },
    ],
    chuc_danh: [
      { khoa: 'tu-van', ten: 'Tư vấn', nhan_vien: [{ so_dien_thoai: '0911000002', ten: 'Nga' }, { so_dien_thoai: '0911000001', ten: 'Mai' }] },
      { khoa: 'trong', ten: 'Không ai', nhan_vien: [] },
    ],
    khach: [
      { so_dien_thoai: '0912345678', ten: 'Nguyễn Thị Lân', ghi_chu: 'Dị ứng tinh dầu' },
      { so_dien_thoai: '0987654321', ten: 'Trần Văn Bình' },
      { so_dien_thoai: '0911222333', ten: 'Lê Lan' },
    ],
    the_tra_truoc: [{ so_dien_thoai: '0912345678', con_lai: 500000, het_han: null }],
    lieu_trinh: [
      { id: 501, so_dien_thoai: '0912345678', con_lai: 3, het_han: '2099-12-31', ten_dich_vu: 'Liệu trình massage 10 buổi', ma: 'LT501', mat_hang_id: 101 },
    ],
    nguoi_dung: { tao_don_san_pham: true },
    don: [],
    ...extra,
  };
}
