// pdf.js set-up for this page. The worker script is already loaded in the
// page (a file:// page may not start a worker from a file), so pdf.js runs
// it in-page, handing its messages over with structuredClone, which this
// engine (Chromium 87) lacks: a synchronous deep copy stands in for it.
(function () {
  'use strict';
  if (typeof window.structuredClone !== 'function') {
    var clone = function (value, seen) {
      if (value === null || typeof value !== 'object') {
        return typeof value === 'function' ? undefined : value;
      }
      if (seen.has(value)) { return seen.get(value); }
      var copy;
      if (value instanceof ArrayBuffer) {
        copy = value.slice(0);
      } else if (ArrayBuffer.isView(value)) {
        copy = new value.constructor(value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength));
      } else if (value instanceof Date) {
        copy = new Date(value.getTime());
      } else if (value instanceof RegExp) {
        copy = new RegExp(value.source, value.flags);
      } else if (value instanceof Map) {
        copy = new Map();
        seen.set(value, copy);
        value.forEach(function (v, k) { copy.set(clone(k, seen), clone(v, seen)); });
        return copy;
      } else if (value instanceof Set) {
        copy = new Set();
        seen.set(value, copy);
        value.forEach(function (v) { copy.add(clone(v, seen)); });
        return copy;
      } else if (Array.isArray(value)) {
        copy = [];
        seen.set(value, copy);
        for (var i = 0; i < value.length; ++i) { copy[i] = clone(value[i], seen); }
        return copy;
      } else {
        copy = {};
        seen.set(value, copy);
        if (value instanceof Error) {
          copy.name = value.name;
          copy.message = value.message;
          copy.stack = value.stack;
        }
        Object.keys(value).forEach(function (k) { copy[k] = clone(value[k], seen); });
        return copy;
      }
      seen.set(value, copy);
      return copy;
    };
    window.structuredClone = function (value) { return clone(value, new Map()); };
  }
  if (window.pdfjsLib) {
    window.pdfjsLib.GlobalWorkerOptions.workerSrc = 'js/pdfjs/pdf.worker.js';
  }
})();
