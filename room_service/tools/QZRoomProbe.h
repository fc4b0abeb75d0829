#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <memory>

class ServiceQZRoom;
class ProbeCourse;
class ProbeKeyedSink;
class ProbeRoom;

// A headless classroom for trying the room service from a terminal: signs
// in through the façade as a seed account of the back-end stand-in, runs a
// ServiceQZRoom for one course, prints every room signal of the bus and the
// keyed class data it receives as one JSON line on stdout and takes one
// JSON command per line on stdin:
//   {"op":"enter"} {"op":"leave"} {"op":"chat","text":..,"font":..}
//   {"op":"page","page":N,"total":N} {"op":"scroll","pos":N,"max":N,"page":N}
//   {"op":"right","uid":"U","enable":bool} {"op":"kick","uid":"U"}
//   {"op":"hand","state":N,"uid":"U"} {"op":"lists"} {"op":"log","grep":"text"}
//   {"op":"video","uid":"U"} (publish, subscribe U's video) {"op":"frames"}
//   {"op":"share","on":bool} (share the X11 screen the probe runs on)
//   {"op":"decorate","list":[...]} (the local video's decorations; [] clears them)
//   {"op":"vbg","image":PATH} (the virtual background: the effect server with PATH, "" the default)
//   {"op":"picture","which":"local"|"remote","path":FILE} (the latest picture as PNG)
//   {"op":"userdata","type":N,"text":..} {"op":"storage","key":..,"value":..}
//   {"op":"unstorage","key":..} {"op":"transfer"|"playback","key":..,"value":..,"target":"U"}
//   {"op":"stroke","item":HEX,"first":N,"second":N} {"op":"pointer","x":N,"y":N,"width":N,"height":N}
//   {"op":"turn","page":N,"total":N,"book":..} (the PDF board's records, sent whatever the member's role)
//   {"op":"release"} {"op":"quit"}
// and media commands, as JSON or as words ("SetVolume 0 2147483647"):
//   SetVolume DIR VOLUME, GetVolume DIR, OpenWBStreamSender REASON,
//   CloseWBStreamSender, GetSenderState, SendWBStream FRAMES WIDTH HEIGHT
// It exits 0 after "quit" (or the end of stdin), 2 when a room thread
// outlived the room, 1 on a bad command line or a failed sign-in. The
// member's sign-in token comes from TAVLO_PROBE_TOKEN.
//
//   qzroom-probe --port N --uid U --nick NAME --class C [--style S]
//                [--role R] [--role-style R] [--features a;b] [--sdkpath DIR]
//                [--teacher U] [--sub-class-type T] [--sub-class ID]
//
// Threads: everything on the main thread; the bus delivers the room's
// signals there.
class QZRoomProbe : public QObject
{
    Q_OBJECT
public:
    QZRoomProbe();
    ~QZRoomProbe() override;

    // False, with the reason on stderr, for a bad command line.
    bool Configure(const QStringList& args);
    // Signs in and starts reading commands; the exit code comes through
    // QCoreApplication::exit.
    void Start();

private:
    void ConnectBus();
    void OnCommand();
    void Run(const QJsonObject& command);
    // The media manager's commands; false for any other op.
    bool RunMedia(const QString& op, const QJsonObject& command);
    // storage and unstorage {key, value}, transfer and playback {key, value,
    // target}.
    void RunBoard(const QString& op, const QJsonObject& c);
    void RunKeyed(const QString& op, const QJsonObject& command);
    // Starts or stops sharing the screen, sized by the X11 screen's facts.
    void RunShare(bool on);
    void Release();
    void Finish(int code);

    quint16 m_port = 0;
    quint64 m_uid = 0;
    int m_roleStyle = 0;
    QString m_nick;
    std::unique_ptr<ProbeCourse> m_course;
    std::unique_ptr<ProbeRoom> m_descriptor;
    std::unique_ptr<ServiceQZRoom> m_room;
    std::unique_ptr<ProbeKeyedSink> m_keyedSink;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QByteArray m_buffer;
    bool m_signedIn = false;
    int m_exitCode = 0;
    quint64 m_localWindow = 0;
    quint64 m_remoteWindow = 0;
};
