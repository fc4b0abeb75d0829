// wb-probe: a classroom client that shows the whiteboard control's board in
// a window, for two-process tests of the boards over tavlo-backend.
//
//   wb-probe --port N --uid U --nick NAME --class C --role-style R
//            --teacher U --student U --page URL --source URL --pages N
//            [--enter-class FILE | --lesson ID --lesson-style S --token T --http BASE]
//            [--ca FILE]
//
// Signs in through the façade as a seed account, enters the one-to-one H5
// class through the room service, makes CWBControlObject in a window and
// prints JSON lines on stdout: {"signal":"ready"} (signed in),
// {"signal":"entered"} (the board is made), {"signal":"loaded"} (each page load end
// with status 200), {"signal":"state",...} (the stand-in page's state, or the
// PDF board page's).
// One JSON command a line on stdin: {"op":"run","script":S} runs S in the
// page, {"op":"state"} asks the page for its state, {"op":"reload"} the
// teacher's reload, {"op":"refresh"} the frame's refresh (a student's
// reload), {"op":"mouse","points":[[x,y],...]} presses at the first point of
// the page, moves through the others and releases at the last as real mouse
// events ({"signal":"drawn"} after the release), {"op":"change", "id", "name",
// "url", "md5"} the teacher's PDF book change (the same file for both sides),
// {"op":"h5change","id"} the teacher's H5 book change, {"op":"frame"} the
// frame's change state ({"signal":"frame","waiting","changing","book"}),
// {"op":"quit"}. A PDF page's state names its bar's visible buttons with
// their middles ("buttons"). The bus's book-change report and the class's user data
// print {"signal":"report","id"} and {"signal":"userData","key"}.
// With --enter-class the course is the enter-class JSON object of FILE (the
// "data" of the class-information reply) instead of the H5 options; with
// --lesson it is the one the stand-in at BASE gives the account (token T)
// for lesson ID of style S (any class the seed lists, such as the video
// class and the lecture of the default seed); --ca
// names the CA bundle of the stand-in's HTTPS (the "/HTTPHOST/CaBundle"
// setting, as the client reads it).
//
// Threads: the GUI thread only.

#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "ServiceQZRoom.h"
#include "WBBookChange.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "http/HttpSettings.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZBook.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "records/QZCourseQZ.h"
#include "room/IQZRoom.h"
#include "room_ui/IServiceCourseMgr.h"
#include "svc/SVCManager.h"
#include "tests/tools/WBMemberRecords.h"
#include "whiteboard/CWBControlObject.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using wbmember::Print;

// The course configuration's tool sets as the stand-in gives them: the
// teacher's whole tool bar, a student's drawing tools.
class ProbeCourseMgr final : public IServiceCourseMgr
{
public:
    void RequestCourseConfig() override {}
    bool IsToolSetLoaded() override { return true; }
    void GetToolSet(bool, bool teacher, ToolSet& out) override
    {
        out.pen = out.eraser = out.rectangle = out.word = out.sginpan = true;
        out.undo = out.clear = out.neweraser = teacher;
    }
    void ReStartRoom(const QString&) override {}
    void EnterClassRoomFromResponse(const QString&, int) override {}
    void RequestEnterClass(qint64, long, qint64) override {}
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
            } else if (key == "--enter-class") {
                m_enterClassFile = value;
            } else if (key == "--ca") {
                m_caBundle = value;
            } else if (key == "--lesson") {
                m_lesson = value;
            } else if (key == "--lesson-style") {
                m_lessonStyle = value;
            } else if (key == "--token") {
                m_token = value;
            } else if (key == "--http") {
                m_httpBase = value;
            } else {
                std::fprintf(stderr, "wb-probe: unknown option %s\n", qPrintable(key));
                return false;
            }
        }
        m_course.role = m_roleStyle;
        if (!m_caBundle.isEmpty()) {
            // Before the engine starts: its pages trust what the client's
            // HTTP trusts.
            IniManager::SetCommonConfigIniValue("/HTTPHOST/CaBundle", m_caBundle);
            HttpSettings::SetCaBundlePath(m_caBundle);
        }
        // The board's host record (its tool switches) needs a main host, as
        // the client's settings give one: the stand-in on loopback.
        IniManager::SetSubConfigIniValue(QStringLiteral("MainHostName"), QStringLiteral("127.0.0.1"));
        if (m_port == 0 || m_uid == 0 ||
            (m_enterClassFile.isEmpty() && m_lesson.isEmpty() &&
             (m_course.classId == 0 || m_course.page.isEmpty()))) {
            std::fprintf(stderr, "wb-probe: --port, --uid and --class with --page, --enter-class or --lesson "
                                 "are needed\n");
            return false;
        }
        if (!m_lesson.isEmpty() && (m_httpBase.isEmpty() || m_token.isEmpty())) {
            std::fprintf(stderr, "wb-probe: --lesson needs --http and --token\n");
            return false;
        }
        return true;
    }

    // The lesson's enter-class JSON from the stand-in's class-information
    // service, written where --enter-class reads it.
    bool FetchEnterClass()
    {
        QUrl url(m_httpBase + QStringLiteral("/MyLesson/getSingleClassInfo"));
        url.setQuery(QUrlQuery{{"id", m_lesson},
                               {"style", m_lessonStyle.isEmpty() ? QStringLiteral("0") : m_lessonStyle},
                               {"relId", QString::number(m_uid)},
                               {"token", m_token}});
        QNetworkRequest request(url);
        if (!m_caBundle.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(QSslCertificate::fromPath(m_caBundle));
            request.setSslConfiguration(tls);
        }
        QNetworkAccessManager net;
        QNetworkReply* reply = net.get(request);
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
        const QJsonObject res = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        const QJsonObject data = res.value("res").toObject().value("data").toObject();
        if (data.isEmpty()) {
            std::fprintf(stderr, "wb-probe: no class information for lesson %s: %s\n", qPrintable(m_lesson),
                         QJsonDocument(res).toJson(QJsonDocument::Compact).constData());
            return false;
        }
        m_enterClassFile =
            QDir::temp().filePath(QStringLiteral("wb-probe-%1-%2.json").arg(m_lesson).arg(m_uid));
        QFile file(m_enterClassFile);
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(data).toJson()) > 0;
    }

    bool ReadEnterClass(const QString& path)
    {
        QFile file(path);
        const QJsonDocument doc =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        m_enterClass = std::make_unique<QZCourseQZ>();
        if (!doc.isObject() || !m_enterClass->ParseEnterClassJson(doc.object())) {
            std::fprintf(stderr, "wb-probe: %s holds no enter-class JSON\n", qPrintable(path));
            return false;
        }
        return true;
    }

    QZCourse* Course()
    {
        return m_enterClass != nullptr ? static_cast<QZCourse*>(m_enterClass.get()) : &m_course;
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
                    m_room->InitQZRoom(SVCManager::GetInstance()->GetQZUser(), Course(), &m_descriptor);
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
        connect(bus, &B::signal_IWBWindowCallback_OnReportChangeBook, this, [](QString id) {
            Print({{"signal", "report"}, {"id", id}});
        });
        connect(bus, &B::signal_IServiceQZRoomWBCallback_OnWBSyncMediaData, this,
                [](unsigned long long, unsigned short key, QString) {
                    Print({{"signal", "userData"}, {"key", int(key)}});
                });
        connect(bus, &B::signal_IServiceQZRoomCallback_OnEnterQZRoom, this, [](unsigned long result) {
            Print({{"signal", "enterResult"}, {"result", QString::number(result)}});
        });
        wbmember::UseStandIn(QString::number(m_port));
        // The course reads settings that fix the hosts: after them.
        if (!m_lesson.isEmpty() && !FetchEnterClass()) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            return;
        }
        if (!m_enterClassFile.isEmpty() && !ReadEnterClass(m_enterClassFile)) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            return;
        }
        if (!wbmember::SignIn(m_uid, m_nick, m_roleStyle)) {
            std::fprintf(stderr, "wb-probe: sign-in not started\n");
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            return;
        }
        m_commands = std::make_unique<wbmember::Commands>([this](const QJsonObject& c) { Run(c); });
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
        if (!m_control->InitWB(user, Course(), m_room.get(), &m_courseMgr)) {
            Print({{"signal", "error"}, {"what", "no board"}});
            return;
        }
        QZWhiteBoardBase* board = m_control->Board();
        m_pdf = qobject_cast<QZWhiteBoardPdf*>(board) != nullptr;
        if (board == nullptr || board->Browser() == nullptr) {
            Print({{"signal", "error"}, {"what", "no page"}});
            return;
        }
        // A board may make its page anew (the PDF board's reload): each one
        // is watched.
        Watch();
        connect(&m_watch, &QTimer::timeout, this, [this] { Watch(); });
        m_watch.start(100);
        Print({{"signal", "board"}});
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
        Watch();
        if (op == "run") {
            board->Browser()->CallJS2({c.value("script").toString()});
        } else if (op == "state" && m_pdf) {
            // The visible drawings, the inked pixels of the drawing layer and
            // the page's drawing state.
            board->Browser()->CallJS2({QStringLiteral(
                "(function () { var s = window.wbState, c = document.getElementById('ink'),"
                " r = c.getBoundingClientRect(), inked = 0;"
                " try { var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                " for (var i = 3; i < d.length; i += 4) { if (d[i] > 0) { ++inked; } } } catch (e) {}"
                " window.QzJs_get('wbprobe_state', JSON.stringify({ready: s.ready, page: s.page, count: "
                "s.count,"
                " boardPage: s.boardPage, pdf: s.pdfUrl, tool: s.board.tool, paused: s.board.paused,"
                " teacherIn: s.user.teacherIn, seq: s.seq, inked: inked,"
                " strokes: s.strokes.filter(function (k) { return !k.hidden; }).map(function (k) { return"
                " {id: k.id, kind: k.kind, n: k.points.length, last: k.points[k.points.length - 1],"
                " dx: Math.round(k.dx), dy: Math.round(k.dy), text: k.text}; }),"
                " pointer: s.pointer.shown || null, ink: {x: r.left, y: r.top, width:"
                " r.width, height: r.height}, buttons: (function () { var out = {};"
                " document.querySelectorAll('#bar button').forEach(function (b) {"
                " var q = b.getBoundingClientRect(); if (b.offsetParent !== null && q.width > 0) {"
                " out[b.id] = [Math.round(q.left + q.width / 2), Math.round(q.top + q.height / 2)]; } });"
                " return out; })()})); })()")});
        } else if (op == "state") {
            board->Browser()->CallJS2({QStringLiteral(
                "window.QzJs_get('h5course_state', JSON.stringify({ready: "
                "window.h5course.state.ready, page: window.h5course.state.page, pages: "
                "window.h5course.state.pages, strokes: window.h5course.strokes(), storage: "
                "window.h5course.state.storage, scroll: window.h5course.state.scroll || null, "
                "scrollTop: document.getElementById('stage').scrollTop, members: "
                "(window.h5course.state.appointList || []).map(function (e) { return e.name; }), online: "
                "window.h5course.state.online, transfers: window.h5course.state.transfers}))")});
        } else if (op == "reload") {
            m_control->ReloadTeaching();
        } else if (op == "refresh") {
            board->RefreshWB();
        } else if (op == "mouse") {
            Mouse(c.value("points").toArray());
        } else if (op == "change") {
            LISTITMDATA item;
            item.strId = c.value("id").toString();
            item.nId = item.strId.toULongLong();
            item.strName = c.value("name").toString();
            item.strTeaUrl = item.strStuUrl = c.value("url").toString();
            item.strTeaMd5 = item.strStuMd5 = c.value("md5").toString();
            m_control->TeacherChangePDFCourse(&item);
        } else if (op == "h5change") {
            ListItmData item;
            item.nBookType = 1;
            item.strId = c.value("id").toString();
            QMetaObject::invokeMethod(&m_control->Frame()->BookChange(), "OnH5ChangeBook",
                                      Q_ARG(ListItmData, item));
        } else if (op == "frame") {
            QtWBWidget* frame = m_control->Frame();
            IQZBook* book = Course()->GetCurrentBook(0);
            Print({{"signal", "frame"},
                   {"waiting", frame->BookChange().WaitConfirmTimer() != nullptr &&
                                   frame->BookChange().WaitConfirmTimer()->isActive()},
                   {"changing", frame->BookChange().IsChangingBook()},
                   {"book", QString::number(book != nullptr ? book->GetBookId() : 0)}});
        } else {
            Print({{"signal", "error"}, {"what", "unknown op " + op}});
        }
    }

    void Watch()
    {
        QZWhiteBoardBase* board = m_control ? m_control->Board() : nullptr;
        QZCefQt* browser = board != nullptr ? board->Browser() : nullptr;
        if (browser == nullptr || browser == m_watched) {
            return;
        }
        m_watched = browser;
        connect(browser, &QZCefQt::OnLoadEnd, this, [](QString, bool main, int status) {
            if (main && status == 200) {
                // After the board's own load-end handling, queued behind it.
                QTimer::singleShot(0, [] { Print({{"signal", "loaded"}}); });
            }
        });
        connect(browser, &QZCefQt::OnJsCallCPlus, this, [](QString, QString id, QString content) {
            if (id == QLatin1String("h5course_state") || id == QLatin1String("wbprobe_state")) {
                QJsonObject line = QJsonDocument::fromJson(content.toUtf8()).object();
                line["signal"] = "state";
                Print(line);
            }
        });
    }

    // The engine's input widget: page coordinates are its own.
    QWidget* PageInput() const
    {
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            if (QByteArray(w->metaObject()->className()).contains("RenderWidgetHostViewQtDelegate")) {
                return w;
            }
        }
        return nullptr;
    }

    void Mouse(const QJsonArray& points)
    {
        QPointer<QWidget> input = PageInput();
        if (input == nullptr || points.size() < 2) {
            Print({{"signal", "error"}, {"what", "no page input or too few points"}});
            return;
        }
        // Paced like a hand, so the engine sees each move.
        constexpr int kStepMs = 30;
        for (int i = 0; i < points.size(); ++i) {
            const QJsonArray p = points[i].toArray();
            const QPoint at(p.at(0).toInt(), p.at(1).toInt());
            const QEvent::Type type = i == 0                   ? QEvent::MouseButtonPress
                                      : i + 1 == points.size() ? QEvent::MouseButtonRelease
                                                               : QEvent::MouseMove;
            const bool last = i + 1 == points.size();
            QTimer::singleShot(kStepMs * i, this, [input, at, type, last] {
                if (input == nullptr) {
                    return;
                }
                if (type == QEvent::MouseButtonRelease) {
                    // The release's own place is reached by a move first.
                    QMouseEvent move(QEvent::MouseMove, at, input->mapToGlobal(at), Qt::NoButton,
                                     Qt::LeftButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(input, &move);
                }
                QMouseEvent event(type, at, input->mapToGlobal(at),
                                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                  Qt::NoModifier);
                QCoreApplication::sendEvent(input, &event);
                if (last) {
                    Print({{"signal", "drawn"}});
                }
            });
        }
    }

    quint16 m_port = 0;
    quint64 m_uid = 0;
    int m_roleStyle = 0;
    QString m_nick;
    wbmember::Course m_course;
    QString m_enterClassFile;
    QPointer<QZCefQt> m_watched;
    QTimer m_watch;
    std::unique_ptr<QZCourseQZ> m_enterClass;
    QString m_caBundle;
    QString m_lesson;
    QString m_lessonStyle;
    QString m_token;
    QString m_httpBase;
    bool m_pdf = false;
    wbmember::Room m_descriptor;
    ProbeCourseMgr m_courseMgr;
    std::unique_ptr<ServiceQZRoom> m_room;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CWBControlObject> m_control;
    std::unique_ptr<wbmember::Commands> m_commands;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    WBProbe probe;
    if (!probe.Configure(app.arguments())) {
        return 1;
    }
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    probe.Start();
    const int code = app.exec();
    return code;
}
