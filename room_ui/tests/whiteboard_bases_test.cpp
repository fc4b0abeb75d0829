// The whiteboard model's courseware host switch and pen colour, with a
// course of its own CDN list, a course manager that records restarts, a
// loopback server taking the switch reports and the recorded event logs.
#include "config/IniManager.h"
#include "helpers/RoomRecords.h"
#include "helpers/SvcRecordingManagers.h"
#include "http/NetworkManager.h"
#include "room_ui/IServiceCourseMgr.h"
#include "room_ui/ModelWhiteBoardBase.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Keys into the course's text values: kSource holds the address of the courseware now in use,
// kEnterClass the JSON text that a switch rewrites.
constexpr unsigned kSource = 23;
constexpr unsigned kEnterClass = 10004;

// A course whose texts and host list the test sets directly. A text that was not set reads as a
// null string, and the remaining values are fixed.
class CdnCourse final : public QZCourse
{
public:
    QMap<unsigned, QString> texts;

    void SetHosts(const QStringList& hosts)
    {
        // Cleared first, so SetHosts({}) really leaves a course without hosts.
        m_cdnList.clear();
        for (const QString& host : hosts) {
            m_cdnList.append(H5CdnEntry{host.left(1), host});
        }
    }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // The key combines two numbers and is what class messages are matched against; the plain id
    // 4242 is not enough, as the pen colour test shows.
    quint64 GetCourseKey() const override { return MakeKey(1, 4242); }
    quint64 GetId() const override { return 4242; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(1); }
    int GetIntValue(unsigned key) const override { return key == 10003 ? -1 : 0; }
    quint64 GetInt64Value(unsigned) const override { return 0; }
    QString GetStringValue(unsigned key) const override { return texts.value(key); }
};

// Only notes the JSON it is asked to restart with. No room is restarted, so a test that needs the
// effect of a restart has to write the text back into the course itself.
class RecordingCourseMgr final : public IServiceCourseMgr
{
public:
    QStringList restarts;
    void RequestCourseConfig() override {}
    bool IsToolSetLoaded() override { return false; }
    void GetToolSet(bool, bool, ToolSet&) override {}
    void ReStartRoom(const QString& courseJson) override { restarts << courseJson; }
    void EnterClassRoomFromResponse(const QString&, int) override {}
    void RequestEnterClass(qint64, long, qint64) override {}
};

class CourseMgrContext final : public RoomContext
{
public:
    CourseMgrContext(IQZCourse* course, const IQZUser* user, IServiceCourseMgr* mgr)
        : RoomContext(course, user, nullptr, mgr)
    {
    }
};

// Adds no behaviour of its own, so the tests exercise the base class's code.
class WhiteBoardModel final : public ModelWhiteBoardBase
{
public:
    using ModelWhiteBoardBase::ModelWhiteBoardBase;
};

// Text that is not a JSON object gives an empty object rather than an error; looking up a key in
// it then yields an empty string or 0.
QJsonObject Parse(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

TEST(WhiteBoardBases, NextHostOfTheCdnList)
{
    struct Row
    {
        QStringList hosts;
        QString source;
        int next;
    };
    const QStringList abc{"a.cdn.test", "b.cdn.test", "c.cdn.test"};
    // The expected index is the one after the current host, wrapping at the end: b is at 1, so 2
    // follows; c is at 2, so it goes back to 0. An unlisted or missing source starts at 0, a
    // single host follows itself, and an empty list gives -1.
    const Row rows[] = {
        {abc, "https://b.cdn.test/h5/1/index.html", 2},
        {abc, "https://c.cdn.test/h5/1/index.html", 0},
        {abc, "https://a.cdn.test/h5/1/index.html", 1},
        {abc, "https://elsewhere.test/h5/1/index.html", 0},
        {abc, QString(), 0},
        {{"only.cdn.test"}, "https://only.cdn.test/x", 0},
        {{}, "https://a.cdn.test/x", -1},
    };
    for (const Row& row : rows) {
        CdnCourse course;
        course.SetHosts(row.hosts);
        course.texts[kSource] = row.source;
        EXPECT_EQ(ModelWhiteBoardBase::NextCdnIndex(course), row.next) << row.source.toStdString();
    }
}

TEST(WhiteBoardBases, BothAddressesRewrittenCompactly)
{
    // The old host also appears in the query string, to show that its occurrences beyond the
    // authority part are replaced as well. The input has spaces and a line break, which the
    // compact output must lose.
    QString text = R"({"courseH5Source": "https://b.cdn.test/h5/7/index.html?from=b.cdn.test",
                       "controller": "https://b.cdn.test/ctl/7", "classId": 4242, "title": "B"})";
    ASSERT_TRUE(ModelWhiteBoardBase::SwitchCdn(text, "a.cdn.test"));
    EXPECT_FALSE(text.contains(' '));
    EXPECT_FALSE(text.contains('\n'));
    const QJsonObject object = Parse(text);
    EXPECT_EQ(object.value("courseH5Source").toString(),
              "https://a.cdn.test/h5/7/index.html?from=a.cdn.test");
    EXPECT_EQ(object.value("controller").toString(), "https://a.cdn.test/ctl/7");
    EXPECT_EQ(object.value("classId").toInt(), 4242);
    EXPECT_EQ(object.value("title").toString(), "B");
    // The input has no counter, so the first switch writes 1. The counter travels inside the text
    // and is how a later room can know how many switches came before.
    EXPECT_EQ(object.value(ModelWhiteBoardBase::kSwitchCountKey).toInt(), 1);

    // A switch needs a JSON object with both addresses present and the course source not empty;
    // each entry breaks one of these conditions.
    const QString refused[] = {
        R"({"courseH5Source": "https://b.cdn.test/h5"})", // no controller
        R"({"controller": "https://b.cdn.test/ctl"})",
        R"({"courseH5Source": "", "controller": "https://b.cdn.test/ctl"})",
        "not json",
        "[1, 2]",
        "{}",
    };
    for (const QString& original : refused) {
        QString copy = original;
        EXPECT_FALSE(ModelWhiteBoardBase::SwitchCdn(copy, "a.cdn.test")) << original.toStdString();
        // A refusal must leave the caller's text untouched, with no half-finished rewrite of one
        // address.
        EXPECT_EQ(copy, original);
    }
    // An address without a host stays as it is.
    QString relative = "/h5/7/index.html";
    ModelWhiteBoardBase::ReplaceHost(relative, "a.cdn.test");
    EXPECT_EQ(relative, "/h5/7/index.html");
}

TEST(WhiteBoardBases, PenColourText)
{
    // Six lower-case hex digits padded with zeros, red first: 255 fills only the lowest byte and
    // so comes out as pure blue.
    EXPECT_EQ(ModelWhiteBoardBase::PenColorText(255), "0000ff");
    EXPECT_EQ(ModelWhiteBoardBase::PenColorText(0xABCDEF), "abcdef");
    EXPECT_EQ(ModelWhiteBoardBase::PenColorText(0), "000000");
}

// Takes the switch reports the model posts: the request lines, answered 200.
class ReportServer : public QTcpServer
{
public:
    ReportServer()
    {
        // No port is given, so the system picks a free one; the fixture reads it back with
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket* peer = nextPendingConnection()) {
                // The peer is the context object, so the connection disappears together with the
                // socket that the lambda captures.
                connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                    const QByteArray head = peer->readAll();
                    // Only the request line is kept, meaning the bytes before the first carriage
                    // return.
                    lines << QString::fromLatin1(head.left(head.indexOf('\r')));
                    // The length of 2 matches the body "{}". disconnectFromHost() below still
                    // sends what is waiting to be written before it closes.
                    peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                "Connection: close\r\n\r\n{}");
                    peer->disconnectFromHost();
                });
            }
        });
    }
    QStringList lines;
};

// The texts of the classroom event logs of one event written since a mark.
class EventLogs
{
public:
    // The recorder is shared by the whole binary and keeps older entries, so the mark is its size
    // at construction. Create this object before the action whose logs are wanted.
    EventLogs() : m_from(svcfacadetest::RecordingStatis()->TextLogs().size()) {}
    QList<QJsonObject> Of(int event) const
    {
        QList<QJsonObject> out;
        const auto logs = svcfacadetest::RecordingStatis()->TextLogs();
        for (size_t i = m_from; i < logs.size(); ++i) {
            const QJsonObject o = Parse(QString::fromStdWString(logs[i].text));
            // A log text that is not JSON parses to an empty object and reads as event 0, so it
            // cannot be taken for event 33.
            if (o.value(QStringLiteral("event")).toInt() == event) {
                out << o;
            }
        }
        return out;
    }

private:
    size_t m_from = 0;
};

class WhiteBoardSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The façade starts the library with the binary's recorders in place.
        SVCManager::GetInstance();
        ASSERT_NE(svcfacadetest::RecordingStatis(), nullptr);
        course.SetHosts({"a.cdn.test", "b.cdn.test", "c.cdn.test"});
        course.texts[kSource] = "https://b.cdn.test/h5/7/index.html";
        course.texts[kEnterClass] =
            R"({"courseH5Source": "https://b.cdn.test/h5/7/index.html", "controller": "https://b.cdn.test/ctl"})";
        // These two settings send the back-end calls to the local report server over plain HTTP.
        // The server is a fixture member that began listening in its constructor, so its port is
        // already known here. The settings outlive the fixture, which is why TearDown puts them
        // back.
        IniManager::SetTestmodeIniValue("/TestMode/PlainHttp", "1");
        IniManager::SetTestmodeIniValue("/TestMode/MainApiHost",
                                        QStringLiteral("127.0.0.1:%1").arg(reports.serverPort()));
    }
    void TearDown() override
    {
        // Requests still under way are waited for first, while the report server exists and the
        // host setting still points at it.
        NetworkManager::GetInstance()->waitForDone(10000);
        IniManager::SetTestmodeIniValue("/TestMode/MainApiHost", "");
        IniManager::SetTestmodeIniValue("/TestMode/PlainHttp", "0");
    }

    CdnCourse course;
    TestUser user;
    RecordingCourseMgr mgr;
    ReportServer reports;
};

// The class restarts on the next host when its text can be rewritten; the
// failed host is reported to the back end and recorded as event 33 either
// way, and only a real restart is announced.
TEST_F(WhiteBoardSwitch, RestartsOnTheNextHostAndReportsEvenWhenItCannot)
{
    struct Case
    {
        const char* what;
        QString text;
        bool withManager;
        bool restarts;
    };
    const QString good = course.texts[kEnterClass];
    // The next host is worked out from kSource, which stays on b.cdn.test throughout, and not from
    // the enter-class text. That is why c.cdn.test is still reported in the cases whose text is
    // missing or unusable.
    const Case cases[] = {
        {"rewritable", good, true, true},
        {"no controller", R"({"courseH5Source": "https://b.cdn.test/h5/7/index.html"})", true, false},
        {"unreadable", "not json", true, false},
        {"no text", QString(), true, false},
        {"no course manager", good, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        course.texts[kEnterClass] = c.text;
        mgr.restarts.clear();
        reports.lines.clear();
        // Taken before the switch, so the entries left by earlier cases are not counted.
        EventLogs logs;
        CourseMgrContext context(&course, &user, c.withManager ? &mgr : nullptr);
        WhiteBoardModel model(&context);
        QSignalSpy switched(&model, &ModelWhiteBoardBase::cdnSwitched);
        model.OnWBSwitchCdn();
        if (c.restarts) {
            ASSERT_EQ(mgr.restarts.size(), 1);
            EXPECT_EQ(Parse(mgr.restarts[0]).value("courseH5Source").toString(),
                      "https://c.cdn.test/h5/7/index.html");
            EXPECT_EQ(Parse(mgr.restarts[0]).value("controller").toString(), "https://c.cdn.test/ctl");
            ASSERT_EQ(switched.size(), 1);
            EXPECT_EQ(switched[0].value(0).toString(), "c.cdn.test");
        } else {
            EXPECT_TRUE(mgr.restarts.isEmpty());
            EXPECT_TRUE(switched.isEmpty());
        }
        ASSERT_EQ(logs.Of(33).size(), 1);
        // The "reserved" field names the host being moved to, c.cdn.test, and is filled in even
        // when no restart follows.
        EXPECT_EQ(logs.Of(33).at(0).value("reserved").toString(), "c.cdn.test");
        // The report arrives asynchronously. Waiting for it also keeps it from landing in the next
        // case, after that case has cleared the lines.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !reports.lines.isEmpty(); }, 10000));
        EXPECT_TRUE(reports.lines.at(0).startsWith("POST /Log/QzH5CourseHostActionLog?user_id=1001&"))
            << reports.lines.at(0).toStdString();
    }
}

// Without hosts there is no next one: nothing restarts, nothing is reported.
TEST_F(WhiteBoardSwitch, NoHostsNoSwitch)
{
    course.SetHosts({});
    EventLogs logs;
    CourseMgrContext context(&course, &user, &mgr);
    WhiteBoardModel model(&context);
    model.OnWBSwitchCdn();
    EXPECT_TRUE(mgr.restarts.isEmpty());
    EXPECT_TRUE(logs.Of(33).isEmpty());
    // That no report came can only be judged once pending requests are done and the server's own
    // slots have had a chance to run; those run on this thread's event loop.
    NetworkManager::GetInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.lines.isEmpty());
}

// Every host failing in turn: once round the list, then the class stays.
TEST_F(WhiteBoardSwitch, OneWalkOfTheListPerEntry)
{
    QStringList visited;
    // Six is only an upper bound that stops an endless walk. With three hosts the fourth round is
    // expected to find no restart and leave the loop.
    for (int round = 0; round < 6; ++round) {
        // Context and model are new in every round, as after a real restart, so the progress has
        // to come from the course text and not from the model.
        CourseMgrContext context(&course, &user, &mgr);
        WhiteBoardModel model(&context);
        const int before = mgr.restarts.size();
        model.OnWBSwitchCdn();
        if (mgr.restarts.size() == before) {
            break;
        }
        // The restarted room reads the rewritten text back.
        const QJsonObject next = Parse(mgr.restarts.last());
        // Both values have to move on together: the text carries the switch counter, and the
        // source decides which host is next. From b the walk goes to c, a and back to b, and then
        // the counter stops it.
        course.texts[kEnterClass] = mgr.restarts.last();
        course.texts[kSource] = next.value("courseH5Source").toString();
        visited << QUrl(course.texts[kSource]).host();
    }
    EXPECT_EQ(visited, (QStringList{"c.cdn.test", "a.cdn.test", "b.cdn.test"}));
    EXPECT_EQ(mgr.restarts.size(), 3);
}

// A pen colour reaches the board's model by the road the class manager
// delivers it: the class's own colour is stored under the member's key;
// another class's colour and a value beyond RGB are not.
TEST_F(WhiteBoardSwitch, PenColourOfTheOwnClassIsStored)
{
    svcfacadetest::RecordingClassMgr* classes = svcfacadetest::RecordingClass();
    ASSERT_NE(classes, nullptr);
    CourseMgrContext context(&course, &user, &mgr);
    WhiteBoardModel model(&context);
    // Puts the model among the class manager's sinks; without this, deliver() below would not
    // reach it.
    model.RegisterObserver();
    const auto deliver = [classes](quint64 classId, int32_t color) {
        GetPenColor_S2C reply;
        reply.value = static_cast<int64_t>(classId);
        reply.color = color;
        // Loops over a copy of the sink list, so a sink that registers or unregisters during the
        // call cannot invalidate the iteration.
        for (IClassSink* sink : std::vector<IClassSink*>(classes->sinks)) {
            sink->OnGetPenColorNotify(&reply);
        }
    };
    const auto stored = [classes] { return classes->AddConsistentStorageSeen.size(); };
    const size_t before = stored();
    // The two deliveries to be ignored go first: one for a foreign class key, one with 0x1000000,
    // a single step above the largest RGB value. The valid one goes last, so that growth by
    // exactly one entry, holding 00ff00, shows the others were dropped.
    deliver(course.GetCourseKey() + 1, 0x0000ff);
    deliver(course.GetCourseKey(), 0x1000000);
    deliver(course.GetCourseKey(), 0x00ff00);
    ASSERT_TRUE(testsupport::WaitFor([&] { return stored() > before; }));
    ASSERT_EQ(stored(), before + 1);
    const AddConsistentStorage_C2S& entry = classes->AddConsistentStorageSeen.back();
    EXPECT_EQ(static_cast<quint64>(entry.classId), course.GetCourseKey());
    ASSERT_EQ(entry.items.size(), 1u);
    EXPECT_EQ(entry.items[0].key, QStringLiteral("penColor_%1").arg(user.uid).toStdWString());
    EXPECT_EQ(entry.items[0].value, L"00ff00");
    // The manager holds a plain pointer to the sink, so the model has to leave the list before it
    // is destroyed at the end of the test.
    model.UnRegisterObserver();
}

} // namespace
