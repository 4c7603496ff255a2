// The invoke channel of one top-level document, run in the channel's own script world at the
// start of the document: page scripts share its document but none of its objects. Each call the
// page's transport dispatches as a `callEvent` goes to `post(address, text, reply)`, the native
// function of this document alone, with the address of the document it arrived on; `reply`
// dispatches the answer as a `replyEvent`. A blank document (a new window's first one, which its
// opener can write into) gets no channel.
(function (post, callEvent, replyEvent) {
  'use strict';
  var doc = document;
  if (doc.URL === '' || doc.URL.indexOf('about:') === 0) return;
  var CustomEventType = CustomEvent;
  doc.addEventListener(callEvent, function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var cut = detail.indexOf(':');
    if (cut < 1) return;
    var id = detail.slice(0, cut);
    post(doc.URL, detail.slice(cut + 1), function (envelope) {
      doc.dispatchEvent(new CustomEventType(replyEvent, { detail: id + ':' + envelope }));
    });
  }, true);
})
