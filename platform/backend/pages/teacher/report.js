// The teacher pages' test channel: every notice the client sends to the
// page is reported back as the call "teacher_page_report" ({kind, name,
// text}) and written to the page's console, so a test or a developer sees
// what arrived; the user sees only what the page makes of it.
(function () {
  'use strict';
  function show(line) {
    if (window.console) { console.debug(line); }
  }
  function report(kind, name, text) {
    if (typeof text !== 'string') { text = JSON.stringify(text); }
    show(kind + ' ' + name + ' ' + text);
    if (typeof window.QzJs_get === 'function') {
      window.QzJs_get('teacher_page_report', JSON.stringify({ kind: kind, name: name, text: text }));
    }
  }
  var handlers = {};
  window.teacherPage = {
    call: function (id, param) { window.QzJs_get(id, typeof param === 'string' ? param : JSON.stringify(param)); },
    on: function (type, fn) { handlers[type] = fn; },
    report: report
  };
  function deliver(type, value) {
    report('notice', type, value);
    if (handlers[type]) { handlers[type](value); }
  }
  window.comm_type_get = deliver;
  window.comm_type_get_encode = function (index, text) {
    var list = [];
    try {
      var bytes = atob(text); var arr = new Uint8Array(bytes.length);
      for (var i = 0; i < bytes.length; ++i) { arr[i] = bytes.charCodeAt(i); }
      list = JSON.parse(new TextDecoder('utf-8').decode(arr));
    } catch (e) { list = []; }
    list.forEach(function (item) { deliver(item.type, item.value); });
    if (typeof window.comm_type_get_encode_back === 'function') {
      window.comm_type_get_encode_back('complete', JSON.stringify({ index: index }));
    }
  };
})();
