// wb-road-member: one member of the stroke-road benchmark. Signs in to the
// back-end stand-in, enters the one-to-one class through the room service
// and shows either the whiteboard control's board (the PDF board or the
// one-to-one H5 board) or a bare page on the bare browser widget that sends
// and receives the same class messages without board or drawing adapter.
//
//   wb-road-member --mode pdf|h5|bare-pdf|bare-h5 --port N --uid U --nick NAME
//                  --class C --role-style R --teacher U --student U
//                  [--page URL --source URL --pages N] [--book FILE] [--bare FILE]
//
// JSON lines on stdout: {"signal":"loaded"} when the page can draw,
// {"signal":"sent","k":K,"t":MS} when this page sent stroke K and
// {"signal":"drawn","k":K,"t":MS} when it drew a received stroke K; the
// times are the pages' wall clocks in milliseconds, so that the two
// processes compare. One JSON command a line on stdin: {"op":"stroke","k":K},
// {"op":"quit"}.
//
// Threads: the GUI thread only.

#include "QZWhiteBoardBase.h"
#include "ServiceQZRoom.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/IClassMgr.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "records/QZBook.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"
#include "svc/SVCManager.h"
#include "tests/tools/WBMemberRecords.h"
#include "whiteboard/CWBControlObject.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using wbmember::Print;

// The page's wall clock in milliseconds (both processes' pages share it).
const char* const kNow = "(performance.timeOrigin + performance.now())";

// Reports the count of received strokes each time it grows (the strokes go
// in order), after the page's own handling of the call that brought it (a
// microtask: the drawing is done by then). Only the receiving member's
// reports count.
QString WatchScript(const QString& mode)
{
    const QString report =
        QStringLiteral(
            "function report(k){ if (k === 0 || seen[k]) { return; } seen[k] = true;"
            " Promise.resolve().then(function(){ QzJs_get('bench_drawn', JSON.stringify({k:k, t:%1})); }); }")
            .arg(QLatin1String(kNow));
    if (mode == QLatin1String("h5")) {
        // The courseware page draws inside comm_type_get(_encode); a received
        // stroke has no local id.
        return QStringLiteral("(function(){ var seen = {}; %1"
                              " function scan(){ var n = 0; window.h5course.strokes().forEach(function(s){"
                              "  if (s.localID === 0) { ++n; } }); report(n); }"
                              " ['comm_type_get', 'comm_type_get_encode'].forEach(function(name){"
                              "  var f = window[name]; window[name] = function(){"
                              "   var r = f.apply(this, arguments); scan(); return r; }; });"
                              "})()")
            .arg(report);
    }
    // The PDF page keeps its strokes in wbState.strokes and draws a received
    // one right after adding it.
    return QStringLiteral("(function(){ var seen = {}; var n = 0; %1"
                          " function hook(list){ list.push = function(){"
                          "  var r = Array.prototype.push.apply(this, arguments);"
                          "  report(++n); return r; }; return list; }"
                          " var state = window.wbState; var strokes = hook(state.strokes);"
                          " Object.defineProperty(state, 'strokes', { get: function(){ return strokes; },"
                          "  set: function(v){ strokes = hook(v); } });"
                          "})()")
        .arg(report);
}

// Draws stroke k from the page the way its own drawing ends.
QString StrokeScript(const QString& mode, int k)
{
    const QString stamp = QStringLiteral("var t = %1;").arg(QLatin1String(kNow));
    const QString sent = QStringLiteral("QzJs_get('bench_sent', JSON.stringify({k:%1, t:t}));").arg(k);
    QString draw;
    if (mode == QLatin1String("h5")) {
        draw = QStringLiteral("window.h5course.addStroke([[%1,1],[%2,60]]);").arg(k).arg(k + 5);
    } else if (mode == QLatin1String("pdf")) {
        // The page's send after a mouse-up.
        draw = QStringLiteral(
                   "var ink = document.getElementById('ink');"
                   "window.comm_type_send('paint', {handleType:0, drawingType:0, id:%3, specialValue:{"
                   " owner:'stu', pencil_color:'#0078FF', pencil_size:3, canvasWidth:ink.width,"
                   " canvasHeight:ink.height, child_div_W:5, child_div_H:59, margin_left:%1, margin_top:1,"
                   " point:[{x:%1,y:1},{x:%2,y:60}]}});")
                   .arg(k)
                   .arg(k + 5)
                   .arg(100000 + k);
    } else {
        draw = QStringLiteral("window.road(%1);").arg(k);
    }
    return QStringLiteral("(function(){ %1 %2 %3 })()").arg(stamp, draw, sent);
}

// The bare road's native side: page text to a class message and back, as
// the boards carry theirs, without board or drawing adapter.
class BareRoad final : public QObject, public IClassSink
{
public:
    BareRoad(QZCefQt* page, bool h5, quint64 classId) : m_page(page), m_h5(h5), m_classId(classId) {}

    void Send(const QString& text)
    {
        IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr();
        if (mgr == nullptr) {
            return;
        }
        if (m_h5) {
            AddInfoWriteOnBoard_C2S record;
            record.classId = static_cast<int64_t>(m_classId);
            record.textBookId = 1;
            record.textBookType = 1;
            record.page = 1;
            ClientGraphicInfo entry;
            entry.localId = 1;
            entry.value = text.toStdWString();
            record.items.push_back(entry);
            mgr->AddInfoWriteOnBoard(&record);
        } else {
            ClassPrelectBoardData record;
            record.classId = static_cast<int64_t>(m_classId);
            const QByteArray bytes = text.toUtf8();
            record.data.assign(bytes.begin(), bytes.end());
            mgr->SendPrelectBoardData(&record);
        }
    }

    int OnPrelectBoardData(const ClassPrelectBoardData* data) override
    {
        if (data != nullptr && !m_h5) {
            const QByteArray bytes(reinterpret_cast<const char*>(data->data.data()), int(data->data.size()));
            Deliver(QString::fromUtf8(bytes));
        }
        return 0;
    }
    int OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C* data) override
    {
        if (data != nullptr && m_h5) {
            for (const ServerGraphicInfo& item : data->items) {
                Deliver(QString::fromStdWString(item.value));
            }
        }
        return 0;
    }

private:
    void Deliver(const QString& text)
    {
        // The sinks answer on the GUI thread; the page call stays there.
        QMetaObject::invokeMethod(
            this, [this, text] { m_page->CallJs(QStringLiteral("paint"), text); },
            thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }

    QZCefQt* m_page;
    bool m_h5;
    quint64 m_classId;
};

class Member : public QObject
{
public:
    bool Configure(const QStringList& args)
    {
        for (int i = 1; i + 1 < args.size(); i += 2) {
            m_options.insert(args[i], args[i + 1]);
        }
        m_mode = m_options.value("--mode");
        m_course.classId = m_options.value("--class").toULongLong();
        m_course.role = m_options.value("--role-style").toInt();
        m_course.teacher = m_options.value("--teacher").toULongLong();
        m_course.student = m_options.value("--student").toULongLong();
        m_course.page = m_options.value("--page");
        m_course.source = m_options.value("--source");
        m_course.pages = m_options.value("--pages");
        m_course.h5 = m_mode == QLatin1String("h5");
        if (m_mode == QLatin1String("pdf") && !PlaceBook(m_options.value("--book"))) {
            return false;
        }
        return m_options.value("--port").toUShort() != 0 && m_options.value("--uid").toULongLong() != 0 &&
               m_course.classId != 0 && !m_mode.isEmpty();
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
                    m_room->EnterQZRoom();
                });
        const auto entered = [this](QSharedPointer<IQZRemoteUser>) {
            if (!m_window) {
                Show();
            }
        };
        connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this, entered);
        connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this, entered);
        wbmember::UseStandIn(m_options.value("--port"));
        if (!wbmember::SignIn(m_options.value("--uid").toULongLong(), m_options.value("--nick"),
                              m_course.role)) {
            std::fprintf(stderr, "wb-road-member: sign-in not started\n");
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            return;
        }
        m_commands = std::make_unique<wbmember::Commands>([this](const QJsonObject& c) { Run(c); });
    }

    ~Member() override
    {
        if (m_bare) {
            if (IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr()) {
                mgr->RemoveSink(m_bare.get());
            }
        }
    }

private:
    // The book in the product's Course folder under its key, as a finished
    // download leaves it.
    bool PlaceBook(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "wb-road-member: no book %s\n", qPrintable(file));
            return false;
        }
        const QByteArray bytes = in.readAll();
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        QString product;
        IniManager::GetCommonConfigPath(product);
        QDir().mkpath(product + "/Course");
        QFile out(product + "/Course/" + md5 + ".pdf");
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            return false;
        }
        m_course.book = std::make_unique<CQZPDFBook>();
        m_course.book->m_bookId = 1;
        m_course.book->m_url = QStringLiteral("https://127.0.0.1/courseware/book.pdf");
        m_course.book->m_fileKey = md5;
        return true;
    }

    void Show()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        new QVBoxLayout(m_window.get());
        m_window->show();
        if (m_mode.startsWith(QLatin1String("bare"))) {
            ShowBare();
        } else {
            ShowBoard();
        }
    }

    void ShowBoard()
    {
        m_control = std::make_unique<CWBControlObject>();
        QRect rect = m_window->rect();
        m_control->SetInfo(m_window.get(), rect, 0);
        IQZUser* user = SVCManager::GetInstance()->GetEditableQZUser();
        if (!m_control->InitWB(user, &m_course, m_room.get(), nullptr) || m_control->Board() == nullptr ||
            m_control->Board()->Browser() == nullptr) {
            Print({{"signal", "error"}, {"what", "no board"}});
            return;
        }
        Watch(m_control->Board()->Browser());
    }

    void ShowBare()
    {
        m_page = new QZCefQt(m_window.get());
        m_window->layout()->addWidget(m_page);
        m_bare = std::make_unique<BareRoad>(m_page, m_mode == QLatin1String("bare-h5"), m_course.classId);
        if (IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr()) {
            mgr->AddSink(m_bare.get());
        }
        connect(m_page, &QZCefQt::OnJsCallCPlus, this, [this](QString, QString id, QString content) {
            if (id == QLatin1String("road")) {
                m_bare->Send(content);
            }
        });
        Watch(m_page);
        m_page->CreateBrowser(QUrl::fromLocalFile(m_options.value("--bare")).toString(),
                              QStringLiteral("bench"));
    }

    void Watch(QZCefQt* page)
    {
        m_browser = page;
        connect(page, &QZCefQt::OnJsCallCPlus, this, [this](QString, QString id, QString content) {
            if (id == QLatin1String("bench_sent") || id == QLatin1String("bench_drawn")) {
                QJsonObject line = QJsonDocument::fromJson(content.toUtf8()).object();
                line["signal"] = id.mid(6);
                Print(line);
            } else if (id == QLatin1String("bench_ready")) {
                Print({{"signal", "loaded"}});
            }
        });
        connect(page, &QZCefQt::OnLoadEnd, this, [this](QString, bool main, int status) {
            if (main && status == 200) {
                QTimer::singleShot(0, this, [this] { WaitReady(); });
            }
        });
    }

    // The board's page is ready once it can draw: the PDF page after its
    // book rendered, the courseware page after its board set-up; then the
    // watcher goes in.
    void WaitReady()
    {
        QString ready;
        if (m_mode == QLatin1String("pdf")) {
            ready = QStringLiteral("window.wbState && window.wbState.ready");
        } else if (m_mode == QLatin1String("h5")) {
            ready = QStringLiteral("window.h5course && window.h5course.state.ready");
        } else {
            ready = QStringLiteral("typeof window.road === 'function'");
        }
        const QString watch = m_mode.startsWith(QLatin1String("bare")) ? QString() : WatchScript(m_mode);
        const QString script =
            QStringLiteral("(function poll(){ if (%1) { %2; QzJs_get('bench_ready', '{}'); }"
                           " else { setTimeout(poll, 50); } })()")
                .arg(ready, watch);
        m_browser->CallJS2({script});
    }

    void Run(const QJsonObject& c)
    {
        const QString op = c.value("op").toString();
        if (op == QLatin1String("quit")) {
            QCoreApplication::exit(0);
            return;
        }
        if (op == QLatin1String("stroke") && m_browser != nullptr) {
            m_browser->CallJS2({StrokeScript(m_mode, c.value("k").toInt())});
        }
    }

    QMap<QString, QString> m_options;
    QString m_mode;
    wbmember::Course m_course;
    wbmember::Room m_descriptor;
    std::unique_ptr<ServiceQZRoom> m_room;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CWBControlObject> m_control;
    QZCefQt* m_page = nullptr;
    QZCefQt* m_browser = nullptr;
    std::unique_ptr<BareRoad> m_bare;
    std::unique_ptr<wbmember::Commands> m_commands;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    Member member;
    if (!member.Configure(app.arguments())) {
        std::fprintf(stderr, "wb-road-member: bad options\n");
        return 1;
    }
    member.Start();
    return app.exec();
}
