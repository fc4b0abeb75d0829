// wb-probe: a classroom client that shows the whiteboard control's board in
// a window, for two-process tests of the boards over tavlo-backend.
//
//   wb-probe --port N --uid U --nick NAME --class C --role-style R
//            --teacher U --student U --page URL --source URL --pages N
//
// Signs in through the façade as a seed account, enters the one-to-one H5
// class through the room service, makes CWBControlObject in a window and
// prints JSON lines on stdout: {"signal":"ready"} (signed in),
// {"signal":"entered"} (the board is made), {"signal":"loaded"} (each page load end
// with status 200), {"signal":"state",...} (the stand-in page's state).
// One JSON command a line on stdin: {"op":"run","script":S} runs S in the
// page, {"op":"state"} asks the page for its state, {"op":"reload"} the
// teacher's reload, {"op":"quit"}.
//
// Threads: the GUI thread only.

#include "QZWhiteBoard1V1H5.h"
#include "ServiceQZRoom.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"
#include "svc/SVCManager.h"
#include "whiteboard/CWBControlObject.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void Print(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The one-to-one H5 course as the command line gives it.
class ProbeCourse final : public QZCourse
{
public:
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return classId; }
    quint64 GetId() const override { return classId; }
    qint64 GetCourseId() const override { return static_cast<qint64>(classId); }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    bool IsH5ClassRoom() const override { return true; }
    int GetIntValue(unsigned key) const override { return key == 10003 ? role : 0; }
    quint64 GetInt64Value(unsigned key) const override
    {
        return key == 30001 ? student : key == 30002 ? teacher : 0;
    }
    QString GetStringValue(unsigned key) const override
    {
        return key == 23 ? page : key == 24 ? source : key == 25 ? pages : QString();
    }

    quint64 classId = 0;
    int role = -1;
    quint64 student = 0;
    quint64 teacher = 0;
    QString page;
    QString source;
    QString pages;
};

class ProbeRoom final : public IQZRoom
{
public:
    bool GetFeatures(QString& out) override
    {
        out = QStringLiteral("1v1h5book");
        return true;
    }
};

class WBProbe : public QObject
{
public:
    bool Configure(const QStringList& args)
    {
        for (int i = 1; i + 1 < args.size(); i += 2) {
            const QString& key = args[i];
            const QString& value = args[i + 1];
            if (key == "--port") {
                m_port = value.toUShort();
            } else if (key == "--uid") {
                m_uid = value.toULongLong();
            } else if (key == "--nick") {
                m_nick = value;
            } else if (key == "--class") {
                m_course.classId = value.toULongLong();
            } else if (key == "--role-style") {
                m_roleStyle = value.toInt();
            } else if (key == "--teacher") {
                m_course.teacher = value.toULongLong();
            } else if (key == "--student") {
                m_course.student = value.toULongLong();
            } else if (key == "--page") {
                m_course.page = value;
            } else if (key == "--source") {
                m_course.source = value;
            } else if (key == "--pages") {
                m_course.pages = value;
            } else {
                std::fprintf(stderr, "wb-probe: unknown option %s\n", qPrintable(key));
                return false;
            }
        }
        m_course.role = m_roleStyle;
        if (m_port == 0 || m_uid == 0 || m_course.classId == 0 || m_course.page.isEmpty()) {
            std::fprintf(stderr, "wb-probe: --port, --uid, --class and --page are needed\n");
            return false;
        }
        return true;
    }

    void Start()
    {
        using B = BroadcastSignalManager;
        B* bus = B::GetInstance();
        connect(bus, &B::signal_IServiceLoginCallback_OnLoginStateChanged, this,
                [this](QZLoginState state, QString) {
                    if (state != QZ_LOGIN_SIGNED_IN || m_room) {
                        return;
                    }
                    m_room = std::make_unique<ServiceQZRoom>();
                    m_room->InitQZRoom(SVCManager::GetInstance()->GetQZUser(), &m_course, &m_descriptor);
                    Print({{"signal", "ready"}});
                    m_room->EnterQZRoom();
                });
        // A one-to-one entry ends with the class's members (the own user
        // among them), not with an enter result.
        const auto entered = [this](QSharedPointer<IQZRemoteUser>) {
            if (!m_control) {
                Print({{"signal", "entered"}});
                ShowBoard();
            }
        };
        connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this, entered);
        connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this, entered);
        connect(bus, &B::signal_IServiceQZRoomCallback_OnEnterQZRoom, this, [](unsigned long result) {
            Print({{"signal", "enterResult"}, {"result", QString::number(result)}});
        });
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(m_port));
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
        const QJsonObject user{
            {"nickName", m_nick},  {"userImg", ""},          {"type", m_roleStyle == 1 ? "tea" : "stu"},
            {"chatToken", "chat"}, {"relId", qint64(m_uid)}, {"roleStyle", m_roleStyle}};
        SVCManager* facade = SVCManager::GetInstance();
        if (!facade->GetEditableQZUser()->ParseUserInfo(user) || !facade->LoginQZServer(false)) {
            std::fprintf(stderr, "wb-probe: sign-in not started\n");
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            return;
        }
        m_stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_stdin.get(), &QSocketNotifier::activated, this, [this] { OnCommand(); });
    }

private:
    void ShowBoard()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        new QVBoxLayout(m_window.get());
        m_window->show();
        m_control = std::make_unique<CWBControlObject>();
        QRect rect = m_window->rect();
        m_control->SetInfo(m_window.get(), rect, 0);
        IQZUser* user = SVCManager::GetInstance()->GetEditableQZUser();
        if (!m_control->InitWB(user, &m_course, m_room.get(), nullptr)) {
            Print({{"signal", "error"}, {"what", "no board"}});
            return;
        }
        auto* board = qobject_cast<QZWhiteBoard1V1H5*>(m_control->Board());
        if (board == nullptr || board->Browser() == nullptr) {
            Print({{"signal", "error"}, {"what", "no page"}});
            return;
        }
        connect(board->Browser(), &QZCefQt::OnLoadEnd, this, [](QString, bool main, int status) {
            if (main && status == 200) {
                // After the board's own load-end handling, queued behind it.
                QTimer::singleShot(0, [] { Print({{"signal", "loaded"}}); });
            }
        });
        connect(board->Browser(), &QZCefQt::OnJsCallCPlus, this, [](QString, QString id, QString content) {
            if (id == QLatin1String("h5course_state")) {
                QJsonObject line = QJsonDocument::fromJson(content.toUtf8()).object();
                line["signal"] = "state";
                Print(line);
            }
        });
        Print({{"signal", "board"}});
    }

    void OnCommand()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_stdin->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_buffer.append(chunk, int(n));
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject c = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            Run(c);
        }
    }

    void Run(const QJsonObject& c)
    {
        const QString op = c.value("op").toString();
        if (op == "quit") {
            QCoreApplication::exit(0);
            return;
        }
        QZWhiteBoardBase* board = m_control ? m_control->Board() : nullptr;
        if (board == nullptr || board->Browser() == nullptr) {
            Print({{"signal", "error"}, {"what", "no board for " + op}});
            return;
        }
        if (op == "run") {
            board->Browser()->CallJS2({c.value("script").toString()});
        } else if (op == "state") {
            board->Browser()->CallJS2(
                {QStringLiteral("window.QzJs_get('h5course_state', JSON.stringify({ready: "
                                "window.h5course.state.ready, page: window.h5course.state.page, pages: "
                                "window.h5course.state.pages, strokes: window.h5course.strokes(), storage: "
                                "window.h5course.state.storage}))")});
        } else if (op == "reload") {
            m_control->ReloadTeaching();
        } else {
            Print({{"signal", "error"}, {"what", "unknown op " + op}});
        }
    }

    quint16 m_port = 0;
    quint64 m_uid = 0;
    int m_roleStyle = 0;
    QString m_nick;
    ProbeCourse m_course;
    ProbeRoom m_descriptor;
    std::unique_ptr<ServiceQZRoom> m_room;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CWBControlObject> m_control;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QByteArray m_buffer;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    WBProbe probe;
    if (!probe.Configure(app.arguments())) {
        return 1;
    }
    probe.Start();
    const int code = app.exec();
    return code;
}
