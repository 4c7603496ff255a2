// The page's end of the GTK channel (shell/gtk/page_channel.h), the transport the shell's invoke
// is given: each call goes out as a `callEvent` on the document whose detail is
// "<id>:<call text>", and its answer comes back as a `replyEvent`, "<id>:<reply envelope>".
// Built-ins are taken before the page's scripts run; a page that spoils them later spoils only
// its own calls.
(function (callEvent, replyEvent) {
  var doc = document;
  var CustomEventType = CustomEvent;
  var apply = Reflect.apply;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var indexOf = String.prototype.indexOf;
  var slice = String.prototype.slice;
  var PromiseType = Promise;
  var waiting = Object.create(null);
  var next = 0;
  apply(listen, doc, [replyEvent, function (event) {
    var detail = apply(detailOf, event, []);
    if (typeof detail !== 'string') return;
    var cut = apply(indexOf, detail, [':']);
    var id = apply(slice, detail, [0, cut]);
    var done = waiting[id];
    if (cut < 1 || done === undefined) return;
    delete waiting[id];
    done(apply(slice, detail, [cut + 1]));
  }, true]);
  return function (text) {
    return new PromiseType(function (resolve) {
      var id = String(++next);
      waiting[id] = resolve;
      apply(dispatch, doc, [new CustomEventType(callEvent, { detail: id + ':' + text })]);
    });
  };
})
