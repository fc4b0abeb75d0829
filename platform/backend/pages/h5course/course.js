// The stand-in courseware page: one canvas per page, strokes kept on the
// classroom server through the web board's page protocol (wb* calls out,
// wbData/wbBackData in), page turns, scroll, shared storage and notices;
// for the many-student boards the member list, stars, online counts and
// transfer data (starData, memberNum, transferData).
// window.h5course is the handle the tests and probes drive and read.
(function () {
  'use strict';

  var state = {
    ready: false, cid: '0', user: {}, course: {}, color: '#0078FF', page: 1, pages: 1,
    strokes: {},      // page -> [{svcID, localID, ownerID, points, color}]
    nextLocal: 1, storage: {}, notices: [], members: [], received: [], pageLog: [],
    appointList: null, online: {}, transfers: [],
    instructions: []  // the teacher's instruction list, when the client hands it over
  };
  var canvas = document.getElementById('ink');
  var ctx = canvas.getContext('2d');

  function send(id, value) {
    var text = typeof value === 'string' ? value : JSON.stringify(value);
    if (typeof window.QzJs_get === 'function') { window.QzJs_get(id, text); }
  }
  function parse(value) {
    if (typeof value !== 'string') { return value || {}; }
    try { return JSON.parse(value); } catch (e) { return null; }
  }
  function strokesOf(page) { return state.strokes[page] || (state.strokes[page] = []); }

  function redraw() {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    strokesOf(state.page).forEach(function (s) {
      if (!s.points || s.points.length < 2) { return; }
      ctx.strokeStyle = s.color || '#0078FF'; ctx.lineWidth = 3; ctx.lineCap = 'round';
      ctx.beginPath(); ctx.moveTo(s.points[0][0], s.points[0][1]);
      for (var i = 1; i < s.points.length; ++i) { ctx.lineTo(s.points[i][0], s.points[i][1]); }
      ctx.stroke();
    });
    document.getElementById('number').textContent = String(state.page);
    document.getElementById('pageText').textContent = state.page + ' / ' + state.pages;
  }
  function where() { return { textBookID: 1, textBookType: 1, page: state.page }; }

  // ------------------------------------------------------------ page to class
  function addStroke(points) {
    var localID = state.nextLocal++;
    strokesOf(state.page).push({ svcID: 0, localID: localID, ownerID: state.user.uid || '0', points: points, color: state.color });
    redraw();
    var call = where(); call.localID = localID;
    call.data = [{ value: { points: points, color: state.color } }];
    send('wbAddData', call);
    return localID;
  }
  function erase(svcID) {
    var call = where(); call.data = [String(svcID)];
    send('wbDelData', call);
  }
  function clearPage() {
    state.strokes[state.page] = []; redraw();
    send('wbClearData', where());
  }
  // The strokes the class keeps for the shown page.
  function askStrokes() { var req = where(); req.beginID = 0; send('wbReqData', req); }
  function turnTo(page) {
    if (page < 1 || page > state.pages) { return; }
    state.page = page; redraw();
    send('pageData', { textBookID: 1, textBookType: 1, curPage: page, reserved: '' });
    askStrokes();
  }
  function setStorage(key, value) { send('gSetData', { operate: 1, data: [{ key: key, value: value }] }); }
  function notify(text, targets) {
    send('notifyData', { notifyData: text, targeUID: targets || [], targetUIDNum: (targets || []).length });
  }
  // Stars: send 1 goes to the class's members named, 0 to the own room.
  function star(targets, count) {
    send('starData', { send: targets && targets.length ? 1 : 0, targetUID: targets || [], count: count || 1 });
  }
  // The online count of the class or a sub class, by its plain id.
  function memberNum(cid) { send('memberNum', { CID: String(cid) }); }
  // Free data for chosen members (broadcast 3) or the whole class (1).
  function transfer(text, targets) {
    var list = targets || [];
    send('transferData', { BroadcastType: list.length ? 3 : 1, TargetUidVec: list, TargetUidNum: list.length,
      TransferTypeNum: 1, TransferTypeVec: [1], StringData: text });
  }
  // The course's plain id: its key without the style byte.
  function plainId(key) {
    try { return (BigInt(key) & ((BigInt(1) << BigInt(56)) - BigInt(1))).toString(); } catch (e) { return '0'; }
  }
  function renderMembers() {
    var box = document.getElementById('members');
    if (!box) { return; }
    var lines = [];
    (state.appointList || []).forEach(function (e) {
      lines.push((e.role === 'tea' ? '[T] ' : '') + (e.name || e.uid) + (e.gname ? ' (' + e.gname + ')' : ''));
    });
    Object.keys(state.online).forEach(function (cid) { lines.push('online ' + cid + ': ' + state.online[cid]); });
    box.textContent = lines.join('\n');
    document.body.classList.toggle('members', lines.length > 0);
  }

  // ------------------------------------------------------------ class to page
  function onWbData(m) {
    var page = parseInt(m.page, 10) || 1;
    var op = parseInt(m.operate, 10);
    var list = strokesOf(page);
    if (op === 1 || op === 3 || op === 5) {
      (m.data || []).forEach(function (e) {
        var known = list.filter(function (s) { return s.svcID === e.svcID; })[0];
        var v = e.value || {};
        if (known) { known.points = v.points || known.points; known.ownerID = e.ownerID; return; }
        list.push({ svcID: e.svcID, localID: 0, ownerID: e.ownerID, points: v.points || [], color: v.color });
      });
    } else if (op === 2) {
      state.strokes[page] = list.filter(function (s) { return (m.data || []).indexOf(s.svcID) < 0; });
    } else if (op === 4) {
      state.strokes[page] = [];
    }
    if (page === state.page) { redraw(); }
  }
  function onBackData(m) {
    var list = strokesOf(parseInt(m.page, 10) || 1);
    (m.data || []).forEach(function (e) {
      list.forEach(function (s) {
        if (s.svcID === 0 && String(s.localID) === String(e.localID)) { s.svcID = e.svcID; s.ownerID = state.user.uid || '0'; }
      });
    });
  }
  var handlers = {
    user: function (m) { state.user = m; document.getElementById('who').textContent = m.userName || ''; },
    course: function (m) { state.course = m; },
    url: function (m) { var c = (m && m.h5Course) || {}; state.pages = parseInt(c.countNum, 10) || 1; redraw(); },
    toolsColorSet: function (m) { state.color = '#' + (m.color || '0078FF'); },
    pageData: function (m) {
      state.cid = m.CID; state.page = parseInt(m.curPage, 10) || 1; state.pageLog.push(state.page); redraw();
      askStrokes();
    },
    scrollData: function (m) {
      var d = m.data || {}; var stage = document.getElementById('stage');
      stage.scrollLeft = parseInt(d.SXData, 10) || 0; stage.scrollTop = parseInt(d.SYData, 10) || 0;
      state.scroll = d;
    },
    wbData: onWbData, clData: function () {}, wbBackData: onBackData, clBackData: function () {},
    gSetData: function (m) { (m.data || []).forEach(function (e) { state.storage[e.key] = { value: e.value, owner: e.ownerUID }; }); },
    notifyData: function (m) { state.notices.push(m); document.getElementById('notice').textContent = m.notifyData; },
    memberChange: function (m) { state.members.push(m.type + ':' + m.state); },
    appointMemberList: function (m) { state.appointList = m.list || []; renderMembers(); },
    memberNum: function (m) { state.online[m.CID] = parseInt(m.CurrentNum, 10) || 0; renderMembers(); },
    transferData: function (m) { state.transfers.push(m); document.getElementById('notice').textContent = m.StringData; },
    boardSet: function () {
      state.ready = true;
      // A member who enters late or comes back gets what the class drew.
      askStrokes();
      courseArea();
      var style = parseInt(state.course.coursestyle, 10);
      if (style === 26 || style === 1) { memberNum(plainId(state.course.courseId)); }
    },
    instructionData: function (m) { state.instructions = Array.isArray(m) ? m : []; }
  };
  // The part of the page the board shows, in the board's pixels, centred
  // across the whole board as the board expects (else it scales the area):
  // the video wall places tiles inside it.
  function courseArea() {
    var stage = document.getElementById('stage').getBoundingClientRect();
    var page = document.getElementById('page').getBoundingClientRect();
    var left = Math.max(stage.left, page.left), top = Math.max(stage.top, page.top);
    var right = Math.min(stage.right, page.right), bottom = Math.min(stage.bottom, page.bottom);
    if (right <= left || bottom <= top) { return; }
    var k = window.devicePixelRatio || 1;
    var board = Math.round(window.innerWidth * k);
    var x = Math.max(0, Math.round((board - (right - left) * k) / 2));
    send('courseAreaData', { pX: x, pY: Math.round(top * k), width: board - 2 * x,
      height: Math.round((bottom - top) * k) });
  }
  window.addEventListener('resize', function () { if (state.ready) { courseArea(); } });
  function dispatch(type, value) {
    // An empty member list comes as the text "{list:[]}", which is no JSON.
    var message = value === '' ? {} : value === '{list:[]}' ? { list: [] } : parse(value);
    state.received.push(type);
    var handler = handlers[type];
    if (handler && message !== null) { handler(message); }
  }
  window.comm_type_get = dispatch;
  // The batched form: Base64 of a UTF-8 JSON list of {type, value}; each
  // batch is acknowledged so the next one comes.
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
    (list || []).forEach(function (item, position) {
      try { dispatch(item.type, item.value); } catch (e) {
        if (back) { back('DataError', JSON.stringify({ index: index, error: String(e), position: position })); }
      }
    });
    if (back) { back('complete', JSON.stringify({ index: index })); }
  };

  // ------------------------------------------------------------ drawing
  var drawing = null;
  function at(e) { var r = canvas.getBoundingClientRect(); return [Math.round(e.clientX - r.left), Math.round(e.clientY - r.top)]; }
  canvas.addEventListener('mousedown', function (e) { drawing = [at(e)]; });
  canvas.addEventListener('mousemove', function (e) { if (drawing) { drawing.push(at(e)); } });
  window.addEventListener('mouseup', function () { if (drawing && drawing.length > 1) { addStroke(drawing); } drawing = null; });
  document.getElementById('prev').onclick = function () { turnTo(state.page - 1); };
  document.getElementById('next').onclick = function () { turnTo(state.page + 1); };
  document.getElementById('clear').onclick = clearPage;
  // The teacher's instruction panel opens and closes from the page; an
  // instruction may also go straight from the page by its id.
  document.getElementById('assist').onclick = function () { send('instructionWinToggle', ''); };
  function instruct(commandId) { send('instructionOper', { type: commandId }); }
  // The lesson's video plays in the client's player over the page: the page
  // names the file by its MD5 (the first of the course's video list) and
  // the place it takes on the 1920 by 1080 page.
  function videoCall(status, md5) {
    send('js2cpp_video', { video_status: status,
      video_msg: { md5: md5 ? [md5] : [], left: 480, top: 270, width: 960, height: 540 } });
  }
  function openVideo(md5) {
    if (md5) { state.videoMd5 = md5; videoCall('open', md5); return Promise.resolve(md5); }
    var id = plainId(state.course.courseId || '0');
    return fetch('/queryid', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: id }) })
      .then(function (r) { return r.json(); })
      .then(function (list) {
        var file = list && list.result === 0 && list.files && list.files[0];
        if (!file) { state.videoError = 'no video for ' + id; return ''; }
        state.videoMd5 = file.origin_md5; videoCall('open', file.origin_md5);
        return file.origin_md5;
      })
      .catch(function (e) { state.videoError = String(e); return ''; });
  }
  function closeVideo() { videoCall('close', state.videoMd5 || ''); }
  document.getElementById('video').onclick = function () { openVideo(); };
  var scrollTimer = null;
  document.getElementById('stage').addEventListener('scroll', function () {
    if (scrollTimer) { return; }
    scrollTimer = setTimeout(function () {
      scrollTimer = null;
      var s = document.getElementById('stage'); var call = where();
      call.data = { SXData: String(s.scrollLeft), SYData: String(s.scrollTop) };
      send('scrollData', call);
    }, 200);
  });

  window.h5course = {
    state: state, addStroke: addStroke, erase: erase, clear: clearPage, turnTo: turnTo,
    setStorage: setStorage, notify: notify, send: send, star: star, memberNum: memberNum, transfer: transfer,
    instruct: instruct, openVideo: openVideo, closeVideo: closeVideo,
    strokes: function (page) { return strokesOf(page || state.page); }
  };
  redraw();
})();
