// The offline order page: it starts itself once the document is parsed. Its features live in
// the modules it imports.

import { byId, errorText } from "./shared.js";
import { noDataText, list } from "./offline-core.js";
import { page, status, replaceBody, loadSnapshot, renderHeader, checkConnection, goOnline, showTab,
  pollStatus, connectionChanged, POLL_MS, OUTSIDE_PROGRAM, LOAD_FAILED, option,
  wireDialogs } from "./offline-page.js";
import { wireOrderForm, newOrder } from "./offline-entry.js";
import { startReceipt } from "./offline-receipt.js";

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
    select.appendChild(option(String(branch.id), branch.ten));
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
  wireDialogs();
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
