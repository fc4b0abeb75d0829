#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>

class ThreadTask;

class QLocalServer;
class QLocalSocket;

// A control socket for driving a real client from a test: it answers where
// a named widget or page item is on the screen, so that a test can press and
// type there with real input events, presses and types itself where a test
// needs no real input, and reads named widgets' properties (a tile's frame
// counter, a chat view's lines, a board's events). Off unless the test-mode
// file names the socket ("TestMode/ControlSocket": a file name, or an
// absolute path inside the runtime folder); the socket is owner-only, lives
// in the user's runtime folder (where that is too deep for a socket's
// address, at the short name AppPaths::SocketPath gives it, as every socket
// of the product), and a peer of another user is refused.
//
// One request per line, one JSON reply per line ("Outer/inner" as a name is
// the widget inner inside a widget named Outer):
//   {"cmd": "find", "name": N}  -> {"ok", "visible", "x", "y", "w", "h", "text"}
//                                  (global screen pixels of the first visible
//                                  widget or page item named N)
//   {"cmd": "windows"}          -> {"ok", "windows": [{"name", "class", "title",
//                                  "x", "y", "w", "h", "xid", "transientFor"}]}
//                                  (the shown windows; native ids as decimal
//                                  text, "0" for none)
//   {"cmd": "at", "x": X, "y": Y}
//                               -> {"ok", "widgets": [...], "window"} (the
//                                  widget at the global point and its
//                                  parents, each with its name, class and
//                                  global rectangle; the name of its window)
//   {"cmd": "check"}            -> {"ok", "windows", "looked": [names],
//                                  "overlaps": [...], "clipped": [...]}
//                                  (what layoutcheck finds in each shown
//                                  window: a line per widget)
//   {"cmd": "press", "name": N, "queued": bool?}
//                               -> {"ok"} (a button clicked, any other shown
//                                  widget or page item given a left click in
//                                  its middle; a queued button is clicked
//                                  after the reply, for one that opens a
//                                  modal box)
//   {"cmd": "type", "name": N, "text": T, "enter": bool?}
//                               -> {"ok"} (T typed into the shown edit N, then
//                                  Return when enter is true)
//   {"cmd": "activate", "name": N, "text": T}
//                               -> {"ok"} (entry T of the shown list box N
//                                  chosen, as a user's click chooses it)
//   {"cmd": "tab", "name": N, "index": I}
//                               -> {"ok", "text"} (tab I of the shown tab
//                                  widget N made current)
//   {"cmd": "grab", "name": N, "w": W, "h": H}
//                               -> {"ok", "w", "h", "grey"} (the shown widget's
//                                  picture scaled to W x H, grey bytes in
//                                  base64; at most 640 x 360)
//   {"cmd": "dragto", "name": N, "x": X, "y": Y, "steps": S?}
//                               -> {"ok"} (a left-button drag from the middle of
//                                  the shown widget N, all of it given to its
//                                  child there when it has one, as the pressed
//                                  widget's grab does, in S moves (10; 1 to
//                                  100) to the global point X, Y, released
//                                  there)
//   {"cmd": "hover", "name": N} -> {"ok"} (the pointer enters N at its centre:
//                                  N's ancestors in its window, N and the
//                                  children under that point hear the enter)
//   {"cmd": "raise", "name": N} -> {"ok"} (N's window and then the windows of
//                                  its widgets, its overlays, raised over the
//                                  other windows for a screenshot)
//   {"cmd": "get", "name": N, "props": [P...]}
//                               -> {"ok", "found", "visible", "class",
//                                  "props": {P: value}} (a property the object
//                                  lacks is null; shown objects first; a 64-bit
//                                  integer past 2^53 as decimal text)
//   {"cmd": "drag", "name": N, "points": [[x, y]...]}
//                               -> {"ok"} (a left-button press at the first
//                                  point, moves through the others, the
//                                  release at the last, each to the widget
//                                  under the point; points in pixels of N's
//                                  web page when N shows one, else of N)
//   {"cmd": "page", "name": N, "script": E}
//                               -> {"ok", "seq"} (the expression E runs in
//                                  N's web page; its JSON value arrives
//                                  later as N's property "pageReply",
//                                  {"seq", "value", "at"}, read with get;
//                                  "at": the page's clock when E ran)
//   {"cmd": "recording"}        -> {"ok", "renderFrames", "delivered"} (the
//                                  courseware recording's new off-screen
//                                  frames in the room service, and those it
//                                  gave the media manager)
//   {"cmd": "stalls"}           -> {"ok", "thresholdMs", "count", "longestMs",
//                                  "stalls": [{"ms", "cpuMs", "what"}]} (the
//                                  stall watch's record of the interface
//                                  thread; refused when the watch is off)
// Every reply sent on the socket has "at" too: this program's clock (ms
// since the epoch) when the request was done, so a test on a busy machine
// times what it saw by when it was so, not by when the answer reached it.
//
// Threads: GUI thread only; the settings flush before each reply runs on
// the control's own thread.
class TestControl : public QObject
{
    Q_OBJECT
public:
    // Starts the socket when the test-mode file asks for it; null otherwise.
    static TestControl* StartIfEnabled(QObject* parent);
    // The reply to one request line (tests call it directly too).
    static QJsonObject Handle(const QByteArray& line);

    ~TestControl() override;

private:
    explicit TestControl(QObject* parent);
    bool Listen(const QString& path);
    void OnConnection();
    void OnReadable(QLocalSocket* socket);

    QPointer<QLocalServer> m_server;
    // A reply leaves once the settings written so far are on disk; that wait
    // is for the disk (seconds beside syncing writers), so it is this
    // thread's, and the interface thread answers the next request meanwhile.
    std::unique_ptr<ThreadTask> m_flusher;
};
