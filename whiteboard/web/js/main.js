// The PDF board page: shows the book with pdf.js, lets the members draw on
// it (pen, highlighter, rectangle, erasers, text, move) and keeps page,
// scroll, drawings and pointer in step with the board (native side) through
// the bridge functions. The board gives a page that loads again the class's
// page and that page's drawings, so nothing here outlives a load.
(function () {
  'use strict';

  var TEACHER_ROLES = [1, 4, 6, 7];
  var STUDENT_ROLES = [0, 5];
  var KIND = { pen: 0, rect: 2, eraser: 3, text: 4, highlighter: 10, change: 500 };
  var WEB_DRAWING = 400;
  var TIPS = {
    teen: ['Speak slowly.', 'Ask students to repeat new words and sentences 2 times.', 'Use more TPR and gestures.',
           'Motivate the student to speak complete sentences.', 'Keep instructions simple and short.'],
    normal: ['Speak slowly to low-leveled students.', 'Motivate students to speak complete sentences.',
             'Ask students to repeat new words and sentences 2 times.',
             'Correct only those mistakes that lead to misunderstanding.',
             'Do not stay at the warm-up too long.']
  };
  var UPDATE_TEXT = 'This drawing needs a newer version of the classroom. Please update.';

  // The class's drawing record knows two pen colours, red and the blue
  // #0078FF (any other arrives as that blue): a pen takes the one the
  // others will see.
  function carried(colour) { return String(colour).toUpperCase() === '#FF0000' ? '#FF0000' : '#0078FF'; }

  function defaults(teacher) {
    var colour = teacher ? '#FF0000' : '#0078FF';
    return {
      pen: { color: colour, size: 3 },
      signpen: { color: teacher ? '#FF0000' : '#FFFF00', size: 20 },
      rub: { size: 30 },
      text: { style: 'songti', size: 32, color: colour },
      select: '#0000FF'
    };
  }

  var conf = {
    started: false, ready: false, msgs: {},
    user: { type: 'other', courseRole: -1, userRole: 0, userType: 0, id: 0, teacherIn: false },
    course: { canTurn: true, canDraw: false, type: '1v1', id: '', material: 0, style: 0, manyVideo: false,
              startedTime: 0, arrivedAt: 0 },
    host: { mainHost: '', lang: 'cn', versionType: 0, textType: 'pdf', classType: 'normal', tipScroll: false,
            tipFixed: false, h5Count: 0, h5Head: '', h5Control: '',
            tools: { pen: false, signpen: false, rec: false, rub: false, newrub: false, text: false, draft: false,
                     back: false, clear: false, move: false } },
    parts: { pageNum: false, toolbar: false, scrollTips: false, fixedTips: false, ccLayer: false, timeTip: false },
    pdfUrl: '', page: 1, count: 0, boardPage: 1, boardCount: 0,
    area: { width: 0, height: 0, left: 0, top: 0 },
    board: { version: 'old', tool: 'pen', paused: true, pointerHideMs: 5000, fontBig: 32, fontSmall: 25,
             set: defaults(false) },
    held: [], strokes: [], changes: [], seq: 0,
    pointer: { x: -1, y: -1, shownAt: 0, moved: false, shown: null },
    scroll: { moved: false },
    encoded: false, sendList: [], sendTimer: null, sendPeriodMs: 300, batchLeft: false,
    web: { open: false, startedClass: false, startedPractice: false, canvas: 'rgba(202, 232, 174, 0.2)' },
    updateShown: false, updateClosed: false
  };
  window.wbState = conf;

  var pdfDoc = null;
  var renderTask = null;
  var $ = function (id) { return document.getElementById(id); };
  var book = $('book'), pdfCanvas = $('pdf'), ink = $('ink'), pointerDot = $('pointer'), writer = $('writer');

  function log(text) { if (window.console) { console.log('[board] ' + text); } }

  // ------------------------------------------------------------ sending
  function send(type, value) {
    if (type === 'paint' && conf.host.textType === 'h5Course' && !conf.web.startedClass) { return; }
    var text = typeof value === 'string' ? value : JSON.stringify(value);
    if (conf.encoded && typeof window.QzJs_get_encode === 'function') {
      // The encoded transport carries objects only.
      var object = typeof value === 'string' ? parse(value) : value;
      conf.sendList.push({ type: type, value: object && typeof object === 'object' ? object : { text: text } });
      if (!conf.sendTimer) { conf.sendTimer = setTimeout(sendNow, conf.sendPeriodMs); }
      return;
    }
    if (typeof window.QzJs_get === 'function') { window.QzJs_get(type, text); }
  }
  window.comm_type_send = send;

  // The period's list leaves now, in its order; the next send starts a new
  // period. At once means each message by itself while none of this page's
  // batches has left (nothing of it can then be overtaken), else one batch.
  function sendNow(atOnce) {
    if (conf.sendTimer) { clearTimeout(conf.sendTimer); conf.sendTimer = null; }
    if (!conf.sendList.length || typeof window.QzJs_get_encode !== 'function') { return; }
    var list = conf.sendList; conf.sendList = [];
    if (atOnce && !conf.batchLeft && typeof window.QzJs_get === 'function') {
      list.forEach(function (m) { window.QzJs_get(m.type, JSON.stringify(m.value)); });
      return;
    }
    conf.batchLeft = true;
    window.QzJs_get_encode(JSON.stringify(list));
  }

  // ------------------------------------------------------------ receiving
  function parse(value) {
    if (typeof value !== 'string') { return value || {}; }
    if (value === '') { return {}; }
    try { return JSON.parse(value); } catch (e) { log('bad message: ' + value.substring(0, 200)); return null; }
  }
  function b64Text(text) {
    var bytes = atob(String(text || ''));
    var arr = new Uint8Array(bytes.length);
    for (var i = 0; i < bytes.length; ++i) { arr[i] = bytes.charCodeAt(i); }
    return new TextDecoder('utf-8').decode(arr);
  }
  function textB64(text) {
    var bytes = new TextEncoder().encode(text);
    var s = '';
    for (var i = 0; i < bytes.length; ++i) { s += String.fromCharCode(bytes[i]); }
    return btoa(s);
  }

  var queue = [];
  window.comm_type_get = function (type, value) {
    if (type === 'course') { conf.course.arrivedAt = Date.now(); }
    queue.push([type, value]);
  };
  setInterval(function () {
    var item = queue.shift();
    if (item) {
      try { dispatch(item[0], item[1]); } catch (e) { log('message ' + item[0] + ' failed: ' + e); }
    }
  }, 50);

  // Batches are consumed in order, one at a time.
  var encodedCache = [], encodedBusy = false;
  window.comm_type_get_encode = function (index, text) {
    encodedCache.push([index, text]);
    if (encodedBusy) { return; }
    encodedBusy = true;
    while (encodedCache.length) {
      var batch = encodedCache.shift();
      consumeBatch(batch[0], batch[1]);
    }
    encodedBusy = false;
  };
  function consumeBatch(index, text) {
    var back = typeof window.comm_type_get_encode_back === 'function' ? window.comm_type_get_encode_back : null;
    var list;
    try {
      list = JSON.parse(b64Text(text));
      if (!Array.isArray(list)) { throw new Error('not a list'); }
    } catch (e) {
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
  }

  var STARTUP = ['course', 'user', 'host', 'url', 'courseAll', 'boardSet', 'appointMemberList', 'userAll'];
  function dispatch(type, value) {
    if (STARTUP.indexOf(type) >= 0) {
      // A start-up text the board could not build arrives empty: the page
      // still shows the book with its defaults.
      var m = parse(value);
      if (m === null) { return; }
      if (type === 'url') { m = decodeUrl(m); }
      if (type === 'boardSet' && m.seqNo !== undefined) { conf.seq = Math.max(conf.seq, Number(m.seqNo) || 0); }
      conf.msgs[type] = m;
      if (type === 'course' && conf.started) { return; }
      maybeStart();
      return;
    }
    if (type === 'changeCourse') { changeCourse(parse(value)); return; }
    if (type === 'testEncode') { send('testEncodeBack', parse(value) || {}); return; }
    if (!conf.ready) {
      // The class's page is known at once, so the book opens on it.
      if (type === 'page' || type === 'pageNew') {
        var p = parse(value);
        if (p && isFinite(Number(p.CurrentPage))) {
          conf.boardPage = Number(p.CurrentPage) + 1;
          conf.boardCount = Number(p.TotalPage) || conf.boardCount;
        }
      }
      conf.held.push([type, value]);
      return;
    }
    handle(type, value);
  }

  function decodeUrl(m) {
    var out = {};
    Object.keys(m).forEach(function (k) { out[k] = m[k]; });
    try { if (m.pdf) { out.pdf = b64Text(m.pdf); } } catch (e) { log('url.pdf is no Base64'); out.pdf = ''; }
    if (m.h5Course && typeof m.h5Course === 'object') {
      var h = {};
      Object.keys(m.h5Course).forEach(function (k) { h[k] = m.h5Course[k]; });
      try {
        if (h.headUrl) { h.headUrl = b64Text(h.headUrl); }
        if (h.urlControl) { h.urlControl = b64Text(h.urlControl); }
      } catch (e) { log('url.h5Course is no Base64'); }
      h.countNum = parseInt(h.countNum, 10) || 0;
      out.h5Course = h;
    }
    return out;
  }

  function handle(type, value) {
    var m = parse(value);
    if (m === null) { return; }
    switch (type) {
      case 'enterout': enterOut(m); break;
      case 'changebookbtn':
        // The teacher's entry to the class's book list.
        $('changebook').style.display = conf.user.type === 'tea' && String(m.visible) === 'true' ? '' : 'none';
        break;
      case 'animate': animate(m); break;
      case 'paint':
        if (Number(m.drawingType) === WEB_DRAWING) { toWebCourse('paint', m); break; }
        receivePaint(m);
        break;
      case 'mouse': showPointer(m); break;
      case 'scroll': followScroll(m); break;
      case 'page': case 'pageNew': receivePage(m, type); break;
      case 'pageclick': case 'gopage':
        if (m.targetPage !== undefined) { turnTo(Number(m.targetPage), true); }
        break;
      case 'tools':
        if (m.type && TOOL_NAMES.indexOf(String(m.type)) >= 0) { selectTool(String(m.type)); }
        break;
      case 'toolsColorSet':
        if (/^[0-9a-fA-F]{6}$/.test(String(m.color || ''))) { conf.board.set.pen.color = carried('#' + m.color); }
        break;
      case 'addTool': $('magic').style.display = ''; break;
      case 'startClass': conf.web.startedClass = true; toWebCourse('startClass', m); break;
      case 'startPractice': conf.web.startedPractice = true; toWebCourse('startPractice', m); break;
      case 'backFirst': turnTo(1, true); break;
      case 'canvas':
        if (m.type === 'open' || m.status === 'open' || m.canvas === 'open') { ink.style.display = ''; }
        break;
      case 'otherEnter': toWebCourse('otherEnter', m); break;
      default: break;
    }
  }

  // ------------------------------------------------------------ start-up
  function roleType(role) {
    if (TEACHER_ROLES.indexOf(role) >= 0) { return 'tea'; }
    if (STUDENT_ROLES.indexOf(role) >= 0) { return 'stu'; }
    if (role === 64) { return 'cc'; }
    if (role === 65) { return 'crit'; }
    return 'other';
  }

  function maybeStart() {
    var c = conf.msgs.course, u = conf.msgs.user, h = conf.msgs.host, url = conf.msgs.url;
    if (!c || !u || !h || !url || conf.started) { return; }
    conf.started = true;
    var role = Number(c.courserole);
    conf.course.canTurn = c.CanTurnPage === undefined || Number(c.CanTurnPage) === 1;
    conf.course.material = Number(c.metrialtype || 0);
    conf.course.id = c.courseId;
    conf.course.style = Number(c.coursestyle || 0);
    conf.course.type = conf.course.style === 0 ? '1v1' : '1vN';
    conf.course.manyVideo = conf.course.style === 2;
    conf.course.startedTime = Number(c.startedTime || 0);
    conf.user.courseRole = role;
    conf.user.type = roleType(role);
    conf.user.id = u.userid;
    conf.user.userRole = u.userrole;
    conf.user.userType = u.usertype;
    conf.host.mainHost = h.mainhost || '';
    conf.host.lang = h.language || h.lang || 'cn';
    conf.host.versionType = h.versionType || 0;
    conf.host.tipFixed = !!(h.tipdata && h.tipdata.fixdata);
    var textTypes = ['pdf', 'ppt', 'h5Course'];
    conf.host.textType = textTypes[Number(h.textType)] || (typeof h.textType === 'string' ? h.textType : 'pdf');
    conf.host.classType = h.showtype === 'teen' ? 'teen' : 'normal';
    if (h.toolsconf && typeof h.toolsconf === 'object') {
      Object.keys(conf.host.tools).forEach(function (k) {
        if (h.toolsconf[k] !== undefined) { conf.host.tools[k] = !!Number(h.toolsconf[k]) || h.toolsconf[k] === true; }
      });
    }
    if (url.h5Course) {
      conf.host.h5Count = url.h5Course.countNum || 0;
      conf.host.h5Head = url.h5Course.headUrl || '';
      conf.host.h5Control = url.h5Course.urlControl || '';
    }
    var teacher = conf.user.type === 'tea';
    conf.board.set = defaults(teacher);
    if (role === 5) { conf.board.set.pen.color = '#FF0000'; conf.board.set.text.color = '#FF0000'; }
    if (role === 6) { conf.board.set.pen.color = '#0078FF'; conf.board.set.text.color = '#0078FF'; }
    conf.encoded = typeof window.QzJs_get_encode === 'function';
    conf.course.canDraw = teacher || (conf.user.type === 'stu' && conf.course.type === '1v1');
    conf.board.version = conf.host.tools.newrub || conf.host.tools.move ? 'new' : 'old';

    var parts = conf.parts;
    if (teacher) {
      parts.pageNum = true;
      parts.toolbar = true;
      parts.scrollTips = conf.course.type !== '1v1';
      parts.fixedTips = conf.host.tipFixed;
    } else {
      parts.pageNum = conf.course.type === '1v1' || conf.course.canTurn;
      parts.toolbar = conf.course.type === '1v1';
    }
    if (conf.course.manyVideo) { parts.timeTip = true; parts.scrollTips = false; parts.fixedTips = false; }
    parts.ccLayer = conf.user.type === 'cc';
    if (teacher) { conf.user.teacherIn = true; }
    buildParts();
    send('h5_ready', {});
    if (conf.host.textType === 'h5Course' && conf.host.h5Control) {
      openWebCourse(conf.host.h5Control);
      return;
    }
    conf.pdfUrl = pdfAddress(url.pdf || '');
    loadPdf(conf.pdfUrl);
  }

  function pdfAddress(path) {
    var q = path.indexOf('?');
    return 'file://' + encodeURI(q >= 0 ? path.substring(0, q) : path);
  }

  // The bar's tooltips in the interface language ("en", else Chinese).
  var BAR_TIPS = {
    en: { 'tool-pen': 'Pen', 'tool-signpen': 'Highlighter', 'tool-rec': 'Rectangle', 'tool-rub': 'Eraser',
          'tool-newrub': 'Erase a drawing', 'tool-text': 'Text', 'tool-move': 'Move a drawing', undo: 'Undo',
          clear: 'Clear the page', magic: 'Magic', prev: 'Previous page', next: 'Next page',
          changebook: 'Change book' },
    cn: { 'tool-pen': '画笔', 'tool-signpen': '荧光笔', 'tool-rec': '矩形', 'tool-rub': '橡皮擦',
          'tool-newrub': '擦除图形', 'tool-text': '文字', 'tool-move': '移动图形', undo: '撤销', clear: '清空本页',
          magic: '魔法表情', prev: '上一页', next: '下一页', changebook: '换教材' }
  };
  function setTips() {
    var tips = BAR_TIPS[String(conf.host.lang).toLowerCase() === 'en' ? 'en' : 'cn'];
    $('changebook').textContent = tips.changebook;
    Object.keys(tips).forEach(function (id) {
      var b = $(id);
      if (b) { b.title = tips[id]; b.setAttribute('aria-label', tips[id]); }
    });
  }

  function buildParts() {
    setTips();
    var parts = conf.parts;
    $('bar').style.display = parts.toolbar || parts.pageNum || parts.timeTip ? 'flex' : 'none';
    $('pageNum').style.display = parts.pageNum ? '' : 'none';
    $('prev').style.display = $('next').style.display = parts.pageNum ? '' : 'none';
    $('tools').style.display = parts.toolbar && conf.course.canDraw ? 'inline-flex' : 'none';
    TOOL_NAMES.forEach(function (name) {
      $('tool-' + name).style.display = conf.host.tools[name] || name === 'pen' ? '' : 'none';
    });
    $('undo').style.display = conf.host.tools.back ? '' : 'none';
    $('clear').style.display = conf.host.tools.clear ? '' : 'none';
    $('cclayer').style.display = parts.ccLayer ? 'block' : 'none';
    $('timetip').style.display = parts.timeTip ? '' : 'none';
    if (parts.scrollTips) { startScrollTips(); }
    if (parts.fixedTips) {
      $('fixedtiptext').textContent = tipList()[0];
      $('fixedtip').style.display = 'flex';
    }
    selectTool('pen');
  }

  // ------------------------------------------------------------ PDF view
  function loadPdf(address) {
    conf.ready = false;
    $('webcourse').style.display = 'none';
    pdfCanvas.style.display = '';
    var lib = window.pdfjsLib;
    if (!lib) { send('load', { error: 'error', reason: 'no pdf.js' }); return; }
    openBook(lib, address).then(function (doc) {
      pdfDoc = doc;
      return pageCount(doc, 0);
    }).then(function (count) {
      if (!count) { throw new Error('the book has no pages'); }
      conf.count = count;
      if (conf.boardPage > conf.count) { conf.boardPage = 1; }
      conf.page = conf.boardPage;
      return render();
    }).then(function () {
      conf.ready = true;
      updatePageNum();
      send('teenpage', { cur: conf.page - 1, count: conf.count });
      // The board hears at once that the book shows, not a period later.
      sendNow(true);
      updatePaused();
      setTimeout(replayHeld, 300);
    }).catch(function (e) {
      log('pdf failed: ' + e);
      send('load', { error: e && e.name === 'MemoryError' ? 'memoryOut' : 'error', reason: String(e) });
    });
  }

  // pdf.js's worker script (about 2 MB to parse, run in the page: a file://
  // page may not start a worker from a file) is loaded once the page has
  // loaded, so the board hears of the load before the parse, and its
  // start-up messages come while the book opens.
  var workerLoad = null;
  function pdfWorker() {
    if (!workerLoad) {
      workerLoad = window.pdfjsWorker ? Promise.resolve() : new Promise(function (resolve, reject) {
        var script = document.createElement('script');
        script.src = 'js/pdfjs/pdf.worker.js';
        script.onload = function () { resolve(); };
        script.onerror = function () { workerLoad = null; reject(new Error('no pdf.js worker')); };
        document.body.appendChild(script);
      });
    }
    return workerLoad;
  }

  // The book the page's address names (the board's stored file) is opened
  // while the start-up messages come, so they find it read. Only the first
  // opening of that same file takes it; another book closes it.
  var early = null, earlyTried = false;
  function openEarly() {
    if (earlyTried) { return; }
    earlyTried = true;
    var path = null;
    try { path = new URLSearchParams(window.location.search).get('book'); } catch (e) { path = null; }
    if (!path || !window.pdfjsLib) { pdfWorker().catch(function () { /* reported by loadPdf */ }); return; }
    var entry = { address: pdfAddress(path), task: null, closed: false, opened: null };
    entry.opened = pdfWorker().then(function () {
      if (entry.closed) { throw new Error('closed'); }
      entry.task = window.pdfjsLib.getDocument({ url: entry.address });
      return entry.task.promise;
    }).then(function (doc) { doc.getPage(1).catch(function () { /* asked again */ }); return doc; });
    // A failure shows when the book is opened for the board.
    entry.opened.catch(function () { /* reported by loadPdf */ });
    early = entry;
  }
  window.addEventListener('load', function () { setTimeout(openEarly, 0); });

  // The early opening, if any, is no longer waited for; null when none.
  function takeEarly() {
    earlyTried = true;
    var kept = early;
    early = null;
    return kept;
  }
  function closeEarly(kept) {
    if (!kept) { return; }
    kept.closed = true;
    if (kept.task) { kept.task.destroy(); }
  }

  function openBook(lib, address) {
    var kept = takeEarly();
    if (kept && kept.address === address) { return kept.opened; }
    closeEarly(kept);
    return pdfWorker().then(function () { return lib.getDocument({ url: address }).promise; });
  }

  // While the count is 0 it is asked again after 100, 200, 300 and 400 ms.
  function pageCount(doc, attempt) {
    var n = doc.numPages || 0;
    if (n > 0 || attempt >= 4) { return Promise.resolve(n); }
    return new Promise(function (resolve) {
      setTimeout(function () { resolve(pageCount(doc, attempt + 1)); }, 100 * (attempt + 1));
    });
  }

  // A load's replay that comes due while a later load has made the area
  // not ready again leaves the data held for that load's own replay.
  function replayHeld() {
    if (!conf.ready) { return; }
    var held = conf.held; conf.held = [];
    var lastScroll = null;
    for (var i = 0; i < held.length; ++i) {
      if (held[i][0] === 'scroll') { lastScroll = held[i]; continue; }
      try { handle(held[i][0], held[i][1]); } catch (e) { log('held ' + held[i][0] + ' failed: ' + e); }
    }
    if (lastScroll) { handle(lastScroll[0], lastScroll[1]); }
  }

  function changeCourse(m) {
    if (!m) { return; }
    var target = String(m.targetCourse || '').toLowerCase();
    if (target === 'pdf' && m.urlData && m.urlData.url) {
      var address;
      try { address = pdfAddress(b64Text(m.urlData.url)); } catch (e) { log('changeCourse url is no Base64'); return; }
      conf.host.textType = 'pdf';
      conf.course.canDraw = conf.user.type === 'tea' || (conf.user.type === 'stu' && conf.course.type === '1v1');
      if (address !== conf.pdfUrl) {
        conf.pdfUrl = address;
        conf.boardPage = 1;
      }
      // Compared without its query: the same book keeps its page.
      loadPdf(conf.pdfUrl + '?' + Date.now());
    } else if (target === 'h5course') {
      conf.host.textType = 'h5Course';
      var control = m.urlData && m.urlData.urlControl ? m.urlData.urlControl : conf.host.h5Control;
      try { if (m.urlData && m.urlData.urlControl) { control = b64Text(control); } } catch (e) { /* plain */ }
      openWebCourse(control);
    }
    clearAll(false);
  }

  // The web course's control page in the view's frame.
  function openWebCourse(address) {
    if (!/^https?:\/\//i.test(String(address || '')) && !/^file:\/\//i.test(String(address || ''))) {
      log('web course address refused: ' + String(address).substring(0, 80));
      send('H5CourseLoad', { type: 'error' });
      return;
    }
    conf.ready = false;
    pdfDoc = null;
    closeEarly(takeEarly());
    pdfCanvas.style.display = 'none';
    var frame = $('webcourse');
    frame.style.display = 'block';
    frame.onload = function () {
      conf.web.open = true;
      conf.count = conf.host.h5Count || conf.count || 1;
      var sync = null;
      try { sync = frame.contentWindow && frame.contentWindow.syncPage; } catch (e) { sync = null; }
      if (typeof sync !== 'function') { send('H5CourseLoad', { type: 'error' }); }
      layoutArea(book.clientWidth, book.clientHeight);
      conf.ready = true;
      updatePageNum();
      send('teenpage', { cur: conf.page - 1, count: conf.count });
      updatePaused();
      replayHeld();
    };
    frame.src = address;
  }

  function toWebCourse(type, m) {
    var frame = $('webcourse');
    if (!conf.web.open || !frame.contentWindow) { return; }
    frame.contentWindow.postMessage({ type: type, value: m }, '*');
  }
  window.addEventListener('message', function (e) {
    if (!e.data || typeof e.data !== 'object' || e.source !== $('webcourse').contentWindow) { return; }
    var t = String(e.data.type || '');
    if (t === 'startClass' || t === 'startPractice') {
      if (t === 'startClass') { conf.web.startedClass = true; } else { conf.web.startedPractice = true; }
      send(t, e.data.value || {});
    }
  });

  // ------------------------------------------------------------ layout
  // The drawing area of a material inset, relative to the book.
  function inset(width, height) {
    if (conf.course.material === 1) {
      return { w: width * 732 / 1000, h: width * 732 / 1000 / 2, x: width * 265 / 1003, y: height * 117 / 503 };
    }
    if (conf.course.material === 2) {
      var w = width * 268768 / 367500;
      return { w: w, h: w * 153853 / 268768, x: width * 870 / 3675, y: height * 49244 / 210000 };
    }
    return { w: width, h: height, x: 0, y: 0 };
  }

  function layoutArea(width, height) {
    var left = Math.max(0, Math.floor((book.clientWidth - width) / 2));
    var top = Math.max(0, Math.floor((book.clientHeight - height) / 2));
    pdfCanvas.style.left = left + 'px';
    pdfCanvas.style.top = top + 'px';
    var a = inset(width, height);
    var w = Math.round(a.w), h = Math.round(a.h);
    if (ink.width !== w || ink.height !== h) { ink.width = w; ink.height = h; }
    ink.style.left = Math.round(left + a.x) + 'px';
    ink.style.top = Math.round(top + a.y) + 'px';
    conf.area = { width: w, height: h, left: Math.round(left + a.x), top: Math.round(top + a.y) };
    var r = ink.getBoundingClientRect();
    var dpr = window.devicePixelRatio || 1;
    send('courseAreaData', { pX: Math.round(r.left * dpr), pY: Math.round(r.top * dpr),
                             width: Math.round(w * dpr), height: Math.round(h * dpr) });
  }

  function render() {
    if (!pdfDoc) { return Promise.resolve(); }
    return pdfDoc.getPage(conf.page).then(function (page) {
      var base = page.getViewport({ scale: 1 });
      var scale = Math.min(book.clientWidth / base.width, book.clientHeight / base.height) || 1;
      var view = page.getViewport({ scale: scale });
      pdfCanvas.width = Math.floor(view.width);
      pdfCanvas.height = Math.floor(view.height);
      layoutArea(pdfCanvas.width, pdfCanvas.height);
      if (renderTask) { try { renderTask.cancel(); } catch (e) { /* already done */ } }
      renderTask = page.render({ canvasContext: pdfCanvas.getContext('2d'), viewport: view });
      return renderTask.promise.catch(function (e) {
        if (!e || e.name !== 'RenderingCancelledException') { throw e; }
      });
    }).then(repaint);
  }

  // ------------------------------------------------------------ pages
  function updatePageNum() {
    $('pageNum').textContent = conf.page + '/' + conf.count;
    var away = conf.user.type !== 'tea' && conf.page !== conf.boardPage;
    $('backToTeacher').style.display = away && conf.user.teacherIn ? '' : 'none';
  }

  function turnTo(n, byUser) {
    if (!conf.ready || n < 1 || n > conf.count) { return; }
    var previous = conf.page;
    conf.page = n;
    if (byUser && conf.user.type === 'tea') {
      conf.boardPage = n;
      conf.boardCount = conf.count;
      clearAll(false);
      if (conf.host.textType === 'h5Course') {
        send('pageNew', { TotalPage: conf.count, CurrentPage: n - 1, Type: 'h5Course' });
        toWebCourse('page', { CurrentPage: n - 1 });
      } else {
        send('page', { TotalPage: conf.count, CurrentPage: n - 1 });
      }
    }
    send('teenpage', { cur: n - 1, count: conf.count });
    send('pageNotify', { cur: previous - 1, target: n - 1, action: n > previous ? 2 : 1 });
    updatePageNum();
    updatePaused();
    if (pdfDoc) { render(); } else { repaint(); }
  }

  function receivePage(m, type) {
    var n = Number(m.CurrentPage) + 1;
    if (!isFinite(n) || n < 1) { log('page message without a page dropped'); return; }
    if (type === 'pageNew' && m.Type && m.Type !== conf.host.textType) { return; }
    conf.boardPage = n;
    conf.boardCount = Number(m.TotalPage) || conf.boardCount;
    if (conf.page !== conf.boardPage) {
      turnTo(conf.boardPage, false);
    } else {
      updatePageNum();
      send('teenpage', { cur: conf.page - 1, count: conf.count });
      updatePaused();
      repaint();
    }
    selectTool(conf.board.tool);
  }

  function mayTurn() { return conf.user.type === 'tea' || conf.course.canTurn; }
  $('prev').onclick = function () { if (mayTurn()) { turnTo(conf.page - 1, true); } };
  $('next').onclick = function () { if (mayTurn()) { turnTo(conf.page + 1, true); } };
  $('backToTeacher').onclick = function () { turnTo(conf.boardPage, false); };

  // ------------------------------------------------------------ presence
  function enterOut(m) {
    if (conf.user.type === 'tea') { return; }
    var inRoom = Number(m.Bl_E_O) === 1;
    // The tool bar goes while the teacher is out; the page number stays.
    if (!inRoom && conf.user.teacherIn) {
      conf.user.teacherIn = false;
      $('tools').style.display = 'none';
    } else if (inRoom && !conf.user.teacherIn) {
      conf.user.teacherIn = true;
      $('tools').style.display = conf.parts.toolbar && conf.course.canDraw ? 'inline-flex' : 'none';
    }
    updatePageNum();
    updatePaused();
  }

  function updatePaused() {
    var b = conf.board;
    b.paused = !(conf.ready && conf.course.canDraw && conf.user.teacherIn && conf.page === conf.boardPage &&
                 !conf.parts.ccLayer);
    setCursor();
  }

  // ------------------------------------------------------------ tools
  var TOOL_NAMES = ['pen', 'signpen', 'rec', 'rub', 'newrub', 'text', 'move'];
  function selectTool(name) {
    endWriting();
    conf.board.tool = name;
    TOOL_NAMES.forEach(function (t) { $('tool-' + t).className = t === name ? 'on' : ''; });
    setCursor();
  }
  TOOL_NAMES.forEach(function (t) { $('tool-' + t).onclick = function () { selectTool(t); }; });

  function setCursor() {
    var teen = conf.host.classType === 'teen';
    var size = teen ? 64 : 46;
    var name = conf.board.paused ? 'forbid' : conf.board.tool;
    var centre = name === 'move' || name === 'forbid';
    var hot = centre ? (size / 2) + ' ' + (size / 2) : '0 ' + (size - 1);
    ink.style.cursor = 'url(images/' + (teen ? 'young_' : 'nor_') + name + '.png) ' + hot + ', ' +
                       (conf.board.paused ? 'not-allowed' : 'crosshair');
  }

  // ------------------------------------------------------------ drawings
  function lineWidth(size, canvasWidth) { return Math.max(1, Math.round(size * canvasWidth / 800)); }

  function scaleOf(d) { return d.canvasWidth > 0 ? ink.width / d.canvasWidth : 1; }

  function drawOne(ctx, d, mark) {
    var k = scaleOf(d);
    var ox = d.dx * k, oy = d.dy * k;
    var pts = d.points;
    ctx.save();
    if (mark) {
      var b = boxOf(d);
      ctx.strokeStyle = conf.board.set.select;
      ctx.setLineDash([4, 3]);
      ctx.lineWidth = 1;
      ctx.strokeRect(b.left - 2, b.top - 2, b.w + 4, b.h + 4);
      ctx.restore();
      return;
    }
    if (d.kind === KIND.pen || d.kind === KIND.highlighter) {
      if (!pts.length) { ctx.restore(); return; }
      ctx.globalAlpha = d.kind === KIND.highlighter ? 0.5 : 1;
      ctx.strokeStyle = d.color;
      ctx.lineWidth = lineWidth(d.size, d.canvasWidth) * k;
      ctx.lineJoin = 'round';
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(pts[0].x * k + ox, pts[0].y * k + oy);
      for (var i = 1; i < pts.length; ++i) { ctx.lineTo(pts[i].x * k + ox, pts[i].y * k + oy); }
      if (pts.length === 1) { ctx.lineTo(pts[0].x * k + ox + 0.1, pts[0].y * k + oy); }
      ctx.stroke();
    } else if (d.kind === KIND.rect) {
      if (pts.length < 2) { ctx.restore(); return; }
      ctx.strokeStyle = d.color;
      ctx.lineWidth = lineWidth(d.size, d.canvasWidth) * k;
      ctx.strokeRect(Math.min(pts[0].x, pts[1].x) * k + ox, Math.min(pts[0].y, pts[1].y) * k + oy,
                     Math.abs(pts[1].x - pts[0].x) * k, Math.abs(pts[1].y - pts[0].y) * k);
    } else if (d.kind === KIND.eraser) {
      // The points sample the pointer's path: the square goes along it.
      var s = lineWidth(d.size, d.canvasWidth) * k;
      for (var j = 0; j < pts.length; ++j) {
        var from = j > 0 ? pts[j - 1] : pts[j];
        var steps = Math.max(1, Math.ceil(Math.hypot(pts[j].x - from.x, pts[j].y - from.y) * k / (s / 2)));
        for (var t = 1; t <= steps; ++t) {
          var x = (from.x + (pts[j].x - from.x) * t / steps) * k + ox;
          var y = (from.y + (pts[j].y - from.y) * t / steps) * k + oy;
          ctx.clearRect(x - s / 2, y - s / 2, s, s);
        }
      }
    } else if (d.kind === KIND.text) {
      var fs = Math.max(1, d.font.size * k);
      ctx.fillStyle = d.font.color || d.color;
      ctx.font = fs + 'px ' + fontFamily(d.font.style);
      ctx.textBaseline = 'top';
      String(d.text).split('\n').forEach(function (line, n) {
        ctx.fillText(line, d.box.left * k + ox, d.box.top * k + oy + n * fs * 1.2);
      });
    }
    ctx.restore();
  }

  function fontFamily(style) {
    return (style === 'songti' || style === 'SimSun') ? '"Noto Serif CJK SC", "Songti SC", SimSun, serif'
                                                        : 'sans-serif';
  }

  // The drawing's box in local pixels, moves included.
  function boxOf(d) {
    var k = scaleOf(d);
    return { left: (d.box.left + d.dx) * k, top: (d.box.top + d.dy) * k, w: d.box.w * k, h: d.box.h * k };
  }

  function repaint(mark) {
    var ctx = ink.getContext('2d');
    ctx.clearRect(0, 0, ink.width, ink.height);
    if (conf.page !== conf.boardPage) { return; }
    for (var i = 0; i < conf.strokes.length; ++i) {
      if (!conf.strokes[i].hidden) { drawOne(ctx, conf.strokes[i], false); }
    }
    if (mark) { drawOne(ctx, mark, true); }
  }

  function clearAll(notify) {
    conf.strokes = [];
    conf.changes = [];
    repaint();
    if (notify) { send('paint', { handleType: 1, drawingType: 2, specialValue: {} }); }
  }

  function findDrawing(id) {
    for (var i = conf.strokes.length - 1; i >= 0; --i) {
      if (conf.strokes[i].id === id) { return conf.strokes[i]; }
    }
    return null;
  }

  function snapshot(d) {
    return { hidden: d.hidden, dx: d.dx, dy: d.dy, size: d.size, text: d.text,
             font: { color: d.font.color, size: d.font.size, style: d.font.style },
             box: { left: d.box.left, top: d.box.top, w: d.box.w, h: d.box.h } };
  }
  function restore(d, s) {
    d.hidden = s.hidden; d.dx = s.dx; d.dy = s.dy; d.size = s.size; d.text = s.text;
    d.font = s.font; d.box = s.box;
  }

  function showUpdate() {
    if (conf.updateShown || conf.updateClosed) { return; }
    conf.updateShown = true;
    $('updatetext').textContent = UPDATE_TEXT;
    $('update').style.display = 'flex';
  }
  $('updateclose').onclick = function () {
    conf.updateClosed = true;
    $('update').style.display = 'none';
  };

  function num(v) { var n = Number(v); return isFinite(n) ? n : NaN; }

  // A drawing from its message; null (with a log line) when its sizes or
  // points are out of range.
  function drawingOf(m) {
    var sv = m.specialValue && typeof m.specialValue === 'object' ? m.specialValue : {};
    var kind = Number(m.drawingType);
    var cw = num(sv.canvasWidth), ch = num(sv.canvasHeight);
    if (!(cw > 0 && cw <= 16384) || !(ch > 0 && ch <= 16384)) {
      log('drawing of kind ' + kind + ' with canvas ' + sv.canvasWidth + 'x' + sv.canvasHeight + ' dropped');
      return null;
    }
    var raw = Array.isArray(sv.point) ? sv.point : [];
    if (raw.length > 20000) { log('drawing with ' + raw.length + ' points dropped'); return null; }
    var points = [];
    for (var i = 0; i < raw.length; ++i) {
      var x = num(raw[i] && raw[i].x), y = num(raw[i] && raw[i].y);
      if (!(x >= -cw && x <= 2 * cw && y >= -ch && y <= 2 * ch)) {
        log('drawing of kind ' + kind + ' with a point out of its canvas dropped');
        return null;
      }
      points.push({ x: x, y: y });
    }
    if ((kind === KIND.pen || kind === KIND.highlighter || kind === KIND.eraser) && !points.length) {
      log('drawing of kind ' + kind + ' without points dropped');
      return null;
    }
    if (kind === KIND.rect && points.length < 2) { log('rectangle without its corners dropped'); return null; }
    var size = num(sv.pencil_size);
    if (!(size >= 0 && size <= 255)) { size = 3; }
    var left = num(sv.margin_left) || 0, top = num(sv.margin_top) || 0;
    var d = {
      id: Number(m.id) >= 0 ? Number(m.id) : (m.seq !== undefined ? Number(m.seq) : -1),
      kind: kind, owner: sv.owner || '', canvasWidth: cw, canvasHeight: ch,
      color: /^#[0-9a-fA-F]{6}$/.test(String(sv.pencil_color || '')) ? sv.pencil_color : '#0078FF',
      size: size, points: points,
      box: { left: left, top: top, w: Math.max(0, num(sv.child_div_W) || 0), h: Math.max(0, num(sv.child_div_H) || 0) },
      dx: 0, dy: 0, text: '', font: { color: '', size: 0, style: 'songti' }, hidden: false
    };
    if (kind === KIND.text) {
      var font = sv.font && typeof sv.font === 'object' ? sv.font : {};
      try { d.text = b64Text(sv.str_text); } catch (e) { log('text drawing is no Base64, dropped'); return null; }
      d.font = { color: /^#[0-9a-fA-F]{6}$/.test(String(font.font_color || '')) ? font.font_color : conf.board.set.text.color,
                 size: Math.min(512, Math.max(1, num(font.font_size) || 24)), style: font.font_style || 'songti' };
    }
    return d;
  }

  function keepSeq(id) { if (id > conf.seq) { conf.seq = id; } }

  function addDrawing(d) {
    conf.strokes.push(d);
    conf.changes.push({ id: d.id, before: null });
  }

  function applyChange(m) {
    var sv = m.specialValue && typeof m.specialValue === 'object' ? m.specialValue : {};
    var target = findDrawing(Number(sv.id));
    if (!target) { log('change of an unknown drawing ' + sv.id + ' dropped'); return false; }
    var type = Number(sv.type);
    if ([0, 1, 2].indexOf(type) < 0) { showUpdate(); return false; }
    conf.changes.push({ id: target.id, before: snapshot(target) });
    // Offsets travel in the sender's canvas pixels.
    var k = num(sv.canvasWidth) > 0 ? target.canvasWidth / num(sv.canvasWidth) : 1;
    if (type === 0) {
      target.hidden = true;
    } else {
      target.dx = (num(sv.drag_left) || 0) * k;
      target.dy = (num(sv.drag_top) || 0) * k;
    }
    if (type === 2) {
      var font = sv.font && typeof sv.font === 'object' ? sv.font : {};
      if (num(font.font_size) > 0) { target.font.size = Math.min(512, num(font.font_size) * k); }
      if (font.font_color) { target.font.color = font.font_color; }
      if (sv.str_text !== undefined) {
        try { target.text = b64Text(sv.str_text); } catch (e) { log('changed text is no Base64'); }
      }
      if (num(sv.child_div_W) >= 0) { target.box.w = num(sv.child_div_W) * k; }
      if (num(sv.child_div_H) >= 0) { target.box.h = num(sv.child_div_H) * k; }
    }
    return true;
  }

  function undoLast() {
    var change = conf.changes.pop();
    if (!change) { return; }
    var d = findDrawing(change.id);
    if (!d) { return; }
    if (change.before === null) { d.hidden = true; } else { restore(d, change.before); }
  }

  function receivePaint(m) {
    var handleType = Number(m.handleType || 0);
    var kind = Number(m.drawingType || 0);
    if (handleType === 1) {
      if (kind === 2) { clearAll(false); return; }
      if (kind === 1) { undoLast(); repaint(); return; }
      if (kind === 11) {
        var sv = m.specialValue && typeof m.specialValue === 'object' ? m.specialValue : {};
        var target = findDrawing(Number(sv.target_id));
        if (target) {
          conf.changes.push({ id: target.id, before: snapshot(target) });
          target.hidden = true;
          repaint();
        } else {
          log('undo of an unknown drawing ' + sv.target_id + ' dropped');
        }
        return;
      }
      showUpdate();
      return;
    }
    if (handleType !== 0) { showUpdate(); return; }
    if (kind === KIND.change) {
      if (Number(m.id) > 0) { keepSeq(Number(m.id)); }
      if (applyChange(m)) { repaint(); }
      return;
    }
    if ([KIND.pen, KIND.rect, KIND.eraser, KIND.text, KIND.highlighter].indexOf(kind) < 0) { showUpdate(); return; }
    var d = drawingOf(m);
    if (!d) { return; }
    if (d.id < 0) { d.id = conf.seq + 1; }
    keepSeq(d.id);
    addDrawing(d);
    if (conf.page === conf.boardPage) { drawOne(ink.getContext('2d'), d, false); }
  }

  // ------------------------------------------------------------ local drawing
  function pos(e) {
    var r = ink.getBoundingClientRect();
    return { x: Math.round(e.clientX - r.left), y: Math.round(e.clientY - r.top) };
  }
  function clampPoint(p, margin) {
    return { x: Math.min(Math.max(p.x, margin), ink.width - margin),
             y: Math.min(Math.max(p.y, margin), ink.height - margin) };
  }
  function mayDraw() { return !conf.board.paused && !conf.parts.ccLayer; }

  function boxOfPoints(points) {
    var xs = points.map(function (p) { return p.x; }), ys = points.map(function (p) { return p.y; });
    var left = Math.min.apply(null, xs), top = Math.min.apply(null, ys);
    return { left: left, top: top, w: Math.max.apply(null, xs) - left, h: Math.max.apply(null, ys) - top };
  }

  function sendDrawing(d) {
    var sv = {
      owner: conf.user.type, pencil_color: d.color, pencil_size: d.size,
      canvasWidth: ink.width, canvasHeight: ink.height,
      child_div_W: Math.round(d.box.w), child_div_H: Math.round(d.box.h),
      margin_left: Math.round(d.box.left), margin_top: Math.round(d.box.top),
      point: d.points
    };
    if (d.kind === KIND.text) {
      sv.font = { font_color: d.font.color, font_size: Math.round(d.font.size), font_style: d.font.style };
      sv.str_text = textB64(d.text);
    }
    send('paint', { handleType: 0, drawingType: d.kind, id: d.id, specialValue: sv });
  }

  function sendChange(target, type, extra) {
    var id = ++conf.seq;
    var sv = { id: target.id, type: type, owner: conf.user.type, canvasWidth: ink.width, canvasHeight: ink.height };
    Object.keys(extra || {}).forEach(function (k) { sv[k] = extra[k]; });
    send('paint', { handleType: 0, drawingType: KIND.change, id: id, specialValue: sv });
  }

  function newDrawing(kind, color, size, points) {
    return { id: 0, kind: kind, owner: conf.user.type, canvasWidth: ink.width, canvasHeight: ink.height,
             color: color, size: size, points: points, box: boxOfPoints(points), dx: 0, dy: 0, text: '',
             font: { color: '', size: 0, style: 'songti' }, hidden: false };
  }

  function finishDrawing(d) {
    d.id = ++conf.seq;
    addDrawing(d);
    repaint();
    sendDrawing(d);
  }

  // The topmost visible drawing under a local point.
  function drawingAt(p) {
    for (var i = conf.strokes.length - 1; i >= 0; --i) {
      var d = conf.strokes[i];
      if (d.hidden || d.kind === KIND.eraser) { continue; }
      var b = boxOf(d);
      var slack = Math.max(4, lineWidth(d.size, d.canvasWidth) * scaleOf(d));
      if (p.x >= b.left - slack && p.x <= b.left + b.w + slack && p.y >= b.top - slack && p.y <= b.top + b.h + slack) {
        return d;
      }
    }
    return null;
  }

  var current = null;   // a line, rectangle or eraser being drawn
  var dragging = null;  // a drawing being moved
  var marked = null;    // the new eraser's pick

  ink.addEventListener('mousedown', function (e) {
    conf.pointer.moved = true;
    if (e.button !== 0 || !mayDraw()) { return; }
    var p = pos(e);
    var set = conf.board.set;
    switch (conf.board.tool) {
      case 'pen': current = newDrawing(KIND.pen, set.pen.color, set.pen.size, [p]); break;
      case 'signpen': current = newDrawing(KIND.highlighter, set.signpen.color, set.signpen.size, [p]); break;
      case 'rec':
        current = newDrawing(KIND.rect, set.pen.color, set.pen.size,
                             [clampPoint(p, lineWidth(set.pen.size, ink.width))]);
        break;
      case 'rub':
        current = newDrawing(KIND.eraser, set.pen.color, set.rub.size, [p]);
        drawOne(ink.getContext('2d'), current, false);
        break;
      case 'newrub':
        marked = drawingAt(p);
        repaint(marked);
        break;
      case 'move':
        var d = drawingAt(p);
        if (d) { dragging = { d: d, from: p, dx: d.dx, dy: d.dy, before: snapshot(d) }; }
        break;
      case 'text': clickText(p); break;
      default: break;
    }
  });

  ink.addEventListener('mousemove', function (e) {
    var p = pos(e);
    conf.pointer.moved = true; conf.pointer.x = p.x; conf.pointer.y = p.y;
    if (current && current.kind !== KIND.rect) {
      current.points.push(p);
      if (current.kind === KIND.eraser) {
        drawOne(ink.getContext('2d'), { kind: KIND.eraser, canvasWidth: ink.width, size: current.size,
                                        points: [p], dx: 0, dy: 0 }, false);
      } else {
        drawOne(ink.getContext('2d'), { kind: current.kind, canvasWidth: current.canvasWidth, color: current.color,
                                        size: current.size, points: current.points.slice(-2), dx: 0, dy: 0 }, false);
      }
    } else if (current) {
      var corner = clampPoint(p, lineWidth(current.size, ink.width));
      repaint();
      drawOne(ink.getContext('2d'), { kind: KIND.rect, canvasWidth: ink.width, color: current.color,
                                      size: current.size, points: [current.points[0], corner], dx: 0, dy: 0 }, false);
    } else if (dragging) {
      moveDragged(p);
    }
  });

  function moveDragged(p) {
    var d = dragging.d, k = scaleOf(d);
    var b = { left: d.box.left * k, top: d.box.top * k, w: d.box.w * k, h: d.box.h * k };
    var nx = dragging.dx * k + (p.x - dragging.from.x), ny = dragging.dy * k + (p.y - dragging.from.y);
    // The drawing stays inside the area.
    nx = Math.min(Math.max(nx, -b.left), ink.width - b.left - b.w);
    ny = Math.min(Math.max(ny, -b.top), ink.height - b.top - b.h);
    d.dx = nx / k;
    d.dy = ny / k;
    repaint();
  }

  window.addEventListener('mouseup', function (e) {
    if (current) {
      var d = current; current = null;
      if (d.kind === KIND.rect) {
        var corner = clampPoint(pos(e), lineWidth(d.size, ink.width));
        d.points = [d.points[0], corner];
        var min = 10 * ink.width / 800;
        d.box = boxOfPoints(d.points);
        if (d.box.w < min && d.box.h < min) { repaint(); return; }
      } else if (d.kind === KIND.eraser) {
        d.box = boxOfPoints(d.points);
      } else {
        // A line is sent only when the pointer moved.
        if (d.points.length < 2) { repaint(); return; }
        d.box = boxOfPoints(d.points);
      }
      finishDrawing(d);
      return;
    }
    if (marked) {
      var picked = marked; marked = null;
      var under = drawingAt(pos(e));
      if (under && under === picked) {
        conf.changes.push({ id: picked.id, before: snapshot(picked) });
        picked.hidden = true;
        sendChange(picked, 0, {});
      }
      repaint();
      return;
    }
    if (dragging) {
      var drag = dragging; dragging = null;
      if (drag.d.dx === drag.dx && drag.d.dy === drag.dy) { return; }
      conf.changes.push({ id: drag.d.id, before: drag.before });
      var k = scaleOf(drag.d);
      sendChange(drag.d, 1, { drag_left: Math.round(drag.d.dx * k), drag_top: Math.round(drag.d.dy * k) });
    }
  });

  // ------------------------------------------------------------ text
  var writing = null;  // {p, target}
  function clickText(p) {
    if (writing) { endWriting(); return; }
    var target = drawingAt(p);
    if (target && target.kind !== KIND.text) { target = null; }
    var set = conf.board.set.text;
    var at = target ? { x: boxOf(target).left, y: boxOf(target).top } : p;
    writing = { p: at, target: target };
    var size = target ? target.font.size * scaleOf(target) : set.size * ink.width / 800;
    writer.style.left = (conf.area.left + at.x) + 'px';
    writer.style.top = (conf.area.top + at.y) + 'px';
    writer.style.fontSize = Math.max(8, Math.round(size)) + 'px';
    writer.style.fontFamily = fontFamily(set.style);
    writer.style.color = target ? (target.font.color || set.color) : set.color;
    writer.value = target ? target.text : '';
    if (target) { target.hidden = true; repaint(); }
    writer.style.display = 'block';
    fitWriter();
    setTimeout(function () { writer.focus(); }, 0);
  }

  // The writing box is as large as its text, so a click beside it ends it.
  var measure = document.createElement('canvas').getContext('2d');
  function textBox(text, size, style) {
    measure.font = size + 'px ' + fontFamily(style);
    var lines = String(text || '').split('\n');
    var w = 0;
    lines.forEach(function (line) { w = Math.max(w, measure.measureText(line).width); });
    return { w: Math.ceil(w), h: Math.ceil(lines.length * size * 1.2) };
  }
  function fitWriter() {
    var size = parseFloat(writer.style.fontSize) || 16;
    var box = textBox(writer.value || ' ', size, conf.board.set.text.style);
    writer.style.width = Math.max(60, box.w + size) + 'px';
    writer.style.height = Math.max(size * 1.4, box.h + 6) + 'px';
  }
  writer.rows = 1;
  writer.cols = 1;
  writer.addEventListener('input', fitWriter);

  function endWriting() {
    if (!writing) { return; }
    var w = writing; writing = null;
    var text = writer.value.replace(/\s+$/, '');
    writer.style.display = 'none';
    var box = textBox(text, parseFloat(writer.style.fontSize) || 16, conf.board.set.text.style);
    if (w.target) {
      w.target.hidden = false;
      if (text && text !== w.target.text) {
        conf.changes.push({ id: w.target.id, before: snapshot(w.target) });
        var k = scaleOf(w.target);
        w.target.text = text;
        w.target.box.w = box.w / k;
        w.target.box.h = box.h / k;
        sendChange(w.target, 2, {
          drag_left: Math.round(w.target.dx * k), drag_top: Math.round(w.target.dy * k),
          child_div_W: Math.round(box.w), child_div_H: Math.round(box.h), str_text: textB64(text),
          font: { font_color: w.target.font.color, font_size: Math.round(w.target.font.size * k),
                  font_style: w.target.font.style }
        });
      }
      repaint();
      return;
    }
    if (!text) { return; }
    var set = conf.board.set.text;
    var d = newDrawing(KIND.text, set.color, set.size, []);
    d.box = { left: w.p.x, top: w.p.y, w: box.w, h: box.h };
    d.text = text;
    d.font = { color: set.color, size: set.size * ink.width / 800, style: set.style };
    finishDrawing(d);
  }
  // A click elsewhere on the page ends the writing too.
  document.addEventListener('mousedown', function (e) {
    if (writing && e.target !== writer && e.target !== ink) { endWriting(); }
  });

  $('undo').onclick = function () {
    if (!conf.course.canDraw || conf.board.paused) { return; }
    undoLast(); repaint();
    send('paint', { handleType: 1, drawingType: 1, specialValue: {} });
  };
  $('clear').onclick = function () { if (conf.course.canDraw && !conf.board.paused) { clearAll(true); } };
  $('changebook').onclick = function () {
    if (conf.user.type === 'tea') { send('H5ChangeBook', {}); }
  };
  $('magic').onclick = function () {
    var r = $('magic').getBoundingClientRect();
    send('magic', { left: String(Math.round(r.left)), top: String(Math.round(r.top)), ori: '0' });
  };

  // ------------------------------------------------------------ animation
  function animate(m) {
    var layer = $('animation');
    if (String(m.play) === 'true' && m.path) {
      layer.innerHTML = '';
      var img = document.createElement('img');
      img.src = String(m.path);
      img.setAttribute('data-id', String(m.id || ''));
      layer.appendChild(img);
      layer.style.display = 'flex';
    } else {
      layer.innerHTML = '';
      layer.style.display = 'none';
    }
  }

  // ------------------------------------------------------------ pointer and scroll
  setInterval(function () {
    if (!conf.ready) { return; }
    if (conf.pointer.moved && (conf.user.type === 'tea' || (conf.user.type === 'stu' && conf.course.type === '1v1'))) {
      send('mouse', { canvasWidth: ink.width, canvasHeight: ink.height, mouseX: Math.round(conf.pointer.x),
                      mouseY: Math.round(conf.pointer.y), CurrentPage: conf.page });
    }
    conf.pointer.moved = false;
    if (conf.scroll.moved && conf.user.type === 'tea') {
      send('scroll', { totalHeight: book.scrollHeight, scrollTop: Math.round(book.scrollTop), CurrentPage: conf.page - 1 });
    }
    conf.scroll.moved = false;
    if (conf.parts.timeTip) {
      var s = Math.floor((conf.course.startedTime + Date.now() - conf.course.arrivedAt) / 1000);
      $('timetip').textContent = Math.floor(s / 60) + ':' + ('0' + (s % 60)).slice(-2);
    }
  }, 1000);
  book.addEventListener('scroll', function () { conf.scroll.moved = true; });

  function followScroll(m) {
    if (conf.user.type === 'tea' || conf.page !== conf.boardPage) { return; }
    var total = num(m.totalHeight), top = num(m.scrollTop);
    if (!(total > 0) || !(top >= 0)) { return; }
    book.scrollTop = Math.round(top * book.scrollHeight / total);
  }

  function showPointer(m) {
    if (conf.page !== conf.boardPage) { return; }
    if (conf.user.type === 'tea' && conf.course.type === '1vN') { return; }
    var k = num(m.canvasWidth) > 0 ? ink.width / num(m.canvasWidth) : 1;
    var x = num(m.mouseX), y = num(m.mouseY);
    if (!isFinite(x) || !isFinite(y)) { return; }
    conf.pointer.shown = { x: Math.round(x * k), y: Math.round(y * k) };
    pointerDot.style.left = (conf.area.left + conf.pointer.shown.x) + 'px';
    pointerDot.style.top = (conf.area.top + conf.pointer.shown.y) + 'px';
    pointerDot.style.display = 'block';
    conf.pointer.shownAt = Date.now();
  }
  setInterval(function () {
    if (pointerDot.style.display === 'block' && Date.now() - conf.pointer.shownAt > conf.board.pointerHideMs) {
      pointerDot.style.display = 'none';
    }
  }, 500);

  // ------------------------------------------------------------ teacher tips
  function tipList() { return TIPS[conf.host.classType === 'teen' ? 'teen' : 'normal']; }
  function startScrollTips() {
    var left = [];
    var next = function () {
      if (!left.length) { left = tipList().slice(); }
      $('scrolltip').textContent = left.shift();
      $('scrolltip').style.display = 'block';
      setTimeout(next, 5000);
    };
    setTimeout(next, 5000);
  }
  $('fixedtipclose').onclick = function () {
    $('fixedtip').style.display = 'none';
    send('tipdata', { type: 'fixdata', status: 'close' });
  };

  window.addEventListener('resize', function () {
    if (pdfDoc) { render(); } else if (conf.web.open) { layoutArea(book.clientWidth, book.clientHeight); }
  });
})();
