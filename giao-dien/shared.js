// Helpers of the program's own pages (index.html and the offline order page). In a page they are
// on `localPage`, which the offline page's scripts join; loaded as a CommonJS module (node tests)
// they are its exports.
(function (exported) {
  "use strict";

  function byId(id) {
    return document.getElementById(id);
  }

  // Commands reject with plain texts, the bridge itself with Error objects.
  function errorText(reason) {
    if (reason && reason.message) return String(reason.message);
    return String(reason);
  }

  Object.assign(exported, {
    byId: byId,
    errorText: errorText
  });
})(typeof module === "object" && module.exports ? module.exports : (self.localPage = self.localPage || {}));
