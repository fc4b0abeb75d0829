// The page side of the client's page calls, shared by the tool pages:
// send(id, value) calls the client; the client's calls arrive one at a time
// (comm_type_get) or batched (comm_type_get_encode, Base64 of a UTF-8 JSON
// list of {type, value}, each batch acknowledged so the next one comes).
// window.toolBridge.received lists the types that came, for the probes.
(function () {
  'use strict';
  var handlers = {};
  var bridge = { received: [], sent: [], on: function (type, f) { handlers[type] = f; } };
  bridge.send = function (id, value) {
    var text = typeof value === 'string' ? value : JSON.stringify(value || {});
    bridge.sent.push(id);
    if (typeof window.QzJs_get === 'function') { window.QzJs_get(id, text); }
  };
  function dispatch(type, value) {
    bridge.received.push(type);
    var message = value;
    if (typeof value === 'string' && value !== '') {
      try { message = JSON.parse(value); } catch (e) { message = value; }
    }
    if (handlers[type]) { handlers[type](message, value); }
  }
  window.comm_type_get = dispatch;
  window.comm_type_get_encode = function (index, text) {
    var back = typeof window.comm_type_get_encode_back === 'function' ? window.comm_type_get_encode_back : null;
    var list = null;
    try {
      var bytes = atob(text); var arr = new Uint8Array(bytes.length);
      for (var i = 0; i < bytes.length; ++i) { arr[i] = bytes.charCodeAt(i); }
      list = JSON.parse(new TextDecoder('utf-8').decode(arr));
    } catch (e) {
      if (back) { back('BaseError', JSON.stringify({ index: index, error: String(e) })); }
    }
    (list || []).forEach(function (item) { dispatch(item.type, item.value); });
    if (back) { back('complete', JSON.stringify({ index: index })); }
  };
  window.toolBridge = bridge;
})();
