// Helpers of the program's own pages (index.html and the offline order page).

function byId(id) {
  return document.getElementById(id);
}

// Commands reject with plain texts, the bridge itself with Error objects.
function errorText(reason) {
  if (reason && reason.message) return String(reason.message);
  return String(reason);
}

export { byId, errorText };
