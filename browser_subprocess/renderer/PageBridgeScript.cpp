/*
 * Carries the page side of the bridge as one JavaScript text, which defines four read-only
 * functions on the top window. Each checks its arguments, throws on a bad one, and otherwise sends
 * the call over the web channel and returns 0 without waiting for an answer. Calls made before the
 * channel opens are held in a list; connecting announces the document first and then sends them in
 * order, so a document is known before its calls arrive. Each document names itself with a token
 * of time and random characters, and an invoke carrying another token is ignored.
 */
#include "renderer/PageBridgeScript.h"

namespace client::v8handler {

namespace {

// QWebChannel is in scope: the engine puts its client in the same closure.
const char kScript[] = R"JS(
if (window.top !== window) {
  return;
}
var doc = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
var channel = null;
var waiting = [];
var kept = {};
var nextId = 0;
var own = Object.prototype.hasOwnProperty;

function send(name, args) {
  if (channel) {
    channel.call(doc, name, args);
  } else {
    waiting.push([name, args]);
  }
}
function fail(text) {
  throw new Error(text);
}
function isString(v) {
  return typeof v === 'string';
}
function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}
// The rules of the native encoded-call parser; the native end checks again.
function acceptedCalls(text) {
  var list;
  try {
    list = JSON.parse(text);
  } catch (e) {
    return false;
  }
  if (!Array.isArray(list) || list.length === 0) {
    return false;
  }
  for (var i = 0; i < list.length; ++i) {
    var o = isObject(list[i]) ? list[i] : {};
    if (!own.call(o, 'type') || !own.call(o, 'value')) {
      return false;
    }
    if (!isString(o.type) || o.type.length === 0) {
      return false;
    }
  }
  return true;
}
function jsonObject(text) {
  var v;
  try {
    v = JSON.parse(text);
  } catch (e) {
    return null;
  }
  if (Array.isArray(v)) {
    return {};
  }
  return isObject(v) ? v : null;
}
function has(o, key) {
  return own.call(o, key) && o[key] !== null;
}

function QzJs_get(type, param) {
  if (arguments.length !== 2) fail('arg count!=2');
  if (!isString(arguments[0])) fail('arg[0] not string');
  if (!isString(arguments[1])) fail('arg[1] not string');
  send('QzJs_get', [type, param]);
  return 0;
}
function QzJs_get_encode(json) {
  if (arguments.length !== 1) fail('arg count != 1');
  if (!isString(arguments[0])) fail('arg[0] not string');
  if (!acceptedCalls(json)) fail('arg invalid json');
  send('QzJs_get_encode', [json]);
  return 0;
}
function QzJs_get_callback(type, param, fn) {
  var n = arguments.length;
  if (n === 2) {
    if (!isString(arguments[0]) || !isString(arguments[1])) fail('arg[0] | arg[1]  not string');
    send('QzJs_get_callback', [type, param]);
    return 0;
  }
  if (n === 3) {
    if (!isString(arguments[0]) || !isString(arguments[1]) || typeof fn !== 'function') {
      fail('arg[0] | arg[1] | arg[2] not string');
    }
    var id = nextId++;
    kept[id] = fn;
    send('QzJs_get_callback', [type, param, {'function': id}]);
    return 0;
  }
  fail('arg count invalid');
}
function comm_type_get_encode_back(type, param) {
  if (arguments.length !== 2) fail('arg count!=2');
  if (!isString(arguments[0])) fail('arg[0] not string');
  if (!isString(arguments[1])) fail('arg[1] not string');
  var o;
  if (type === 'complete') {
    o = jsonObject(param);
    if (!o) fail('arg[1] not json string');
    if (!has(o, 'index')) fail('arg[1] json without index');
  } else if (type === 'BaseError' || type === 'DataError') {
    o = jsonObject(param);
    if (!o) fail('arg[1] not json string');
    if (!has(o, 'index')) fail('arg[1] not json without index');
    if (type === 'DataError' && !has(o, 'errorPosition')) fail('arg[1] not json without errorPosition');
    if (!has(o, 'errorInfo')) fail('arg[1] not json without errorInfo');
  } else {
    fail('Invalid type');
  }
  send('comm_type_get_encode_back', [type, param]);
  return 0;
}

[['QzJs_get', QzJs_get], ['QzJs_get_encode', QzJs_get_encode],
 ['comm_type_get_encode_back', comm_type_get_encode_back], ['QzJs_get_callback', QzJs_get_callback]]
  .forEach(function (f) {
    Object.defineProperty(window, f[0], {value: f[1], writable: false, configurable: false, enumerable: true});
  });

window.addEventListener('error', function (e) {
  if (channel) {
    channel.uncaught(doc, String(e.message || ''), String(e.filename || ''), e.lineno | 0, e.colno | 0, '');
  }
});
window.addEventListener('pagehide', function () {
  if (channel) {
    channel.documentGone(doc);
  }
});

function connect(c) {
  channel = c.objects.tavloPageChannel;
  if (!channel) {
    return;
  }
  channel.invoke.connect(function (d, ticket, id, args) {
    if (d !== doc) {
      return;
    }
    var fn = kept[id];
    var result = false;
    if (typeof fn === 'function') {
      try {
        result = fn(args) === true;
      } catch (e) {
        channel.uncaught(doc, String(e && e.message), '', -1, -1, '');
      }
    }
    channel.callbackDone(doc, ticket, result);
  });
  channel.documentReady(doc);
  var held = waiting;
  waiting = [];
  held.forEach(function (c) {
    channel.call(doc, c[0], c[1]);
  });
}
// The engine may put its transport in place just after this script runs.
var tries = 0;
(function open() {
  if (typeof qt !== 'undefined' && qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, connect);
  } else if (++tries <= 1000) {
    setTimeout(open, 10);
  }
})();
)JS";

} // namespace

// A page function given to QzJs_get_callback stays in the page under a number, and the number
// crosses the channel in its place: {'function': 0} for the first, then 1, and so on. An invoke
// with that id runs the function, and callbackDone sends the ticket back with the result. Only a
// return of exactly true counts as true: 1, a throw and an unknown id all report false, and a
// throw is also reported as uncaught. The script looks for the transport at once and then every 10
// ms, for up to 1000 retries, or about 10 seconds.
QString PageBridgeScript()
{
    // The text is a function body, not a whole program: its early return for framed pages is legal
    // only inside the closure that also holds QWebChannel. Being a raw literal, it needs no
    // escaping but must not contain its own closing delimiter.
    return QString::fromUtf8(kScript);
}

} // namespace client::v8handler
