// The PDF board page: shows the book with pdf.js, lets the members draw on
// it and keeps page, drawings and pointer in step with the board (native
// side) through the bridge functions.
(function () {
  'use strict';

  var conf = {
    started: false, ready: false, msgs: {},
    user: { type: 'other', id: 0 },
    course: { canTurn: true, style: 0, type: '1v1' },
    pdfUrl: '', page: 1, count: 0, boardPage: 1, boardCount: 0,
    canDraw: false, teacherIn: true,
    pen: { color: '#0078FF', size: 3 },
    held: [], strokes: [], nextId: 1,
    pointer: { x: -1, y: -1, shownAt: 0 },
    encoded: false, sendList: [], sendTimer: null
  };
  window.wbState = conf;

  var pdfDoc = null;
  var pdfCanvas = document.getElementById('pdf');
  var ink = document.getElementById('ink');
  var pointerDot = document.getElementById('pointer');

  function log(text) { if (window.console) { console.log('[board] ' + text); } }

  // ------------------------------------------------------------ sending
  function send(type, value) {
    var text = typeof value === 'string' ? value : JSON.stringify(value);
    if (conf.encoded && typeof window.QzJs_get_encode === 'function') {
      // The encoded transport carries objects only.
      var object = typeof value === 'string' ? parse(value) : value;
      conf.sendList.push({ type: type, value: object && typeof object === 'object' ? object : { text: text } });
      if (!conf.sendTimer) {
        conf.sendTimer = setTimeout(function () {
          var list = conf.sendList; conf.sendList = []; conf.sendTimer = null;
          window.QzJs_get_encode(JSON.stringify(list));
        }, 300);
      }
      return;
    }
    if (typeof window.QzJs_get === 'function') { window.QzJs_get(type, text); }
  }
  window.comm_type_send = send;

  // ------------------------------------------------------------ receiving
  function parse(value) {
    if (typeof value !== 'string') { return value || {}; }
    try { return JSON.parse(value); } catch (e) { log('bad message: ' + value); return null; }
  }
  function b64Text(text) {
    var bytes = atob(text);
    var arr = new Uint8Array(bytes.length);
    for (var i = 0; i < bytes.length; ++i) { arr[i] = bytes.charCodeAt(i); }
    return new TextDecoder('utf-8').decode(arr);
  }

  var queue = [];
  window.comm_type_get = function (type, value) {
    queue.push([type, value]);
  };
  setInterval(function () {
    var item = queue.shift();
    if (item) { dispatch(item[0], item[1]); }
  }, 50);

  window.comm_type_get_encode = function (index, text) {
    var back = typeof window.comm_type_get_encode_back === 'function' ? window.comm_type_get_encode_back : null;
    var list;
    try { list = JSON.parse(b64Text(text)); } catch (e) {
      if (back) {
        back('BaseError', JSON.stringify({ index: index, error: String(e) }));
        back('complete', JSON.stringify({ index: index }));
      }
      return;
    }
    for (var i = 0; i < list.length; ++i) {
      try { dispatch(list[i].type, list[i].value); } catch (e) {
        if (back) { back('DataError', JSON.stringify({ index: index, error: String(e), position: i })); }
      }
    }
    if (back) { back('complete', JSON.stringify({ index: index })); }
  };

  var startup = ['course', 'user', 'host', 'url', 'courseAll'];
  function dispatch(type, value) {
    if (startup.indexOf(type) >= 0) {
      // A start-up text the board could not build arrives empty: the page
      // still shows the book with its defaults.
      var m = value === '' ? {} : parse(value);
      if (m === null) { return; }
      conf.msgs[type] = m;
      if (type === 'course' && conf.started) { return; }
      maybeStart();
      return;
    }
    if (type === 'changeCourse') { changeCourse(parse(value)); return; }
    if (!conf.ready) { conf.held.push([type, value]); return; }
    handle(type, value);
  }

  function handle(type, value) {
    var m = parse(value);
    if (m === null) { return; }
    switch (type) {
      case 'paint': receivePaint(m); break;
      case 'page': receivePage(m); break;
      case 'mouse': showPointer(m); break;
      case 'scroll': break;
      case 'enterout':
        if (conf.user.type !== 'tea') { conf.teacherIn = m.Bl_E_O === 1; }
        break;
      case 'pageclick': case 'gopage':
        if (m.targetPage !== undefined) { turnTo(Number(m.targetPage), false); }
        break;
      case 'testEncode': send('testEncodeBack', m); break;
      case 'changebookbtn':
        // The teacher's entry to the class's book list, while the student may follow.
        document.getElementById('changebook').style.display =
          conf.user.type === 'tea' && String(m.visible) === 'true' ? '' : 'none';
        break;
      default: break;
    }
  }

  // ------------------------------------------------------------ start-up
  function roleType(role) {
    if ([1, 4, 6, 7].indexOf(role) >= 0) { return 'tea'; }
    if ([0, 5].indexOf(role) >= 0) { return 'stu'; }
    if (role === 64) { return 'cc'; }
    if (role === 65) { return 'crit'; }
    return 'other';
  }

  function maybeStart() {
    var c = conf.msgs.course, u = conf.msgs.user, h = conf.msgs.host, url = conf.msgs.url;
    if (!c || !u || !h || !url || conf.started) { return; }
    conf.started = true;
    conf.course.canTurn = c.CanTurnPage === undefined || Number(c.CanTurnPage) === 1;
    conf.course.style = Number(c.coursestyle || 0);
    conf.course.type = conf.course.style === 0 ? '1v1' : '1vN';
    conf.user.type = roleType(Number(c.courserole));
    conf.user.id = u.userid;
    conf.canDraw = conf.user.type === 'tea' || (conf.user.type === 'stu' && conf.course.type === '1v1');
    conf.pen.color = conf.user.type === 'tea' ? '#FF0000' : '#0078FF';
    if (Number(c.courserole) === 5) { conf.pen.color = '#FF0000'; }
    if (Number(c.courserole) === 6) { conf.pen.color = '#0078FF'; }
    conf.encoded = typeof window.QzJs_get_encode === 'function';
    document.getElementById('bar').style.display =
      (conf.user.type === 'tea' || conf.course.type === '1v1') ? 'flex' : 'none';
    send('h5_ready', {});
    var path = b64Text(url.pdf);
    var q = path.indexOf('?');
    conf.pdfUrl = 'file://' + encodeURI(q >= 0 ? path.substring(0, q) : path);
    loadPdf(conf.pdfUrl);
  }

  function loadPdf(address) {
    conf.ready = false;
    var lib = window.pdfjsLib;
    if (!lib) { send('load', { error: 'error', reason: 'no pdf.js' }); return; }
    lib.getDocument({ url: address }).promise.then(function (doc) {
      pdfDoc = doc;
      conf.count = doc.numPages;
      if (conf.boardPage > conf.count) { conf.boardPage = 1; }
      conf.page = conf.boardPage;
      return render();
    }).then(function () {
      conf.ready = true;
      send('teenpage', { cur: conf.page - 1, count: conf.count });
      setTimeout(replayHeld, 300);
    }).catch(function (e) {
      log('pdf failed: ' + e);
      send('load', { error: e && e.name === 'MemoryError' ? 'memoryOut' : 'error', reason: String(e) });
    });
  }

  function replayHeld() {
    var held = conf.held; conf.held = [];
    var lastScroll = null;
    for (var i = 0; i < held.length; ++i) {
      if (held[i][0] === 'scroll') { lastScroll = held[i]; continue; }
      handle(held[i][0], held[i][1]);
    }
    if (lastScroll) { handle(lastScroll[0], lastScroll[1]); }
  }

  function changeCourse(m) {
    if (!m) { return; }
    if (String(m.targetCourse).toLowerCase() === 'pdf' && m.urlData && m.urlData.url) {
      var address = 'file://' + encodeURI(b64Text(m.urlData.url));
      if (address !== conf.pdfUrl) {
        conf.pdfUrl = address;
        conf.boardPage = 1;
        loadPdf(address);
      }
    }
    clearAll(false);
  }

  // ------------------------------------------------------------ pages
  function render() {
    if (!pdfDoc) { return Promise.resolve(); }
    return pdfDoc.getPage(conf.page).then(function (page) {
      var area = document.getElementById('book');
      var base = page.getViewport({ scale: 1 });
      var scale = Math.min(area.clientWidth / base.width, area.clientHeight / base.height) || 1;
      var view = page.getViewport({ scale: scale });
      pdfCanvas.width = Math.floor(view.width);
      pdfCanvas.height = Math.floor(view.height);
      ink.width = pdfCanvas.width;
      ink.height = pdfCanvas.height;
      ink.style.left = pdfCanvas.offsetLeft + 'px';
      document.getElementById('pageNum').textContent = conf.page + '/' + conf.count;
      send('courseAreaData', {
        pX: Math.round(pdfCanvas.offsetLeft * devicePixelRatio), pY: 0,
        width: Math.round(ink.width * devicePixelRatio), height: Math.round(ink.height * devicePixelRatio)
      });
      return page.render({ canvasContext: pdfCanvas.getContext('2d'), viewport: view }).promise;
    }).then(repaint);
  }

  function turnTo(n, byUser) {
    if (!pdfDoc || n < 1 || n > conf.count) { return; }
    var previous = conf.page;
    conf.page = n;
    if (byUser && conf.user.type === 'tea') {
      conf.boardPage = n;
      conf.strokes = [];
      send('page', { TotalPage: conf.count, CurrentPage: n - 1 });
    }
    send('teenpage', { cur: n - 1, count: conf.count });
    send('pageNotify', { cur: previous - 1, target: n - 1, action: n > previous ? 2 : 1 });
    render();
  }

  function receivePage(m) {
    conf.boardPage = Number(m.CurrentPage) + 1;
    conf.boardCount = Number(m.TotalPage);
    if (conf.page !== conf.boardPage) { turnTo(conf.boardPage, false); } else { repaint(); }
  }

  document.getElementById('prev').onclick = function () {
    if (conf.user.type === 'tea' || conf.course.canTurn) { turnTo(conf.page - 1, true); }
  };
  document.getElementById('next').onclick = function () {
    if (conf.user.type === 'tea' || conf.course.canTurn) { turnTo(conf.page + 1, true); }
  };

  // ------------------------------------------------------------ drawings
  function drawStroke(stroke) {
    var ctx = ink.getContext('2d');
    var k = stroke.canvasWidth > 0 ? ink.width / stroke.canvasWidth : 1;
    var pts = stroke.points;
    if (!pts.length) { return; }
    ctx.strokeStyle = stroke.color;
    ctx.lineWidth = Math.max(1, Math.round(stroke.size * ink.width / 800));
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(pts[0].x * k, pts[0].y * k);
    for (var i = 1; i < pts.length; ++i) { ctx.lineTo(pts[i].x * k, pts[i].y * k); }
    if (pts.length === 1) { ctx.lineTo(pts[0].x * k + 0.1, pts[0].y * k); }
    ctx.stroke();
  }

  function repaint() {
    var ctx = ink.getContext('2d');
    ctx.clearRect(0, 0, ink.width, ink.height);
    if (conf.page !== conf.boardPage) { return; }
    for (var i = 0; i < conf.strokes.length; ++i) {
      if (!conf.strokes[i].hidden) { drawStroke(conf.strokes[i]); }
    }
  }

  function clearAll(notify) {
    conf.strokes = [];
    repaint();
    if (notify) { send('paint', { handleType: 1, drawingType: 2 }); }
  }

  function receivePaint(m) {
    var handle = Number(m.handleType || 0);
    var type = Number(m.drawingType || 0);
    if (handle === 1 && type === 2) { clearAll(false); return; }
    if (handle === 1 && type === 1) { conf.strokes.pop(); repaint(); return; }
    if (handle !== 0 || (type !== 0 && type !== 10)) { return; }
    var sv = m.specialValue || {};
    var stroke = {
      id: m.id, canvasWidth: Number(sv.canvasWidth || ink.width), color: sv.pencil_color || '#0078FF',
      size: Number(sv.pencil_size || 3), points: (sv.point || []).map(function (p) { return { x: Number(p.x), y: Number(p.y) }; })
    };
    conf.strokes.push(stroke);
    if (conf.page === conf.boardPage) { drawStroke(stroke); }
  }

  var current = null;
  function pos(e) {
    var r = ink.getBoundingClientRect();
    return { x: Math.round(e.clientX - r.left), y: Math.round(e.clientY - r.top) };
  }
  ink.addEventListener('mousedown', function (e) {
    if (!conf.ready || !conf.canDraw || !conf.teacherIn || conf.page !== conf.boardPage) { return; }
    current = { id: conf.nextId++, canvasWidth: ink.width, color: conf.pen.color, size: conf.pen.size, points: [pos(e)] };
  });
  ink.addEventListener('mousemove', function (e) {
    var p = pos(e);
    conf.pointer.moved = true; conf.pointer.x = p.x; conf.pointer.y = p.y;
    if (!current) { return; }
    current.points.push(p);
    drawStroke({ canvasWidth: current.canvasWidth, color: current.color, size: current.size,
                 points: current.points.slice(-2) });
  });
  window.addEventListener('mouseup', function () {
    if (!current) { return; }
    var stroke = current; current = null;
    if (stroke.points.length < 2) { return; }
    conf.strokes.push(stroke);
    var xs = stroke.points.map(function (p) { return p.x; }), ys = stroke.points.map(function (p) { return p.y; });
    var left = Math.min.apply(null, xs), top = Math.min.apply(null, ys);
    send('paint', {
      handleType: 0, drawingType: 0, id: stroke.id,
      specialValue: {
        owner: conf.user.type, pencil_color: stroke.color, pencil_size: stroke.size,
        canvasWidth: ink.width, canvasHeight: ink.height,
        child_div_W: Math.max.apply(null, xs) - left, child_div_H: Math.max.apply(null, ys) - top,
        margin_left: left, margin_top: top, point: stroke.points
      }
    });
  });
  document.getElementById('undo').onclick = function () {
    if (!conf.canDraw) { return; }
    conf.strokes.pop(); repaint();
    send('paint', { handleType: 1, drawingType: 1 });
  };
  document.getElementById('changebook').onclick = function () {
    if (conf.user.type === 'tea') { send('H5ChangeBook', {}); }
  };
  document.getElementById('clear').onclick = function () { if (conf.canDraw) { clearAll(true); } };

  // ------------------------------------------------------------ pointer
  setInterval(function () {
    if (!conf.pointer.moved || !conf.ready) { return; }
    conf.pointer.moved = false;
    if (conf.user.type === 'tea' || (conf.user.type === 'stu' && conf.course.type === '1v1')) {
      send('mouse', { canvasWidth: ink.width, canvasHeight: ink.height, mouseX: conf.pointer.x,
                      mouseY: conf.pointer.y, CurrentPage: conf.page });
    }
  }, 1000);

  function showPointer(m) {
    if (conf.page !== conf.boardPage) { return; }
    var k = Number(m.canvasWidth) > 0 ? ink.width / Number(m.canvasWidth) : 1;
    conf.pointer.shown = { x: Math.round(Number(m.mouseX) * k), y: Math.round(Number(m.mouseY) * k) };
    pointerDot.style.left = (ink.offsetLeft + conf.pointer.shown.x) + 'px';
    pointerDot.style.top = conf.pointer.shown.y + 'px';
    pointerDot.style.display = 'block';
    conf.pointer.shownAt = Date.now();
  }
  setInterval(function () {
    if (pointerDot.style.display === 'block' && Date.now() - conf.pointer.shownAt > 5000) {
      pointerDot.style.display = 'none';
    }
  }, 500);

  window.addEventListener('resize', function () { if (pdfDoc) { render(); } });
})();
