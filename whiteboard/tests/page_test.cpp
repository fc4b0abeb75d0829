// The boards' pages in the real engine under a virtual X server: pdf.js
// from Debian renders the stand-in's book from a file:// page and follows the
// class's page turns, and after its render process was killed twice the
// crash button's viewer pass brings the book back; the one-to-one web board
// loads the stand-in's courseware page, whose strokes, page turns and reload
// travel the page protocol both ways.
#include "CWBDrawAdapter.h"
#include "QZWhiteBoard1V1H5.h"
#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "WBStandIn.h"
#include "WBStatusFrames.h"
#include "WBTestRecords.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/IServiceCourseMgr.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow
// A teacher's uid (its role style over its id), as the class names a
// record's sender.
constexpr quint64 kTeacherUid = (1ULL << 56) | 3;

// The stand-in's certificate, signed by a CA the engine trusts through the
// test HOME's NSS database (the engine loads no plain-http page).
testsupport::TestCertFiles& Certs()
{
    static testsupport::TestCertFiles certs;
    return certs;
}

class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString home = testsupport::TempHome();
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/tls", "IP:127.0.0.1", &Certs()));
        ASSERT_TRUE(wbtest::TrustTestCa(home, Certs().caCert));
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        svcfacadetest::InstallRecordingClassManagers();
        LogManager::InitInstance(
            {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The browser log's console lines and the board's lines, for a failure's
// message.
std::string Logs()
{
    LogManager::Flush();
    QString out;
    for (auto type : {LogManager::LOG_CEF_BROWSER, LogManager::LOG_MAIN}) {
        QFile f(LogManager::LogFilePath(type));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
                if (line.contains("OnConsoleMessage") || line.contains("QZWhiteBoard") ||
                    line.contains("LoadEnd") || line.contains("CallJsImpl strType") ||
                    line.contains("H52C") || line.contains("refused")) {
                    out += line.left(400) + '\n';
                }
            }
        }
    }
    return out.toStdString();
}

// The stand-in on its own data folder with this seed.
bool StartBackend(testsupport::BackendProcess& backend, const QTemporaryDir& data, const QByteArray& seedJson)
{
    if (!wbtest::WriteSeed(data.path(), seedJson)) {
        return false;
    }
    const bool started = backend.Start(wbtest::StandInOptions(data.path(), Certs()));
    EXPECT_TRUE(started) << backend.Error().toStdString();
    return started;
}

// Where a stored book of this md5 name lies.
QString StoredBookPath(const QString& md5)
{
    QString product;
    IniManager::GetCommonConfigPath(product);
    return product + "/Course/" + md5 + ".pdf";
}

// The stand-in's book stored as a finished download leaves it; its md5 name,
// empty when it could not be.
QString StoreServedBook(const QTemporaryDir& data, const char* name)
{
    QFile served(data.filePath(name));
    if (!served.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QByteArray pdf = served.readAll();
    const QString md5 = Tools::GetStringMd5Value(QString::fromLatin1(pdf.toHex()));
    const QString path = StoredBookPath(md5);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        return QString();
    }
    return md5;
}

// A member of a one-to-one class whose course book is the stored md5 one.
void OneToOneBook(wbtest::User& user, wbtest::Course& course, quint64 relId, int roleStyle, int userType,
                  qint64 courseId, const QString& md5)
{
    user.relId = relId;
    user.roleStyle = roleStyle;
    user.userType = userType;
    course.id = courseId;
    course.style = 0;
    course.SetBook(QStringLiteral("http://127.0.0.1:1/b.pdf"), md5);
}

void ShowBoard(QZWhiteBoardPdf& board, wbtest::User& user, wbtest::Course& course)
{
    board.resize(800, 600);
    board.show();
    board.InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
}

const QByteArray kSeed =
    R"({"accounts": [{"name": "student1", "password": "student1-pass", "uid": 20001, "role": 0}],
        "courses": [{"classId": 900001, "members": [20001], "h5": {"pages": 4}}]})";

// The stand-in on its own data folder, for one PDF page test.
class PdfPage : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartBackend(backend, data, kSeed)); }
    // A member of a one-to-one class on the stand-in's five-page book,
    // stored.
    bool Member(quint64 relId, int roleStyle, int userType, qint64 courseId, QString* md5 = nullptr)
    {
        const QString stored = StoreServedBook(data, "courseware/book.pdf");
        OneToOneBook(user, course, relId, roleStyle, userType, courseId, stored);
        // A student member is the course's own student.
        if (roleStyle == 0) {
            course.int64s[30001] = static_cast<qint64>(user.GetUID());
        }
        if (md5 != nullptr) {
            *md5 = stored;
        }
        return !stored.isEmpty();
    }

    QTemporaryDir data;
    testsupport::BackendProcess backend;
    wbtest::User user;
    wbtest::Course course;
};

TEST_F(PdfPage, BookRendersAndFollowsTheClass)
{
    // The stand-in's own five-page book.
    ASSERT_TRUE(Member(3, 1, 1, 77));

    QZWhiteBoardPdf board;
    ShowBoard(board, user, course);
    ASSERT_TRUE(board.CreateWB());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.PageCount() == 5; }, testsupport::Patience(kPageMs)))
        << "the page never reported the book's pages\n"
        << Logs();
    EXPECT_TRUE(board.IsPageReady());
    EXPECT_EQ(board.CurrentPageIndex(), 0);

    ClassDocPage turn;
    turn.pageCount = 5;
    turn.curPage = 2;
    turn.senderId = static_cast<int64_t>(kTeacherUid);
    board.OnRecvDocPage(&turn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.CurrentPageIndex() == 2; }, testsupport::Patience(20000)))
        << "the page did not turn to the class's page\n"
        << Logs();
    board.CloseBoardBrowser();
}

// The page opens the book its address names while it loads; a book changed
// before the load end is the one it shows.
TEST_F(PdfPage, TheStartUpBookWinsOverTheOneOpenedWhileLoading)
{
    const QStringList md5s{StoreServedBook(data, "courseware/book.pdf"),
                           StoreServedBook(data, "courseware/book2.pdf")};
    ASSERT_FALSE(md5s[0].isEmpty() || md5s[1].isEmpty());

    OneToOneBook(user, course, 3, 1, 1, 78, md5s[0]);

    QZWhiteBoardPdf board;
    ShowBoard(board, user, course);
    ASSERT_TRUE(board.CreateWB());
    // The five-page book is in the page's address; the course moves on to
    // the three-page one before the page has loaded.
    course.SetBook(QStringLiteral("http://127.0.0.1:1/b2.pdf"), md5s[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.PageCount() != 0; }, testsupport::Patience(kPageMs)))
        << "the page never reported a book\n"
        << Logs();
    EXPECT_EQ(board.PageCount(), 3) << Logs();
    board.CloseBoardBrowser();
}

// The PDF board's page asked for its state through the page bridge.
class PdfPageState : public QObject
{
public:
    explicit PdfPageState(QZWhiteBoardPdf& board) : m_board(board) {}

    QJsonObject Ask()
    {
        QZCefQt* browser = m_board.Browser();
        if (browser == nullptr) {
            return QJsonObject();
        }
        if (browser != m_watched) {
            m_watched = browser;
            connect(browser, &QZCefQt::OnJsCallCPlus, this, [this](QString, QString id, QString content) {
                if (id == QLatin1String("pagetest_state")) {
                    m_state = QJsonDocument::fromJson(content.toUtf8()).object();
                }
            });
        }
        m_state = QJsonObject();
        browser->CallJS2({QStringLiteral(
            "(function () { var s = window.wbState; if (!s) { return; }"
            " window.QzJs_get('pagetest_state', JSON.stringify({ready: s.ready, page: s.page, boardPage:"
            " s.boardPage, paused: s.board.paused, teacherIn: s.user.teacherIn, bar:"
            " document.getElementById('bar').style.display, tools:"
            " document.getElementById('tools').style.display, back:"
            " document.getElementById('backToTeacher').style.display, update:"
            " document.getElementById('update').style.display, kinds: s.strokes.filter(function (k) {"
            " return !k.hidden; }).map(function (k) { return k.kind; }), inked: (function () {"
            " var c = document.getElementById('ink'), d = c.getContext('2d').getImageData(0, 0, c.width,"
            " c.height).data, n = 0; for (var i = 3; i < d.length; i += 4) { n += d[i] ? 1 : 0; } return n;"
            " })()})); })()")});
        return QTest::qWaitFor([this] { return !m_state.isEmpty(); }, testsupport::Patience(5000))
                   ? m_state
                   : QJsonObject();
    }
    bool Until(const std::function<bool(const QJsonObject&)>& check, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return check(m_last = Ask()); }, testsupport::Patience(timeoutMs));
    }
    const QJsonObject& State() const { return m_last; }
    std::string Last() const { return QJsonDocument(m_last).toJson(QJsonDocument::Compact).toStdString(); }

private:
    QZWhiteBoardPdf& m_board;
    QPointer<QZCefQt> m_watched;
    QJsonObject m_state;
    QJsonObject m_last;
};

// A teacher's drawing as the class carries it.
ClassPrelectBoardData TeacherDrawing(CWBDrawAdapter& teacher, const QString& page)
{
    ClassPrelectBoardData record;
    EXPECT_TRUE(teacher.GetOldWBData(page, record)) << page.toStdString();
    record.senderId = static_cast<int64_t>(kTeacherUid);
    return record;
}

const QString kPen = QStringLiteral(
    R"({"handleType":0,"drawingType":0,"id":1,"specialValue":{"canvasWidth":800,"canvasHeight":600,)"
    R"("child_div_W":100,"child_div_H":40,"margin_left":10,"margin_top":20,"pencil_size":3,)"
    R"("pencil_color":"#FF0000","point":[{"x":10,"y":20},{"x":60,"y":40},{"x":110,"y":60}]}})");

// A script run in the PDF board's page that ends by calling report(value);
// the value, or null when no report came.
class PdfPageScript : public QObject
{
public:
    explicit PdfPageScript(QZWhiteBoardPdf& board) : m_board(board) {}

    QJsonValue Run(const QString& body, int timeoutMs = 5000)
    {
        QZCefQt* browser = m_board.Browser();
        if (browser == nullptr) {
            return QJsonValue(QJsonValue::Null);
        }
        if (browser != m_watched) {
            m_watched = browser;
            connect(browser, &QZCefQt::OnJsCallCPlus, this, [this](QString, QString id, QString content) {
                if (id == QLatin1String("pagetest_script")) {
                    m_reply = QJsonDocument::fromJson("[" + content.toUtf8() + "]").array();
                }
            });
        }
        m_reply = QJsonArray();
        browser->CallJS2({QStringLiteral("(function () { var report = function (v) {"
                                         " window.QzJs_get('pagetest_script', JSON.stringify(v)); };"
                                         " var s = window.wbState; %1 })()")
                              .arg(body)});
        return QTest::qWaitFor([this] { return !m_reply.isEmpty(); }, testsupport::Patience(timeoutMs))
                   ? m_reply.at(0)
                   : QJsonValue(QJsonValue::Null);
    }

private:
    QZWhiteBoardPdf& m_board;
    QPointer<QZCefQt> m_watched;
    QJsonArray m_reply;
};

// The bridge's log lines of the page's encoded calls (each call is one
// line with its JSON list; the bridge's native end runs in this process).
QStringList EncodedCalls(const QString& marker)
{
    LogManager::Flush();
    QStringList calls;
    for (auto type : {LogManager::LOG_CEF_RENDERER, LogManager::LOG_CEF_BROWSER, LogManager::LOG_MAIN}) {
        QFile file(LogManager::LogFilePath(type));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
                if (line.contains("JSCallEncode") && line.contains(marker)) {
                    calls << line.mid(line.indexOf("json:") + 5);
                }
            }
        }
    }
    return calls;
}

// The page's own rules for what it sends and holds: two sends within the
// send period leave in one encoded call; a "changeCourse" to the same book
// under another query keeps the page, another book starts on page 1; the
// messages that come while the book reloads are replayed once it shows,
// of the scrolls only the last, after the others.
TEST_F(PdfPage, SendsBatchHeldScrollsAndTheSameBookKeepsItsPage)
{
    QString md5;
    ASSERT_TRUE(Member(4, 0, 2, 80, &md5));
    const QString other = StoreServedBook(data, "courseware/book2.pdf");
    ASSERT_FALSE(other.isEmpty());
    QZWhiteBoardPdf board;
    ShowBoard(board, user, course);
    ClassDocPage turn;
    turn.pageCount = 5;
    turn.curPage = 2;
    turn.senderId = static_cast<int64_t>(kTeacherUid);
    board.OnRecvDocPage(&turn);
    ASSERT_TRUE(board.CreateWB());
    PdfPageState page(board);
    ASSERT_TRUE(page.Until(
        [](const QJsonObject& s) { return s.value("ready").toBool() && s.value("page").toInt() == 3; },
        kPageMs))
        << page.Last() << Logs();
    PdfPageScript script(board);
    ASSERT_TRUE(script.Run("report(s.encoded);").toBool()) << "the page has no encoded transport";

    // Two sends in one task, a third after the period.
    ASSERT_EQ(script.Run("window.comm_type_send('pagetest_one', {n: 1});"
                         " window.comm_type_send('pagetest_two', {n: 2});"
                         " setTimeout(function () { window.comm_type_send('pagetest_three', {n: 3});"
                         " report(1); }, 700);"),
              QJsonValue(1));
    // Each call as the types of this test's messages in it (the page's own
    // messages of the period may share a call).
    const auto ours = [](const QString& call) {
        QStringList types;
        for (const QJsonValue& m : QJsonDocument::fromJson(call.toUtf8()).array()) {
            const QString type = m.toObject().value("type").toString();
            if (type.startsWith("pagetest_")) {
                types << type + "=" +
                             QString::number(m.toObject().value("value").toObject().value("n").toInt());
            }
        }
        return types.join(',');
    };
    QStringList calls;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (calls = EncodedCalls("pagetest_")).size() >= 2; },
                                testsupport::Patience(10000)))
        << calls.join('\n').toStdString();
    ASSERT_EQ(calls.size(), 2) << calls.join('\n').toStdString();
    EXPECT_EQ(ours(calls[0]), "pagetest_one=1,pagetest_two=2") << calls[0].toStdString();
    EXPECT_EQ(ours(calls[1]), "pagetest_three=3") << calls[1].toStdString();

    // The board's messages as one batch from the board: a book change, then
    // two scrolls around a page turn, all while the book reloads.
    const auto batch = [&](const QString& query, const QString& afterChange,
                           const QString& book = QString()) {
        return script.Run(
            QStringLiteral("var path = %3 || decodeURI(s.pdfUrl.substring(7));"
                           " var list = [{type: 'changeCourse', value: {targetCourse: 'pdf', urlData: {url:"
                           " btoa(path + '%1')}}}]%2;"
                           " window.comm_type_get_encode(7, btoa(JSON.stringify(list))); report(s.ready);")
                .arg(query, afterChange,
                     book.isEmpty() ? QStringLiteral("''") : QLatin1Char('\'') + book + '\''));
    };
    ASSERT_EQ(batch("?v=2", ""), QJsonValue(false));
    ASSERT_TRUE(page.Until([](const QJsonObject& s) { return s.value("ready").toBool(); }, kPageMs))
        << page.Last();
    EXPECT_EQ(page.State().value("page").toInt(), 3) << page.Last();
    EXPECT_EQ(page.State().value("boardPage").toInt(), 3) << page.Last();

    // Every assignment of the book's scroll position from here on, with the
    // page it was made on. The next batch comes right after the last
    // reload's end, while that reload's replay may still be due.
    ASSERT_EQ(
        script.Run("var book = document.getElementById('book'); window.pagetestScrolls = [];"
                   " var d = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop');"
                   " Object.defineProperty(book, 'scrollTop', {configurable: true, get: function () {"
                   " return d.get.call(this); }, set: function (v) { window.pagetestScrolls.push({value: v,"
                   " page: s.page, height: this.scrollHeight}); d.set.call(this, v); }}); report(1);"),
        QJsonValue(1));
    ASSERT_EQ(batch("?v=3",
                    ".concat([{type: 'scroll', value: {totalHeight: 1000, scrollTop: 500, CurrentPage: 2}},"
                    " {type: 'page', value: {TotalPage: 5, CurrentPage: 3}},"
                    " {type: 'scroll', value: {totalHeight: 1000, scrollTop: 250, CurrentPage: 3}}])"),
              QJsonValue(false));
    QJsonArray scrolls;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !(scrolls = script.Run("report(window.pagetestScrolls);").toArray()).isEmpty(); },
        testsupport::Patience(20000)))
        << page.Last() << Logs();
    ASSERT_EQ(scrolls.size(), 1) << QJsonDocument(scrolls).toJson().toStdString();
    const QJsonObject scroll = scrolls.at(0).toObject();
    EXPECT_EQ(scroll.value("page").toInt(), 4);
    EXPECT_EQ(scroll.value("value").toInt(), qRound(250.0 * scroll.value("height").toInt() / 1000));
    ASSERT_TRUE(page.Until([](const QJsonObject& s) { return s.value("ready").toBool(); })) << page.Last();
    EXPECT_EQ(page.State().value("page").toInt(), 4) << page.Last();

    // Another book starts on its first page.
    ASSERT_EQ(batch("", "", StoredBookPath(other)), QJsonValue(false));
    EXPECT_TRUE(page.Until([](const QJsonObject& s) {
        return s.value("ready").toBool() && s.value("page").toInt() == 1 && s.value("boardPage").toInt() == 1;
    })) << page.Last();
    board.CloseBoardBrowser();
}

TEST_F(PdfPage, AStudentsPageJoinsOnTheClassPageAndFollowsTheTeacher)
{
    ASSERT_TRUE(Member(4, 0, 2, 79));

    QZWhiteBoardPdf board;
    ShowBoard(board, user, course);
    // The class is on page 3 with a drawing before this member's page exists.
    ClassDocPage turn;
    turn.pageCount = 5;
    turn.curPage = 2;
    turn.senderId = static_cast<int64_t>(kTeacherUid);
    board.OnRecvDocPage(&turn);
    CWBDrawAdapter teacher;
    ClassPrelectBoardData pen = TeacherDrawing(teacher, kPen);
    board.OnPrelectBoardData(&pen);
    ASSERT_TRUE(board.CreateWB());
    PdfPageState page(board);
    ASSERT_TRUE(page.Until(
        [](const QJsonObject& s) {
            return s.value("ready").toBool() && s.value("page").toInt() == 3 &&
                   s.value("kinds").toArray() == QJsonArray{0};
        },
        kPageMs))
        << page.Last() << Logs();
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.CurrentPageIndex() == 2; }, testsupport::Patience(5000)));
    EXPECT_FALSE(page.State()["paused"].toBool()) << page.Last();

    // The teacher leaves: drawing pauses and the tool bar goes, the page
    // number stays; back, both return.
    board.TeacherEnterRoom(false);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) {
        return s.value("paused").toBool() && s.value("tools").toString() == "none" &&
               s.value("bar").toString() == "flex";
    })) << page.Last();
    board.TeacherEnterRoom(true);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) {
        return !s.value("paused").toBool() && s.value("tools").toString() != "none" &&
               s.value("bar").toString() == "flex";
    })) << page.Last();

    // A drawing whose point lies far outside its canvas is dropped, the next
    // one is drawn; a kind this page does not know shows the update notice.
    QString far = kPen;
    far.replace(QStringLiteral(R"({"x":110,"y":60})"), QStringLiteral(R"({"x":30000,"y":60})"));
    ClassPrelectBoardData bad = TeacherDrawing(teacher, far);
    board.OnPrelectBoardData(&bad);
    QString rect = kPen;
    rect.replace(QStringLiteral(R"("drawingType":0)"), QStringLiteral(R"("drawingType":2)"));
    ClassPrelectBoardData good = TeacherDrawing(teacher, rect);
    board.OnPrelectBoardData(&good);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) {
        return s.value("kinds").toArray() == QJsonArray{0, 2};
    })) << page.Last();
    EXPECT_EQ(page.State()["update"].toString(), "none");
    QString unknown = kPen;
    unknown.replace(QStringLiteral(R"("drawingType":0)"), QStringLiteral(R"("drawingType":77)"));
    ClassPrelectBoardData later = TeacherDrawing(teacher, unknown);
    board.OnPrelectBoardData(&later);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) { return s.value("update").toString() == "flex"; }))
        << page.Last();

    // The student's own turn away shows the way back, pauses drawing and
    // draws none of the class page's drawings; the class's next turn brings
    // it along.
    board.Browser()->CallJS2({QStringLiteral("document.getElementById('next').click()")});
    ASSERT_TRUE(page.Until([](const QJsonObject& s) {
        return s.value("page").toInt() == 4 && s.value("paused").toBool() &&
               s.value("back").toString() != "none" && s.value("inked").toInt() == 0;
    })) << page.Last();
    turn.curPage = 4;
    board.OnRecvDocPage(&turn);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) {
        return s.value("page").toInt() == 5 && s.value("boardPage").toInt() == 5 &&
               !s.value("paused").toBool() && s.value("back").toString() == "none";
    })) << page.Last();
    board.CloseBoardBrowser();
}

// A student whose class hands it a pen colour the class's drawing record
// cannot carry (the stand-in's #E53935) draws each kind of drawing in the
// colour the other members' boards get from that record, its default
// blue; a highlighter travels whole and keeps its own colour.
TEST_F(PdfPage, AStudentsDrawingsLookTheSameOnEveryBoard)
{
    ASSERT_TRUE(Member(4, 0, 2, 79));
    QZWhiteBoardPdf board;
    ShowBoard(board, user, course);
    board.SetToolsColor(0xE53935);
    ASSERT_TRUE(board.CreateWB());
    PdfPageState page(board);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) { return s.value("ready").toBool(); }, kPageMs))
        << page.Last() << Logs();
    board.TeacherEnterRoom(true);
    ASSERT_TRUE(page.Until([](const QJsonObject& s) { return !s.value("paused").toBool(); })) << page.Last();

    svcfacadetest::RecordingClassMgr* mgr = svcfacadetest::RecordingClass();
    ASSERT_NE(mgr, nullptr);
    struct Case
    {
        const char* tool;
        const char* colour; // what every board shows
    };
    for (const Case& c : {Case{"pen", "#0078FF"}, Case{"rec", "#0078FF"}, Case{"signpen", "#FFFF00"}}) {
        SCOPED_TRACE(c.tool);
        size_t before = 0;
        {
            std::lock_guard<std::mutex> guard(mgr->lock);
            before = mgr->SendPrelectBoardDataSeen.size();
        }
        // The tool bar's button, then a drag across the drawing layer.
        board.Browser()->CallJS2(
            {QStringLiteral(
                 "(function () { document.getElementById('tool-%1').click();"
                 " var ink = document.getElementById('ink'), r = ink.getBoundingClientRect();"
                 " function at(type, x, y, on) { (on || ink).dispatchEvent(new MouseEvent(type, {bubbles: "
                 "true,"
                 " button: 0, clientX: r.left + x * r.width, clientY: r.top + y * r.height})); }"
                 " at('mousedown', 0.2, 0.2); at('mousemove', 0.3, 0.25); at('mousemove', 0.4, 0.35);"
                 " at('mouseup', 0.4, 0.35, window); })()")
                 .arg(QLatin1String(c.tool))});
        ClassPrelectBoardData sent;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard<std::mutex> guard(mgr->lock);
                if (mgr->SendPrelectBoardDataSeen.size() <= before) {
                    return false;
                }
                sent = mgr->SendPrelectBoardDataSeen.back();
                return true;
            },
            testsupport::Patience(10000)))
            << Logs();
        // What a teacher's board makes of the record.
        CWBDrawAdapter other;
        QStringList texts;
        ASSERT_TRUE(other.GetH5JsonData(sent, texts));
        ASSERT_EQ(texts.size(), 1);
        const QJsonObject received = QJsonDocument::fromJson(texts[0].toUtf8()).object();
        const QString theirs = received.value("specialValue").toObject().value("pencil_color").toString();
        EXPECT_EQ(theirs.toUpper().toStdString(), c.colour) << texts[0].toStdString();
        // The colour this board drew it in, from its own drawing list.
        QString own;
        QObject guard;
        QObject::connect(board.Browser(), &QZCefQt::OnJsCallCPlus, &guard,
                         [&](QString, QString id, QString content) {
                             if (id == QLatin1String("pagetest_colour")) {
                                 own = content;
                             }
                         });
        board.Browser()->CallJS2(
            {QStringLiteral("window.QzJs_get('pagetest_colour', "
                            "String(wbState.strokes[wbState.strokes.length - 1].color))")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !own.isEmpty(); }, testsupport::Patience(5000)));
        EXPECT_EQ(own.toUpper().toStdString(), c.colour);
    }
    board.CloseBoardBrowser();
}

// The course configuration's tool sets as the stand-in serves them: the
// teacher's whole bar, a student's drawing tools (no rectangle in a teen
// class).
class StandInToolSets final : public IServiceCourseMgr
{
public:
    void RequestCourseConfig() override {}
    bool IsToolSetLoaded() override { return true; }
    void GetToolSet(bool teen, bool teacher, ToolSet& out) override
    {
        out = ToolSet();
        out.pen = out.eraser = out.screen = out.word = out.sginpan = true;
        out.rectangle = teacher || !teen;
        out.undo = out.clear = out.neweraser = teacher;
    }
    void ReStartRoom(const QString&) override {}
    void EnterClassRoomFromResponse(const QString&, int) override {}
    void RequestEnterClass(qint64, long, qint64) override {}
};

// The bar's buttons a member sees, per class kind and role, on a board
// started from the host record the adapter builds of those tool sets: the
// move tool comes with the new eraser.
TEST_F(PdfPage, EachMemberSeesTheToolsItsClassGivesIt)
{
    const QString md5 = StoreServedBook(data, "courseware/book.pdf");
    ASSERT_FALSE(md5.isEmpty());
    const QStringList teacherBar = {"tool-pen",    "tool-signpen", "tool-rec",  "tool-rub",
                                    "tool-newrub", "tool-text",    "tool-move", "undo",
                                    "clear",       "prev",         "next"};
    struct Case
    {
        const char* what;
        int style;
        bool teen;
        int roleStyle;
        int userType;
        QStringList buttons;
    };
    const std::vector<Case> cases = {
        {"one-to-one teacher", 0, false, 1, 1, teacherBar},
        {"one-to-one teen teacher", 0, true, 1, 1, teacherBar},
        {"one-to-one student",
         0,
         false,
         0,
         2,
         {"tool-pen", "tool-signpen", "tool-rec", "tool-rub", "tool-text", "prev", "next"}},
        {"one-to-one teen student",
         0,
         true,
         0,
         2,
         {"tool-pen", "tool-signpen", "tool-rub", "tool-text", "prev", "next"}},
        {"group class teacher", 1, false, 1, 1, teacherBar},
        // Only teachers draw in a group class; a student may still turn.
        {"group class student", 1, false, 0, 2, {"prev", "next"}},
    };
    // The host record needs a main host.
    IniManager::SetSubConfigIniValue(QStringLiteral("MainHostName"), QStringLiteral("127.0.0.1"));
    StandInToolSets toolSets;
    qint64 courseId = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wbtest::User member;
        wbtest::Course lesson;
        OneToOneBook(member, lesson, 5, c.roleStyle, c.userType, ++courseId, md5);
        lesson.style = c.style;
        lesson.teen = c.teen;
        QZWhiteBoardPdf board;
        board.resize(800, 600);
        board.show();
        board.InitWBInfo(&member, &lesson, reinterpret_cast<IServiceQZRoom*>(&lesson), &toolSets);
        ASSERT_TRUE(board.CreateWB());
        PdfPageState page(board);
        ASSERT_TRUE(page.Until([](const QJsonObject& s) { return s.value("ready").toBool(); }, kPageMs))
            << page.Last() << Logs();
        QStringList shown;
        QObject guard;
        bool answered = false;
        QObject::connect(board.Browser(), &QZCefQt::OnJsCallCPlus, &guard,
                         [&](QString, QString id, QString content) {
                             if (id == QLatin1String("pagetest_buttons")) {
                                 shown = content.split(QLatin1Char(','), Qt::SkipEmptyParts);
                                 answered = true;
                             }
                         });
        // What a user sees: rendered, with a size, inside the window.
        board.Browser()->CallJS2({QStringLiteral(
            "window.QzJs_get('pagetest_buttons', Array.prototype.filter.call("
            " document.querySelectorAll('#bar button'), function (b) { var r = b.getBoundingClientRect();"
            " return b.offsetParent !== null && r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&"
            " r.right <= window.innerWidth && r.bottom <= window.innerHeight; })"
            ".map(function (b) { return b.id; }).join(','))")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, testsupport::Patience(5000)));
        EXPECT_EQ(shown.join(' ').toStdString(), c.buttons.join(' ').toStdString());
        // Each a picture of its own with a tooltip in the interface
        // language (Chinese here), no glyph for a picture.
        answered = false;
        QString looks;
        QObject::disconnect(board.Browser(), &QZCefQt::OnJsCallCPlus, &guard, nullptr);
        QObject::connect(board.Browser(), &QZCefQt::OnJsCallCPlus, &guard,
                         [&](QString, QString id, QString content) {
                             if (id == QLatin1String("pagetest_looks")) {
                                 looks = content;
                                 answered = true;
                             }
                         });
        board.Browser()->CallJS2({QStringLiteral(
            "window.QzJs_get('pagetest_looks', Array.prototype.filter.call("
            " document.querySelectorAll('#bar button'), function (b) { return b.offsetParent !== null; })"
            ".filter(function (b) { return getComputedStyle(b).backgroundImage.indexOf('svg') < 0 ||"
            " b.textContent.trim() !== '' || !/[\u4e00-\u9fff]/.test(b.title); })"
            ".map(function (b) { return b.id + ':' + b.title; }).join(','))")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, testsupport::Patience(5000)));
        EXPECT_EQ(looks.toStdString(), "") << "buttons without a picture or a tooltip";
        board.CloseBoardBrowser();
    }
}

// The newest render process the engine started for this test process.
qint64 NewestRenderer()
{
    QProcess ps;
    ps.start("pgrep", {"-n", "-P", QString::number(::getpid()), "-f", "QZCefSubProcess.*--type=renderer"});
    testsupport::Ended(ps, 3000);
    return ps.readAllStandardOutput().trimmed().toLongLong();
}

TEST_F(PdfPage, RenderDeathsThenTheViewerBringsTheBookBack)
{
    QString md5;
    ASSERT_TRUE(Member(3, 1, 1, 78, &md5));
    const QString book = StoredBookPath(md5);

    // Frame and board as the control puts them together; the viewer is
    // the one beside the programs.
    QtWBWidget frame;
    frame.resize(800, 600);
    auto* board = new QZWhiteBoardPdf;
    board->SetFrameInfo(0, &frame, QRect(), 0, false);
    board->InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    frame.SetWhiteBoardInfo(true, &course, &user, board);
    frame.show();
    ASSERT_TRUE(board->CreateWB());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->PageCount() == 5 && board->IsPageReady(); },
                                testsupport::Patience(kPageMs)))
        << Logs();

    // The first death: the engine loads the page again by itself.
    qint64 first = 0;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (first = NewestRenderer()) > 0; }, testsupport::Patience(kPageMs)));
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    qint64 second = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            second = NewestRenderer();
            return second > 0 && second != first;
        },
        testsupport::Patience(kPageMs)))
        << "no new render process after the first death\n"
        << Logs();
    EXPECT_TRUE(frame.Status().crash_frame_loading == nullptr ||
                frame.Status().crash_frame_loading->isHidden());

    // The second: the crash frame, whose button runs the viewer.
    ASSERT_EQ(::kill(static_cast<pid_t>(second), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame.Status().crash_frame_loading != nullptr &&
                   !frame.Status().crash_frame_loading->isHidden();
        },
        testsupport::Patience(kPageMs)))
        << Logs();
    EXPECT_FALSE(board->IsPageReady());
    QSignalSpy result(board, &QZWhiteBoardBase::emitCompressRes);
    frame.Status().crash_btn_loading->click();
    ASSERT_TRUE(result.wait(testsupport::Patience(kPageMs)));
    EXPECT_EQ(result.at(0).at(0).toInt(), 1) << Logs();
    EXPECT_TRUE(frame.Status().crash_frame_loading->isHidden());
    // Only the book is left in its folder: the viewer's copy is gone.
    EXPECT_TRUE(QDir(QFileInfo(book).absolutePath()).entryList({"*.viewer-*"}, QDir::Files).isEmpty());
    QFile rewritten(book);
    QFile served(data.filePath("courseware/book.pdf"));
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly) && served.open(QIODevice::ReadOnly));
    EXPECT_EQ(rewritten.readAll(), served.readAll());
    // The page is back with the book.
    EXPECT_TRUE(QTest::qWaitFor([&] { return board->IsPageReady() && board->PageCount() == 5; },
                                testsupport::Patience(kPageMs)))
        << Logs();
    EXPECT_FALSE(board->IsViewerRunning());
    board->CloseBoardBrowser();
}

// The one-to-one board whose page reports its state through an unknown
// page call, which the board hands to the page error log.
class ProbedBoard : public QZWhiteBoard1V1H5
{
public:
    void NoRoom()
    {
        room_ = nullptr;
        speech_ = nullptr;
    }
    void Run(const QString& script) { browser_->CallJS2({script}); }
    // The page's state after the script (null object on a time-out).
    QJsonObject Ask(const QString& script = QString())
    {
        m_state = QJsonObject();
        m_asked = true;
        Run(script + QStringLiteral(";window.QzJs_get('h5course_state', JSON.stringify({ready: "
                                    "window.h5course.state.ready, page: window.h5course.state.page, pages: "
                                    "window.h5course.state.pages, strokes: window.h5course.strokes()}))"));
        if (!QTest::qWaitFor([this] { return !m_asked; }, testsupport::Patience(20000))) {
            return QJsonObject();
        }
        return m_state;
    }

protected:
    void PageLogError(const QString& id, const QString& content, const QString& message) override
    {
        if (id == QLatin1String("h5course_state")) {
            m_state = QJsonDocument::fromJson(content.toUtf8()).object();
            m_asked = false;
            return;
        }
        QZWhiteBoard1V1H5::PageLogError(id, content, message);
    }

private:
    QJsonObject m_state;
    bool m_asked = false;
};

class H5Course : public wbtest::Course
{
public:
    quint64 GetInt64Value(unsigned key) const override { return key == 30001 ? 20001 : 0; }
};

TEST(H5Page, StrokesPagesAndReloadOverThePageProtocol)
{
    QTemporaryDir data;
    testsupport::BackendProcess backend;
    ASSERT_TRUE(StartBackend(backend, data, kSeed));
    auto* mgr = dynamic_cast<svcfacadetest::RecordingClassMgr*>(SVCManager::GetInstance()->GetClassMgr());
    ASSERT_NE(mgr, nullptr);

    wbtest::User user;
    user.relId = 20001;
    user.roleStyle = 0;
    H5Course course;
    course.id = 900001;
    course.style = 0;
    course.h5 = true;
    course.texts = {{23, backend.HttpUrl("/h5course/900001/index.html")},
                    {24, backend.HttpUrl("/h5course/900001/course.js")},
                    {25, "4"}};

    ProbedBoard board;
    board.resize(1000, 700);
    board.show();
    board.InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    board.NoRoom();
    ASSERT_TRUE(board.CreateWB());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.PageLoadOk(); }, testsupport::Patience(kPageMs)))
        << "no load end\n"
        << Logs();
    QJsonObject state;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (state = board.Ask()).value("ready").toBool(); },
                                testsupport::Patience(20000)))
        << "the page never took its start-up messages\n"
        << Logs();
    EXPECT_EQ(state.value("pages").toInt(), 4);

    // A stroke drawn in the page goes to the class with its local id; the
    // server's reply pairs it with its server id.
    const size_t adds = mgr->AddInfoWriteOnBoardSeen.size();
    board.Run("window.h5course.addStroke([[10,10],[60,80],[90,40]])");
    ASSERT_TRUE(QTest::qWaitFor([&] { return mgr->AddInfoWriteOnBoardSeen.size() > adds; },
                                testsupport::Patience(20000)))
        << Logs();
    const AddInfoWriteOnBoard_C2S add = mgr->AddInfoWriteOnBoardSeen.back();
    EXPECT_EQ(add.classId, static_cast<int64_t>(course.GetCourseKey()));
    EXPECT_EQ(add.page, 1);
    ASSERT_EQ(add.items.size(), 1u);
    const QJsonObject drawn =
        QJsonDocument::fromJson(QString::fromStdWString(add.items[0].value).toUtf8()).object();
    EXPECT_EQ(drawn.value("points").toArray().size(), 3);

    AddInfoWriteOnBoard_S2C back;
    back.classId = add.classId;
    back.textBookId = 1;
    back.textBookType = 1;
    back.page = 1;
    ServerGraphicInfoEx pair;
    pair.serverId = 501;
    pair.localId = add.items[0].localId;
    pair.value = add.items[0].value;
    back.items = {pair};
    board.OnAddInfoWriteOnBoard(&back);

    // Another member's stroke arrives with its owner.
    WhiteboardDataNotify_S2C other;
    other.classId = add.classId;
    other.textBookId = 1;
    other.textBookType = 1;
    other.page = 1;
    other.operate = 1;
    other.senderId = 10001; // the header's writer
    ServerGraphicInfo stroke;
    stroke.serverId = 502;
    stroke.ownerId = 10001;
    stroke.value = L"{\"points\":[[1,1],[200,200]]}";
    other.items = {stroke};
    board.OnWhiteboardDataNotify(&other);
    // Page messages travel in batches: ask until they are in.
    const auto until = [&](const std::function<bool(const QJsonObject&)>& done) {
        return QTest::qWaitFor([&] { return done(state = board.Ask()); }, testsupport::Patience(20000));
    };
    ASSERT_TRUE(until([](const QJsonObject& s) {
        const QJsonArray list = s.value("strokes").toArray();
        return list.size() == 2 && list[0].toObject().value("svcID").toString() == "501";
    })) << QJsonDocument(state).toJson().toStdString();
    QJsonArray strokes = state.value("strokes").toArray();
    EXPECT_EQ(strokes[0].toObject().value("svcID").toString(), "501");
    EXPECT_EQ(strokes[1].toObject().value("ownerID").toString(), "10001");

    // A page turn from the class, then one from the page.
    SetBookCurrentPageNotify_S2C turn;
    turn.classId = add.classId;
    turn.text_book_id_ = 1;
    turn.text_book_type_ = 1;
    turn.cur_page_ = 3;
    board.OnSetBookCurrentPageNotify(&turn);
    EXPECT_TRUE(until([](const QJsonObject& s) { return s.value("page").toInt() == 3; }));
    EXPECT_TRUE(state.value("strokes").toArray().isEmpty());
    const size_t turns = mgr->SetBookCurrentPageSeen.size();
    board.Run("window.h5course.turnTo(2)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return mgr->SetBookCurrentPageSeen.size() > turns; },
                                testsupport::Patience(20000)));
    EXPECT_EQ(mgr->SetBookCurrentPageSeen.back().page, 2);
    EXPECT_EQ(board.GetCurrentPage(), 2);

    // The teacher's reload: a stroke that comes in meanwhile waits for the
    // new page, and the board asks the class for the page's strokes again.
    const size_t requests = mgr->GetInfoWriteOnBoardSeen.size();
    board.ReloadTeaching();
    other.page = 2;
    other.items[0].serverId = 503;
    board.OnWhiteboardDataNotify(&other);
    EXPECT_FALSE(board.IsPageReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.IsPageReady(); }, testsupport::Patience(kPageMs)))
        << Logs();
    EXPECT_GT(mgr->GetInfoWriteOnBoardSeen.size(), requests);
    EXPECT_EQ(mgr->GetInfoWriteOnBoardSeen.back().page, 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            state = board.Ask();
            return state.value("page").toInt() == 2 && state.value("strokes").toArray().size() == 1;
        },
        testsupport::Patience(20000)))
        << QJsonDocument(state).toJson().toStdString() << Logs();
    EXPECT_EQ(state.value("strokes").toArray()[0].toObject().value("svcID").toString(), "503");
    board.CloseBoardBrowser();
}

} // namespace
