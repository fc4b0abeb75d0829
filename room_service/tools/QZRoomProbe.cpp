/*
 * Drives a room service from a terminal or a test: commands come in on stdin, and bus signals and
 * answers go out on stdout, mostly as one JSON object per line. Configure must succeed before
 * Start, which subscribes to the signal bus, points sign-in at a local port and watches stdin. The
 * first signed-in state builds the room, and until then room commands are answered with an error.
 * Run spreads commands over the room's interfaces, the service manager and the class manager.
 * Release closes the room and checks that its threads ended, and Finish turns the outcome into the
 * exit code.
 */
#include "QZRoomProbe.h"

#include "MediaThreadRegistry.h"
#include "RoomRetirement.h"
#include "ServiceQZRoom.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "effect_block/EffectShm.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgr.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "render/RenderTargets.h"
#include "roles/ClassRoles.h"
#include "room/CaptureTypes.h"
#include "room/IQZRoom.h"
#include "room/IServiceQZRoom.h"
#include "svc/SVCManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// The course as the command line gives it.
class ProbeCourse final : public QZCourse
{
public:
    // The style becomes the key's top byte and the id fills the rest: style 2 with id 5 gives the
    // key 0x0200000000000005, while style 9999 with id 5 gives plain 5.
    ProbeCourse(int style, quint64 id) : m_style(style), m_id(id) {}
    // The course is filled from the command line, so there is no enter-class JSON to take in and
    // the answer is a plain refusal.
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // The device-test style (9999) has no byte of its own in the key.
    quint64 GetCourseKey() const override { return m_style > 255 ? m_id : (quint64(m_style) << 56) | m_id; }
    quint64 GetId() const override { return m_id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(m_style); }
    // One integer key has a value here, the role; any other reads as 0, so a caller can't tell an
    // unset value from a real zero.
    int GetIntValue(unsigned key) const override { return key == 10003 ? role : 0; }
    quint64 GetInt64Value(unsigned key) const override
    {
        // Both uids come from Configure; the teacher's stays 0 unless --teacher was given, which
        // reads the same as an unknown key.
        return key == COURSE_KEY_STUDENT_UID ? student : key == COURSE_KEY_TEACHER_UID ? teacher : 0;
    }

    // The two fields written here are inherited from QZCourse, not declared in this class. Type
    // and key are set together so that they describe the same sub class.
    void SetSubClass(int type, quint64 key)
    {
        m_subClassType = type;
        m_subClassKey = key;
    }

    // Plain public fields, which Configure sets after construction and before the course is handed
    // to a room.
    int role = -1;
    quint64 student = 0;
    quint64 teacher = 0;

private:
    int m_style;
    quint64 m_id;
};

// The room descriptor handed to the room next to the course. An empty feature list counts as
// having none: GetFeatures then returns false, though it has still overwritten the caller's
// string.
class ProbeRoom final : public IQZRoom
{
public:
    QString features;
    bool GetFeatures(QString& out) override
    {
        out = features;
        return !features.isEmpty();
    }
};

namespace {

// The room's engine leave and unload after its close.
constexpr int kRoomEndWaitMs = 30000;

// Compact JSON escapes line breaks inside strings, so one object is always exactly one output line
// and a reader can split on newlines.
void Print(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // When stdout is a pipe the C library buffers whole blocks; without the flush a test waiting
    // for a signal could wait on a line that was already printed.
    std::fflush(stdout);
}

// Messages for people go to stderr, which keeps stdout a pure stream of JSON lines.
void Fail(const QString& what)
{
    std::fprintf(stderr, "qzroom-probe: %s\n", qPrintable(what));
}

// Ids go out as text because many JSON readers hold numbers as doubles, which are exact only up to
// 2^53: 9007199254740993 would come back as 9007199254740992.
QString Num(quint64 value)
{
    return QString::number(value);
}

// A null list gives an empty array. Entries that can't be fetched or are null are skipped, so the
// array may be shorter than the list's own count.
QJsonArray UidsOf(const QSharedPointer<IQZRemoteUserList>& list)
{
    QJsonArray out;
    qint32 count = 0;
    if (list) {
        list->GetCount(&count);
    }
    for (qint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> m;
        if (list->GetUserAt(quint32(i), m) && m) {
            out.append(Num(m->GetUID()));
        }
    }
    return out;
}

// Shared by the member signals. A null member still yields a line with the signal's name, so the
// event itself is not lost from the output.
QJsonObject Member(const char* signal, const QSharedPointer<IQZRemoteUser>& m)
{
    QJsonObject line{{"signal", signal}};
    if (!m) {
        return line;
    }
    line["uid"] = Num(m->GetUID());
    line["name"] = m->GetNickName();
    line["courseRole"] = int(m->GetCourseRole());
    line["right"] = qint64(m->GetRight());
    // The two fields below come out of the member's own JSON. If one is missing there, its value
    // is undefined, and Qt then leaves the key out of the line instead of printing a null.
    const QJsonObject data = jsontext::Parse(m->GetUserJson(0).toUtf8()).object();
    line["qz_version"] = data.value("qz_version");
    line["features"] = data.value("featrues");
    return line;
}

// A chat text of the class or of a sub class.
QJsonObject TextLine(const char* signal, USERID uid, const QString& name, int role, unsigned long long time,
                     const QString& text, const QString& font, bool history)
{
    // The uid and the time are 64-bit values and so travel as text, while the role stays a JSON
    // number.
    return {{"signal", signal},  {"uid", Num(uid)}, {"name", name}, {"role", role},
            {"time", Num(time)}, {"text", text},    {"font", font}, {"history", history}};
}

// The screen the probe runs on, as Qt's X11 platform reports it: the
// desktop is the root window (0). Read on the probe's main thread, where
// the room service asks for it when sharing starts; other threads and an
// offscreen platform get no answer.
class ProbeScreenFacts final : public IScreenFacts
{
public:
    QZWindowHandle DesktopWindow() override { return 0; }
    bool ClientSize(QZWindowHandle window, int& width, int& height) override
    {
        const QScreen* screen = Screen();
        // Only the root window has a size here. Any other handle, or no usable screen, returns
        // false and leaves width and height untouched.
        if (window != 0 || screen == nullptr) {
            return false;
        }
        // Qt gives this size in device-independent pixels; the factor to physical ones is what
        // DevicePixelRatio returns.
        width = screen->size().width();
        height = screen->size().height();
        return true;
    }
    float DevicePixelRatio() override
    {
        const QScreen* screen = Screen();
        // Without a usable screen the ratio falls back to 1, which leaves sizes multiplied by it
        // unchanged.
        return screen != nullptr ? float(screen->devicePixelRatio()) : 1.0f;
    }

    // Static so that RunShare can ask the same question before it installs an instance, and the
    // two can't disagree about what counts as a screen.
    static const QScreen* Screen()
    {
        // The order of the tests matters: with no application object the cast gives null and the
        // chain stops there, before instance()->thread() would dereference it.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
            QGuiApplication::platformName() != QLatin1String("xcb") ||
            QThread::currentThread() != QCoreApplication::instance()->thread()) {
            return nullptr;
        }
        return QGuiApplication::primaryScreen();
    }
};

} // namespace

// Prints the keyed class data the class manager hands the signed-in
// member: user data, consistent storage, transfer data and its playback.
class ProbeKeyedSink final : public IClassSink
{
public:
    // The handlers of this sink copy what they need out of the record into the printed line and
    // keep no pointer to it after returning.
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* r) override
    {
        Print({{"signal", "OnUserDefineDataNotify"},
               {"uid", Num(quint64(r->uid))},
               {"type", int(r->key)},
               {"text", QString::fromStdWString(r->value)}});
        return 0;
    }
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* r) override
    {
        QJsonArray items;
        // The notice may carry several pairs; they are kept in one line, in the record's order,
        // next to the operation they share.
        for (const KeyValueEx& item : r->items) {
            items.append(QJsonObject{{"key", QString::fromStdWString(item.key)},
                                     {"value", QString::fromStdWString(item.value)}});
        }
        Print({{"signal", "OnConsistentStorageNotify"}, {"operate", int(r->operate)}, {"items", items}});
        return 0;
    }
    int OnClassTransferDataNotify(const ClassTransferDataNotify* r) override
    {
        Print({{"signal", "OnClassTransferDataNotify"},
               {"uid", Num(quint64(r->srcUserId))},
               {"key", QString::fromStdWString(r->key)},
               {"value", QString::fromStdWString(r->value)}});
        return 0;
    }
    // Has the same fields as a live transfer, but its own signal name, so a reader can tell
    // replayed data from data just sent.
    int OnClassCommPlayBackNotice(const ClassCommPlayBackNotice* r) override
    {
        Print({{"signal", "OnClassCommPlayBackNotice"},
               {"uid", Num(quint64(r->srcUserId))},
               {"key", QString::fromStdWString(r->key)},
               {"value", QString::fromStdWString(r->value)}});
        return 0;
    }
};

QZRoomProbe::QZRoomProbe() = default;

// The room goes first, while the course and descriptor it was given still exist. The sink is then
// taken out of the class manager before the member pointer deletes it, since the manager holds a
// bare pointer and could otherwise call a dead object.
QZRoomProbe::~QZRoomProbe()
{
    Release();
    if (m_keyedSink) {
        if (IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr()) {
            mgr->RemoveSink(m_keyedSink.get());
        }
    }
}

// Reads name and value pairs, starting after the program name at index 0. A repeated option
// overwrites the earlier one. On any error it reports to stderr and returns false, with course and
// descriptor not built; options already read, including settings passed on to IniManager and
// EffectShm, stay applied.
bool QZRoomProbe::Configure(const QStringList& args)
{
    int style = 0;
    quint64 classId = 0;
    int role = -1;
    int subClassType = -1;
    quint64 subClass = 0;
    quint64 teacher = 0;
    QString features;
    for (int i = 1; i < args.size(); ++i) {
        const QString& key = args[i];
        // Checked before the name is looked up, so a last argument without a value is reported as
        // such even if the option is unknown.
        if (i + 1 >= args.size()) {
            Fail(QStringLiteral("%1 needs a value").arg(key));
            return false;
        }
        // Steps the loop's own index onto the value, so the next round starts at the following
        // option name. With "--uid 7 --class 9" the rounds begin at indexes 1 and 3.
        const QString value = args[++i];
        // Stays true for the text options; the numeric ones hand it to Qt's conversion, which
        // clears it on stray characters or a value outside the type's range.
        bool ok = true;
        if (key == "--port") {
            // The 16-bit conversion rejects ports above 65535 by itself; 0 gets through here and
            // is caught by the final check.
            m_port = value.toUShort(&ok);
        } else if (key == "--uid") {
            m_uid = value.toULongLong(&ok);
        } else if (key == "--nick") {
            m_nick = value;
        } else if (key == "--class") {
            classId = value.toULongLong(&ok);
        } else if (key == "--style") {
            style = value.toInt(&ok);
        } else if (key == "--role") {
            role = value.toInt(&ok);
        } else if (key == "--role-style") {
            m_roleStyle = value.toInt(&ok);
        } else if (key == "--features") {
            features = value;
        } else if (key == "--sdkpath") {
            // The folder the engine adapters are loaded from.
            IniManager::SetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), value);
        } else if (key == "--effect-folder") {
            // Where the effect programs are started from (tests: their fakes).
            EffectShm::SetProgramFolder(value);
        } else if (key == "--sub-class-type") {
            subClassType = value.toInt(&ok);
        } else if (key == "--sub-class") {
            // Only the low 56 bits enter the sub class key built below, under the style byte:
            // style 1 with id 7 gives 0x0100000000000007. An id of 0 gives key 0, without a style
            // byte.
            subClass = value.toULongLong(&ok);
        } else if (key == "--teacher") {
            teacher = value.toULongLong(&ok);
        } else {
            Fail(QStringLiteral("unknown option %1").arg(key));
            return false;
        }
        if (!ok) {
            Fail(QStringLiteral("bad value for %1: %2").arg(key, value));
            return false;
        }
    }
    // Port, uid and class must be given and not be 0. The style must fit the key's single byte,
    // apart from 9999, which has its own rule in GetCourseKey. The nick may be missing, as Start
    // then uses the uid as the name.
    if (m_port == 0 || m_uid == 0 || classId == 0 || style < 0 || (style > 255 && style != 9999)) {
        Fail(QStringLiteral(
            "usage: qzroom-probe --port N --uid U --nick NAME --class C [--style S] [--role R] "
            "[--role-style R] [--features a;b] [--sdkpath DIR] [--teacher U] [--sub-class-type T] "
            "[--sub-class ID] [--effect-folder DIR]"));
        return false;
    }
    // The probe owns the course and the descriptor; the room later gets bare pointers to both, so
    // they must not be replaced while a room exists.
    m_course = std::make_unique<ProbeCourse>(style, classId);
    m_course->role = role;
    m_course->teacher = teacher;
    // A group's key is its id under the course's style, as the course keys it.
    m_course->SetSubClass(subClassType,
                          subClass == 0 ? 0 : (quint64(style) << 56) | (subClass & 0x00FFFFFFFFFFFFFFull));
    // The probe takes part in engine negotiation as the class's student.
    m_course->student = m_uid;
    // Without --features the text is empty, and the descriptor then reports that the room has no
    // features.
    m_descriptor = std::make_unique<ProbeRoom>();
    m_descriptor->features = features;
    return true;
}

// Turns bus signals into printed lines. The probe is the context object of each connection, so Qt
// drops them when it is destroyed and runs the handlers on the probe's thread, even for signals
// emitted on another one.
void QZRoomProbe::ConnectBus()
{
    using B = BroadcastSignalManager;
    B* bus = B::GetInstance();
    connect(bus, &B::signal_IServiceLoginCallback_OnLoginStateChanged, this,
            [this](QZLoginState state, QString) {
                Print({{"signal", "OnLoginStateChanged"}, {"state", int(state)}});
                // The signed-in state may be reported again later. The flag is never cleared, so a
                // repeated report prints its line but builds no second room, even after a release
                // command.
                if (state == QZ_LOGIN_SIGNED_IN && !m_signedIn) {
                    m_signedIn = true;
                    if (IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr()) {
                        // The sink is registered before the room is set up, so keyed data that
                        // arrives while the room is being initialised is printed too. Without a
                        // class manager there is no sink, and the destructor then has nothing to
                        // remove.
                        m_keyedSink = std::make_unique<ProbeKeyedSink>();
                        mgr->AddSink(m_keyedSink.get());
                    }
                    m_room = std::make_unique<ServiceQZRoom>();
                    // User, course and descriptor are passed as bare pointers. The last two remain
                    // the probe's own, and Release destroys the room before they go.
                    m_room->InitQZRoom(SVCManager::GetInstance()->GetQZUser(), m_course.get(),
                                       m_descriptor.get());
                    // Tells the reader that room commands work from here on; sent earlier, they
                    // are answered with a "no room for" error.
                    Print({{"signal", "ready"}});
                }
            });
    connect(bus, &B::signal_IServiceQZRoomCallback_OnEnterQZRoom, this, [](unsigned long r) {
        Print({{"signal", "OnEnterQZRoom"}, {"result", Num(r)}});
    });
    connect(bus, &B::signal_IServiceQZRoomCallback_OnRoomModeChanged, this, [](ERoomType type) {
        Print({{"signal", "OnRoomModeChanged"}, {"type", int(type)}});
    });
    // Shared by the audio and the video list. The handlers capture it by value, because this local
    // is gone by the time a signal arrives.
    const auto devices = [](const QList<QSharedPointer<IQZDevice>>& list) {
        QJsonArray out;
        for (const auto& d : list) {
            out.append(QJsonObject{
                {"id", Num(d->GetDeviceId())}, {"name", d->GetName()}, {"default", d->IsDefault()}});
        }
        return out;
    };
    connect(bus, &B::signal_IServiceQZRoomAudioCallback_OnAudioDeviceList, this,
            [devices](EDeviceDirect dir, QList<QSharedPointer<IQZDevice>> list) {
                Print({{"signal", "OnAudioDeviceList"}, {"dir", int(dir)}, {"devices", devices(list)}});
            });
    connect(bus, &B::signal_IServiceQZRoomVideoCallback_OnVideoDeviceList, this,
            [devices](QList<QSharedPointer<IQZDevice>> list) {
                Print({{"signal", "OnVideoDeviceList"}, {"devices", devices(list)}});
            });
    connect(bus, &B::signal_IServiceQZRoomCallback_OnLeaveQZRoom, this, [](unsigned long r) {
        Print({{"signal", "OnLeaveQZRoom"}, {"result", Num(r)}});
    });
    connect(bus, &B::signal_IControllerCallback_OnFinishedQZRoom, this, [] {
        Print({{"signal", "OnFinishedQZRoom"}});
    });
    // The code arrives unsigned but is printed as a signed 32-bit number, so a negative error
    // stays readable: 4294967295 is printed as "-1".
    connect(bus, &B::signal_IServiceQZRoomCallback_OnAVSDKSwitched, this,
            [](ESDKSwitchMode mode, EAVSDKType engine, unsigned long code) {
                Print({{"signal", "OnAVSDKSwitched"},
                       {"mode", int(mode)},
                       {"engine", int(engine)},
                       {"code", QString::number(qint32(code))}});
            });
    connect(bus, &B::signal_IServiceQZRoomCallback_OnSvcEnterClassTimeout, this, [](unsigned long r) {
        Print({{"signal", "OnSvcEnterClassTimeout"}, {"code", Num(r)}});
    });
    connect(bus, &B::signal_IServiceQZRoomCallback_OnKicked, this,
            [](ERoomKickedType t, unsigned long k, QString r) {
                Print({{"signal", "OnKicked"}, {"type", int(t)}, {"kind", Num(k)}, {"reason", r}});
            });
    connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this,
            [](QSharedPointer<IQZRemoteUser> m) { Print(Member("OnUserEnterRoom", m)); });
    connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom, this,
            [](QSharedPointer<IQZRemoteUser> m) { Print(Member("OnUserLeaveRoom", m)); });
    connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this,
            [](QSharedPointer<IQZRemoteUser> m) { Print(Member("OnTeacherEnterRoom", m)); });
    connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom, this,
            [](QSharedPointer<IQZRemoteUser> m) { Print(Member("OnTeacherLeaveRoom", m)); });
    connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnUserRightChanged, this,
            [](QSharedPointer<IQZRemoteUser> m, unsigned long old) {
                // Member fills in the user's present state, including the new right; the value
                // from before the change is added to the same line.
                QJsonObject line = Member("OnUserRightChanged", m);
                line["old"] = Num(old);
                Print(line);
            });
    connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnRoomRightChanged, this,
            [](unsigned long now, unsigned long old) {
                Print({{"signal", "OnRoomRightChanged"}, {"now", Num(now)}, {"old", Num(old)}});
            });
    // The bus's last argument, named old here, is printed as "history", which marks a text that is
    // not live.
    connect(bus, &B::signal_IServiceQZRoomTextCallback_OnRecvTextMessage, this,
            [](USERID uid, QString name, int role, unsigned long long time, QString text, QString font,
               bool old) { Print(TextLine("OnRecvTextMessage", uid, name, role, time, text, font, old)); });
    // The two lists are printed as a whole with every change, so a reader needs no earlier line to
    // know who is on the mic and whose hand is up.
    connect(
        bus, &B::signal_IServiceQZRoomUserCallback_OnHandStateChanged, this,
        [](QSharedPointer<IQZRemoteUserList> onMic, QSharedPointer<IQZRemoteUserList> handUp) {
            Print({{"signal", "OnHandStateChanged"}, {"onMic", UidsOf(onMic)}, {"handUp", UidsOf(handUp)}});
        });
    connect(bus, &B::signal_IServiceQZRoomUserCallback_OnHandupResNotify, this, [](unsigned int r) {
        Print({{"signal", "OnHandupResNotify"}, {"result", Num(r)}});
    });
    connect(bus, &B::signal_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom, this, [](unsigned long r) {
        Print({{"signal", "OnEnterQZSubRoom"}, {"result", Num(r)}});
    });
    connect(bus, &B::signal_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom, this, [](unsigned long r) {
        Print({{"signal", "OnLeaveQZSubRoom"}, {"result", Num(r)}});
    });
    connect(bus, &B::signal_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged, this, [](bool on) {
        Print({{"signal", "OnAllForbidTextChanged"}, {"forbidden", on}});
    });
    connect(bus, &B::signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged, this,
            [](USERID uid, bool on) {
                Print({{"signal", "OnUserForbidTextChanged"}, {"uid", Num(uid)}, {"forbidden", on}});
            });
    connect(bus, &B::signal_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage, this,
            [](USERID uid, QString name, int role, unsigned long long time, QString text, QString font,
               bool old) {
                Print(TextLine("OnRecvSubClassTextMessage", uid, name, role, time, text, font, old));
            });
    connect(
        bus, &B::signal_IServiceQZRoomTextCallback_OnRecvBinaryMessage, this,
        [](QString path, QString ext, QString md5, COURSEID, bool ok) {
            Print(
                {{"signal", "OnRecvBinaryMessage"}, {"path", path}, {"ext", ext}, {"md5", md5}, {"ok", ok}});
        });
    connect(bus, &B::signal_IServiceQZRoomWBCallback_OnWBChangePage, this,
            [](unsigned long p, unsigned long t) {
                Print({{"signal", "OnWBChangePage"}, {"page", Num(p)}, {"total", Num(t)}});
            });
    // The scroll type and the third number are left out of the line, so a test can't check them
    // from this output.
    connect(
        bus, &B::signal_IServiceQZRoomWBCallback_OnWBScrollPos, this,
        [](EWBScrollType, unsigned long pos, unsigned long, unsigned long max, unsigned long page) {
            Print({{"signal", "OnWBScrollPos"}, {"pos", Num(pos)}, {"max", Num(max)}, {"page", Num(page)}});
        });
    connect(bus, &B::signal_IServiceQZRoomWBCallback_OnWBSyncMediaData, this,
            [](unsigned long long id, unsigned short key, QString data) {
                Print({{"signal", "OnWBSyncMediaData"}, {"uid", Num(id)}, {"key", int(key)}, {"data", data}});
            });
}

// The bus is connected before sign-in begins, so that even an immediate state change is printed,
// and the server address is stored before the login call that needs it.
void QZRoomProbe::Start()
{
    ConnectBus();
    // Sign-in is sent to this machine, at the port given by --port, instead of any address
    // configured before.
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(m_port));
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
    // Stands in for the user data of a real sign-in. The name falls back to the uid, and the type
    // is "tea" for the teacher role style and "stu" for any other. The mask on relId clears the
    // top byte, so the signed conversion can't turn negative.
    const QJsonObject user{{"nickName", m_nick.isEmpty() ? QString::number(m_uid) : m_nick},
                           {"userImg", ""},
                           {"type", m_roleStyle == roles::kTeacher ? "tea" : "stu"},
                           // The member's own sign-in token, which its engine
                           // enters the class with (from the environment).
                           {"chatToken", qEnvironmentVariable("TAVLO_PROBE_TOKEN", QStringLiteral("chat"))},
                           {"relId", qint64(m_uid & 0x00FFFFFFFFFFFFFFull)},
                           {"roleStyle", m_roleStyle}};
    SVCManager* facade = SVCManager::GetInstance();
    // The user data must be accepted first; if parsing fails, the login isn't attempted. Either
    // failure ends the probe with exit code 1, before stdin is watched.
    if (!facade->GetEditableQZUser()->ParseUserInfo(user) || !facade->LoginQZServer(false)) {
        Fail(QStringLiteral("sign-in not started"));
        Finish(1);
        return;
    }
    // Commands are read from here on, though sign-in may still be running; a script should wait
    // for "ready" before it sends room commands.
    m_stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdin.get(), &QSocketNotifier::activated, this, &QZRoomProbe::OnCommand);
}

// Runs when stdin has data. It does one read per call and returns to the event loop; if more is
// waiting, the notifier fires again. Looping on the read here could block the thread on which the
// bus signals are printed.
void QZRoomProbe::OnCommand()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // Zero is the end of input, a negative number an error; both end the probe as "quit" does. The
    // notifier must be switched off, because at end of input the descriptor stays readable and
    // would fire without pause.
    if (n <= 0) {
        m_stdin->setEnabled(false);
        Finish(m_exitCode);
        return;
    }
    // A chunk may end in the middle of a line, so the rest stays in the buffer. After "enter\nqu"
    // the first command runs and "qu" waits until "it\n" arrives.
    m_buffer.append(chunk, int(n));
    int end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end).trimmed();
        // The line leaves the buffer before it is run, so a command that ends the probe can't find
        // itself there again.
        m_buffer.remove(0, end + 1);
        if (line.isEmpty()) {
            continue;
        }
        // The first character decides the form: a brace means a JSON object, anything else is
        // split at blanks.
        if (!line.startsWith('{')) {
            // The word form: "SetVolume 0 2147483647".
            const QList<QByteArray> words = line.simplified().split(' ');
            // The words after the first are kept as text: the example becomes op "SetVolume" with
            // args ["0", "2147483647"]. Only the media commands look at args; other commands read
            // named fields and need the JSON form to be given values.
            QJsonArray args;
            for (int i = 1; i < words.size(); ++i) {
                args.append(QString::fromUtf8(words[i]));
            }
            Run({{"op", QString::fromUtf8(words[0])}, {"args", args}});
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument doc = jsontext::Parse(line, &error);
        // A bad line costs only an error answer; the lines after it are still run.
        if (!doc.isObject()) {
            Print({{"signal", "error"},
                   {"what", QStringLiteral("not a JSON object: %1").arg(error.errorString())}});
            continue;
        }
        Run(doc.object());
    }
}

// Looks at the operation in a fixed order: quit and release work without a room, then the room is
// required, so every branch below may use m_room unchecked. Many branches print nothing
// themselves, and what they cause is seen through the bus handlers.
void QZRoomProbe::Run(const QJsonObject& c)
{
    const QString op = c.value("op").toString();
    if (op == "quit") {
        Finish(m_exitCode);
        return;
    }
    // May be repeated: without a room Release returns at once, and "released" is printed again.
    // Signals and stdin stay connected afterwards.
    if (op == "release") {
        Release();
        Print({{"signal", "released"}});
        return;
    }
    if (!m_room) {
        Print({{"signal", "error"}, {"what", QStringLiteral("no room for %1").arg(op)}});
        return;
    }
    if (op == "enter") {
        m_room->EnterQZRoom();
    } else if (op == "leave") {
        m_room->LeaveQZRoom();
    } else if (op == "chat") {
        // A command without a font field sends the literal name "font".
        m_room->Text()->SendTextMessage(c.value("text").toString(), c.value("font").toString("font"));
    } else if (op == "page") {
        // Missing or non-numeric fields read as 0 and are passed on as they are; the probe does
        // not check the page against the total.
        m_room->Board()->ChangeWBPage(quint32(c.value("page").toInt()), quint32(c.value("total").toInt()));
    } else if (op == "scroll") {
        m_room->Board()->ChangeWBScrollPos(static_cast<EWBScrollType>(0), quint32(c.value("pos").toInt()), 0,
                                           quint32(c.value("max").toInt()), quint32(c.value("page").toInt()));
    } else if (op == "right") {
        // The uid has to be a JSON string, here and in the other commands that read it this way.
        // Given as a JSON number it would read as 0.
        m_room->Text()->EnableSendText(c.value("uid").toString().toULongLong(), c.value("enable").toBool());
    } else if (op == "hand") {
        m_room->Hands()->SetHandState(static_cast<EHandState>(c.value("state").toInt()),
                                      c.value("uid").toString().toULongLong());
    } else if (op == "lists") {
        // Both pointers are filled by the calls below; one left null is printed as an empty array
        // by UidsOf.
        QSharedPointer<IQZRemoteUserList> onMic;
        QSharedPointer<IQZRemoteUserList> handUp;
        m_room->Hands()->GetOnMicUserList(onMic);
        m_room->Hands()->GetHandupUserList(handUp);
        Print({{"signal", "lists"},
               {"onMic", UidsOf(onMic)},
               {"handUp", UidsOf(handUp)},
               {"hand", int(m_room->Hands()->GetHandState())}});
    } else if (op == "log") {
        // The room's own log lines holding a text, for what has no signal.
        LogManager::Flush();
        QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
        QJsonArray lines;
        const QString needle = c.value("grep").toString();
        // An empty or missing search text returns no lines rather than the whole log. A file that
        // can't be opened gives the same empty answer.
        if (!needle.isEmpty() && file.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
                if (line.contains(needle)) {
                    lines.append(line);
                }
            }
        }
        Print({{"signal", "log"}, {"lines", lines}});
    } else if (op == "kick") {
        m_room->Users()->KickUserLogOut(c.value("uid").toString().toLongLong());
    } else if (op == "video") {
        // The camera published with its preview on one render target, the
        // member's video subscribed to another, as a room window's tiles do.
        if (m_localWindow == 0) {
            // Both ids are made on the first use and kept, so repeated video commands draw on the
            // same targets, and the frames and picture commands know where to look. An id of 0
            // means that no video command has run yet.
            m_localWindow = render::NextWindowId();
            m_remoteWindow = render::NextWindowId();
            render::RegisterTarget(m_localWindow);
            render::RegisterTarget(m_remoteWindow);
        }
        // Prefers the uid of the signed-in user and falls back to the one from the command line if
        // there is no user object.
        const IQZUser* me = SVCManager::GetInstance()->GetQZUser();
        // The preview gets its target before the camera starts, so the first pictures already have
        // somewhere to go.
        m_room->Video()->SetPreviewWnd(me != nullptr ? me->GetUID() : m_uid, m_localWindow);
        m_room->Video()->StartVideo(true);
        m_room->Video()->SubscribeVideo(c.value("uid").toString().toULongLong(), m_remoteWindow, true);
        Print({{"signal", "video"}, {"local", Num(m_localWindow)}, {"remote", Num(m_remoteWindow)}});
    } else if (op == "frames") {
        // Gives "0" both before any video command and when no target is found for the id, so a
        // reader always gets a number. Two readings taken some time apart show whether pictures
        // are still arriving.
        const auto count = [](render::WindowId window) {
            const auto target = window == 0 ? nullptr : render::FindTarget(window);
            return target ? Num(target->FramesSubmitted()) : QStringLiteral("0");
        };
        Print({{"signal", "frames"}, {"local", count(m_localWindow)}, {"remote", count(m_remoteWindow)}});
    } else if (op == "decorate") {
        // The local video's decoration list, as the classroom sends it; an
        // empty list removes them all.
        const QJsonArray list = c.value("list").toArray();
        // A missing field, or one that isn't an array, also counts as an empty list and clears
        // everything. The JSON bytes are a temporary that lives until the call returns, so the
        // pointer into them is valid just for that long.
        const bool ok = list.isEmpty() ? m_room->Video()->RDC_ClearAll()
                                       : m_room->Video()->RDC_ResetDecorations(
                                             QJsonDocument(list).toJson(QJsonDocument::Compact).constData());
        Print({{"signal", "decorate"}, {"ok", ok}});
    } else if (op == "vbg") {
        // The virtual background, as the classroom's panel picks one: the
        // room (re)starts the effect server with that picture ("" for the
        // default one).
        const QString image = c.value("image").toString();
        m_room->Video()->updateVirtualBackground(image);
        Print({{"signal", "vbg"}, {"image", image}});
    } else if (op == "picture") {
        // The latest picture of the preview ("local") or the member's video
        // ("remote") as a PNG file, for a test to look at.
        const render::WindowId window =
            c.value("which").toString() == QLatin1String("local") ? m_localWindow : m_remoteWindow;
        // Anything but "local" selects the remote target, a missing field included. An id of 0 is
        // not looked up, so asking before a video command simply gives "ok": false.
        const auto target = window == 0 ? nullptr : render::FindTarget(window);
        render::Frame frame;
        // The copy has to come before the size checks, because it fills in the width and height
        // they read.
        bool ok = target && target->CopyLatest(&frame) && frame.width > 0 && frame.height > 0;
        if (ok) {
            // The image uses the frame's memory without copying it, so the frame must outlive it.
            // Rows are packed at 4 bytes a pixel, 1280 bytes for a width of 320. On a
            // little-endian machine RGB32 lies in memory as blue, green, red and an ignored byte,
            // which fits the bgra buffer.
            const QImage image(frame.bgra.data(), frame.width, frame.height, frame.width * 4,
                               QImage::Format_RGB32);
            ok = image.save(c.value("path").toString(), "PNG");
        }
        Print({{"signal", "picture"},
               {"ok", ok},
               {"width", frame.width},
               {"height", frame.height},
               {"sequence", Num(frame.sequence)}});
    } else if (op == "share") {
        // Without an "on" field the command starts sharing; stopping has to be asked for with
        // false.
        RunShare(c.value("on").toBool(true));
    } else if (RunMedia(op, c)) {
    } else if (op == "userdata") {
        // {type, text}; the older {key, data} still works.
        const int type = c.contains("type") ? c.value("type").toInt(-1) : c.value("key").toInt(-1);
        // A missing or non-numeric type became -1 above and is refused here together with numbers
        // over 255, before the value is cut to 16 bits.
        if (type < 0 || type > 255) {
            Print({{"signal", "error"}, {"what", QStringLiteral("userdata type must be 0 to 255")}});
            return;
        }
        // Addressed by the full course key with its style byte, not by the bare class id. "text"
        // wins when both field names are present.
        SVCManager::GetInstance()->SendUserDefineData(m_course->GetCourseKey(), quint16(type),
                                                      c.contains("text") ? c.value("text").toString()
                                                                         : c.value("data").toString());
    } else if (op == "storage" || op == "unstorage" || op == "transfer" || op == "playback") {
        RunKeyed(op, c);
    } else if (op == "stroke" || op == "pointer" || op == "turn") {
        RunBoard(op, c);
    } else {
        Print({{"signal", "error"}, {"what", QStringLiteral("unknown op %1").arg(op)}});
    }
}

// Starts or stops sharing of the whole screen. Stopping needs no screen, so it is handled before
// the screen is looked up.
void QZRoomProbe::RunShare(bool on)
{
    if (!on) {
        m_room->StopScreenSharing();
        Print({{"signal", "share"}, {"on", false}});
        return;
    }
    const QScreen* screen = ProbeScreenFacts::Screen();
    if (screen == nullptr) {
        Print({{"signal", "error"},
               {"what", QStringLiteral("share needs an X11 screen (DISPLAY, platform xcb), not %1")
                            .arg(QGuiApplication::platformName())}});
        return;
    }
    // Static, so the screen facts are installed once for the whole process, however often sharing
    // is switched on. It must happen before StartScreenSharing, which is when the service asks for
    // them.
    static bool installed = false;
    if (!installed) {
        installed = true;
        SetRoomScreenFacts(QSharedPointer<IScreenFacts>(new ProbeScreenFacts()));
    }
    // The room sizes the shared area by the course (the one-to-N class: 960
    // x 720 in the middle of the screen, the others the whole screen).
    m_room->SetCaptureSize(screen->size().width(), screen->size().height());
    m_room->StartScreenSharing();
    // These are the screen's dimensions as given to the room, not the size of the area the room
    // then picks to share.
    Print({{"signal", "share"},
           {"on", true},
           {"screenWidth", screen->size().width()},
           {"screenHeight", screen->size().height()}});
}

// Handles the four commands that carry a key and a value. The two storage commands return without
// a line of their own, while transfer and playback print the result of the call; notices that come
// back are printed by ProbeKeyedSink.
void QZRoomProbe::RunKeyed(const QString& op, const QJsonObject& c)
{
    const QString key = c.value("key").toString();
    const QString value = c.value("value").toString();
    if (key.isEmpty()) {
        Print({{"signal", "error"}, {"what", QStringLiteral("%1 needs a key").arg(op)}});
        return;
    }
    SVCManager* facade = SVCManager::GetInstance();
    // The key with the style byte in it: class 5 under style 2 is sent as 0x0200000000000005, not
    // as 5.
    const quint64 classId = m_course->GetCourseKey();
    if (op == "storage") {
        facade->AddConsistentStorage(classId, key, value);
        return;
    }
    if (op == "unstorage") {
        facade->RemoveConsistentStorage(classId, key);
        return;
    }
    // The target is a uid as text (0: the whole class).
    bool ok = true;
    // Takes the target as text or as a number. Text such as "abc" is an error, while a missing
    // field becomes 0 and so means the whole class. Uids above 2^53 should be sent as text, since
    // a JSON number passes through a double here.
    const QJsonValue target = c.value("target");
    const quint64 targetId =
        target.isString() ? target.toString().toULongLong(&ok) : quint64(target.toDouble(0));
    if (!ok) {
        Print({{"signal", "error"}, {"what", QStringLiteral("%1 target is no uid").arg(op)}});
        return;
    }
    // Named locals keep the wide texts alive for the whole call that gets their c_str() pointers.
    const std::wstring wideKey = key.toStdWString();
    const std::wstring wideValue = value.toStdWString();
    const int result =
        op == "transfer"
            ? facade->ClassTransferDataToQZ(classId, targetId, wideKey.c_str(), wideValue.c_str())
            : facade->ClassTransferDataPlayBackToQZ(classId, targetId, wideKey.c_str(), wideValue.c_str());
    Print({{"signal", op}, {"result", result}});
}

// The PDF board's records as any member's client may send them, whatever
// its own board would allow: a stroke (one item of the given bytes, hex),
// a pointer position, a page turn.
void QZRoomProbe::RunBoard(const QString& op, const QJsonObject& c)
{
    // Goes straight to the class manager, past the board object of the room that the page and
    // scroll commands use.
    IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr();
    if (mgr == nullptr) {
        Print({{"signal", "error"}, {"what", QStringLiteral("%1 needs the class manager").arg(op)}});
        return;
    }
    // The record's id is signed: the bits stay the same, but a style of 128 or more makes the
    // number negative.
    const auto classId = static_cast<int64_t>(m_course->GetCourseKey());
    int result = 0;
    if (op == "stroke") {
        // "0aff" becomes the two bytes 0x0A and 0xFF. Qt skips characters that aren't hex digits,
        // so a mistyped item is sent with other bytes and not reported.
        const QByteArray bytes = QByteArray::fromHex(c.value("item").toString().toLatin1());
        ClassPrelectBoardData record;
        record.classId = classId;
        // Defaults to 1 when the command names no operation, and is cut to 8 bits.
        record.operation = static_cast<int8_t>(c.value("operation").toInt(1));
        ClassPrelectBoardData::BoardItem item;
        item.firstWord = c.value("first").toInt();
        item.secondWord = c.value("second").toInt();
        item.data.assign(bytes.begin(), bytes.end());
        record.items.push_back(std::move(item));
        result = mgr->SendPrelectBoardData(&record);
    } else if (op == "pointer") {
        // The words: the canvas size over the position.
        ClassPencilPos record;
        record.classId = classId;
        // The canvas width fills the upper 16 bits and x the lower: width 800 with x 100 gives
        // 0x03200064. The mask keeps the sign bits of a negative x from overwriting the width.
        record.xWord = (c.value("width").toInt() << 16) | (c.value("x").toInt() & 0xFFFF);
        record.yWord = (c.value("height").toInt() << 16) | (c.value("y").toInt() & 0xFFFF);
        result = mgr->SendPencilPos(&record);
    } else {
        // Reached only for "turn", the last of the three commands Run sends here. Total and page
        // are cut to 16 bits, and the book's text is sent as UTF-8.
        ClassDocPage record;
        record.classId = classId;
        record.pageCount = static_cast<int16_t>(c.value("total").toInt());
        record.curPage = static_cast<int16_t>(c.value("page").toInt());
        record.pageText = c.value("book").toString().toStdString();
        result = mgr->SendDocPage(&record);
    }
    Print({{"signal", op}, {"result", result}});
}

namespace {

// A synthetic whiteboard frame: 32-bit pixels, its number in the first
// word, freed with its last reference.
class ProbeFrame final : public IRingBuffer
{
public:
    // Fills the pixels with one constant byte and then copies the number over the first four, in
    // the machine's byte order. The buffer must hold at least one pixel for that, which RunMedia
    // ensures by keeping width and height at 1 or more.
    ProbeFrame(int width, int height, quint32 number) : m_data(size_t(width) * size_t(height) * 4, 0x40)
    {
        std::memcpy(m_data.data(), &number, sizeof(number));
    }
    long AddRef() override { return ++m_refs; }
    long Release() override
    {
        // The decision uses the value this decrement returned, so just one caller sees 0 when
        // several threads let go at once. After the delete only the local copy is touched.
        const long left = --m_refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    const quint8* Data() override { return m_data.data(); }
    int Size() const { return int(m_data.size()); }

private:
    // Private, so a frame can't live on the stack or be deleted directly through this type; it
    // goes away through Release.
    ~ProbeFrame() override = default;

    std::vector<quint8> m_data;
    // Starts at 1 for the creator, who must call Release once and needs no AddRef first.
    std::atomic<long> m_refs{1};
};

// A number given by name ("dir") or by place in the word form's args.
qint64 Arg(const QJsonObject& c, const char* name, int place, qint64 fallback)
{
    // A named field wins over the word form's args. It may be text or a number; text that isn't a
    // number gives 0 here, not the fallback.
    if (c.contains(QLatin1String(name))) {
        const QJsonValue v = c.value(QLatin1String(name));
        return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble(double(fallback)));
    }
    const QJsonArray args = c.value("args").toArray();
    // For "SetVolume 0 2147483647" the place 1 reads 2147483647. A missing place, or one that
    // isn't numeric text, gives the fallback.
    if (place < args.size()) {
        bool ok = false;
        const qint64 value = args.at(place).toString().toLongLong(&ok);
        return ok ? value : fallback;
    }
    return fallback;
}

} // namespace

// Returns true if the operation was one of its own. Run calls it as a condition in its chain: true
// ends the search there, and false lets the chain go on to the remaining commands.
bool QZRoomProbe::RunMedia(const QString& op, const QJsonObject& c)
{
    // Media commands run on the course's media thread in order; a reading
    // waits for those before it, as a user typing one line after another would.
    const auto settle = [this] {
        // Queues an empty task and waits for it with a time limit. Tasks run in order, so once it
        // is done the earlier ones are too. With no media thread for the course there is nothing
        // to wait for.
        if (auto thread = MediaThreadRegistry::GetInstance().GetThread(m_course->GetCourseKey())) {
            thread->AddTaskAndWait(
                QStringLiteral("probe"), [] {}, 2000);
        }
    };
    if (op == "SetVolume") {
        m_room->Audio()->SetVolume(EDeviceDirect(Arg(c, "dir", 0, 0)), int(Arg(c, "volume", 1, 0)));
    } else if (op == "GetVolume") {
        // Without this, a GetVolume typed right after a SetVolume could read the volume from
        // before the change.
        settle();
        const int dir = int(Arg(c, "dir", 0, 0));
        Print({{"signal", "GetVolume"},
               {"dir", dir},
               {"volume", m_room->Audio()->GetVolume(EDeviceDirect(dir))}});
    } else if (op == "SwitchToTestMode") {
        // Any number but 0 means on, and so does leaving the argument out.
        m_room->DeviceTest()->SwitchToTestMode(Arg(c, "on", 0, 1) != 0);
    } else if (op == "AsyncGetAudioDeviceList") {
        // Answers on the bus once the list was read.
        m_room->DeviceTest()->AsyncGetAudioDeviceList(EDeviceDirect(Arg(c, "dir", 0, 0)));
    } else if (op == "AsyncGetVideoDeviceList") {
        // The answer comes later as an OnVideoDeviceList line from the bus handler, not from here.
        m_room->DeviceTest()->AsyncGetVideoDeviceList();
    } else if (op == "OpenWBStreamSender") {
        m_room->Capture()->OpenWBStreamSender(ESnapshotReason(Arg(c, "reason", 0, 1)));
    } else if (op == "CloseWBStreamSender") {
        m_room->Capture()->CloseWBStreamSender();
    } else if (op == "GetSenderState") {
        settle();
        Print({{"signal", "GetSenderState"}, {"state", int(m_room->Capture()->GetSenderState())}});
    } else if (op == "SendWBStream") {
        // Frames with their number in the first word; width and height bounded.
        const int frames = int(qBound<qint64>(0, Arg(c, "frames", 0, 1), 100000));
        // The upper limit keeps the byte count within an int: 4096 x 4096 x 4 is 67108864.
        const int width = int(qBound<qint64>(1, Arg(c, "width", 1, 320), 4096));
        const int height = int(qBound<qint64>(1, Arg(c, "height", 2, 180), 4096));
        // Frames count from 1, so the last one carries the total, and a receiver can spot a gap by
        // the numbers.
        for (int i = 1; i <= frames; ++i) {
            auto* frame = new ProbeFrame(width, height, quint32(i));
            m_room->Capture()->SendWBStream(frame, frame->Size(), width, height);
            // Gives up the creator's reference right after the hand-over. A receiver that uses the
            // frame later must hold its own reference, and the frame is freed with the last of
            // them.
            frame->Release();
        }
        // The state is read without settling first, so it is what the sender reports at this
        // moment, perhaps with queued work still ahead.
        Print({{"signal", "SendWBStream"},
               {"frames", frames},
               {"state", int(m_room->Capture()->GetSenderState())}});
    } else {
        return false;
    }
    return true;
}

// Closes the room and waits for its end, blocking the calling thread meanwhile. The release
// command, Finish and the destructor all come here, and calls after the first return at once
// because the room is gone.
void QZRoomProbe::Release()
{
    if (!m_room) {
        return;
    }
    // Kept for the thread check at the end, which asks for the media thread under the same key the
    // course was registered by.
    const quint64 key = m_course->GetCourseKey();
    // The room is shut down while the object still exists, and only then destroyed.
    m_room->UninitQZRoom();
    m_room.reset();
    // The room leaves its engine on the room ends' thread; the probe, which
    // has no window, ends after it.
    if (!roomretire::Finish(kRoomEndWaitMs)) {
        Fail(QStringLiteral("the room's end did not finish in %1 ms").arg(kRoomEndWaitMs));
        // Recorded rather than acted on, so that the remaining check still runs; Finish lets this
        // code win over the one it was given.
        m_exitCode = 2;
    }
    // By now the course's media thread should have left the registry. One that is still there is
    // reported as an error, even if the room's end itself came in time.
    if (MediaThreadRegistry::GetInstance().GetThread(key)) {
        Fail(QStringLiteral("a room thread outlived the room"));
        m_exitCode = 2;
    }
}

// Closes the room before the exit code is settled, because Release may still change it: after a
// clean command run, a room that fails to end turns 0 into 2.
void QZRoomProbe::Finish(int code)
{
    Release();
    // The exit is asked for from the event loop, since QCoreApplication::exit has no effect before
    // the loop runs and Start can fail that early. The lambda reads m_exitCode again when it runs,
    // because callers passed their code before Release had its say.
    QTimer::singleShot(0, qApp,
                       [this, code] { QCoreApplication::exit(m_exitCode != 0 ? m_exitCode : code); });
}
