// The group rooms' chat through the sub-class manager: sending, texts that
// wait for their images, received chat, commands and latest-chat batches.

#include "config/IniManager.h"
#include "helpers/GroupBus.h"
#include "helpers/RecordingClassMgrLC.h"
#include "helpers/SinkFixture.h"
#include "sinks/SinkManager1VMLC.h"
#include "sinks/SinkManager1VN.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <random>

namespace {

// Three users with ids that cannot be confused. kTeacher needs more than 32 bits, so a target id
// cut to 32 bits would arrive as 2002 and fail the comparison in the sending test. Bit 56 leaves
// the sign bit clear, so the cast to int64_t stays positive.
constexpr quint64 kSelf = 1001;
constexpr quint64 kTeacher = (quint64(1) << 56) | 2002;
constexpr quint64 kPeer = 3003;

// A one-to-N sink whose clock a test moves.
class ClockedSink : public SinkManager1VN
{
public:
    ClockedSink(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
        : SinkManager1VN(user, course, room)
    {
        // The lambda holds its own copy of the shared pointer. m_nowMs belongs to the derived
        // class and is destroyed before the base, so a clock that reached it through this would
        // dangle if the base still asked for the time while shutting down.
        m_clockMs = [now = m_nowMs] { return now->load(); };
    }
    void SetNow(qint64 nowMs) { m_nowMs->store(nowMs); }

private:
    // Initialized before the constructor body runs, so the lambda there copies a pointer that is
    // already set. It is atomic because the test thread writes it while the sink's queued work may
    // read it.
    std::shared_ptr<std::atomic<qint64>> m_nowMs = std::make_shared<std::atomic<qint64>>(0);
};

// Not a real digest: one character repeated 32 times, which is the length the sink demands of an
// announced MD5. A different letter gives a different image.
QString Md5(char c)
{
    return QString(32, QLatin1Char(c));
}

QString Announce(const QString& md5)
{
    return QStringLiteral(R"({"cmd":"send_chat_img_cmd","content":{"emoteMD5":"%1"}})").arg(md5);
}

// The marker ends with the brace and has no closing square bracket, as in "[Image:{aaa...a.png}".
// The extension sits inside the braces, directly after the MD5.
QString Marker(const QString& md5, const QString& ext = ".png")
{
    return QStringLiteral("[Image:{%1%2}").arg(md5, ext);
}

class TextChat : public SinkFixture
{
protected:
    void SetUp() override
    {
        SinkFixture::SetUp();
        // Installed before the sink is made, so that everything the sink sends from its first
        // moment lands in the recorder. The lambda hands out a member of this fixture, so the
        // override must not outlive the test; TearDown removes it.
        SinkLinks::OverrideLC([this]() -> IClassMgrLC* { return &classMgrLC; });
        user.uid = kSelf;
        user.nick = "me";
        course.int64s[30002] = kTeacher;
        sink = Make<ClockedSink>(course);
        // Image waits are measured from this clock. The time-out test counts on the start value of
        // 1000 ms for its first text.
        sink->SetNow(1000);
        log.Mark();
    }
    void TearDown() override
    {
        // A test may have shut down and reset the sink itself, as the first one does. Otherwise
        // the sink is closed while the override still leads to the recorder.
        if (sink) {
            sink->UninitQZRoom();
        }
        SinkLinks::OverrideLC({});
        SinkFixture::TearDown();
    }
    // The texts sent, in order; an image command as "cmd:<lastText>".
    QStringList Sent()
    {
        QStringList out;
        for (const SubClassChatMsg& m : classMgrLC.Of<SubClassChatMsg>()) {
            const QString text = QString::fromStdWString(m.text);
            const QJsonObject cmd = QJsonDocument::fromJson(text.toUtf8()).object();
            if (cmd.value("cmd").toString() == "send_chat_img_cmd") {
                EXPECT_TRUE(m.fontOption.empty());
                EXPECT_EQ(cmd.value("result").toString(), "true");
                EXPECT_EQ(cmd.value("course_id").toString(), "0");
                out << "cmd:" + cmd.value("lastText").toString();
            } else {
                out << text;
            }
        }
        classMgrLC.Clear();
        return out;
    }
    void Send(const QString& text, const QString& font = "f")
    {
        sink->SendTextMessage(text, font);
        // Sending is queued, so the recorder may be read only after Drain. A failed ASSERT leaves
        // this helper but not the calling test.
        ASSERT_TRUE(sink->Drain());
    }
    // The entry for image announcements: a text passed here is parsed as a command and releases
    // waiting texts, it is not itself sent as chat.
    void Send2(const QString& text)
    {
        sink->SendTextMessage2(text, QString());
        ASSERT_TRUE(sink->Drain());
    }
    SubClassChatMsg Received(const QString& text, const QString& font, quint32 context = 0)
    {
        SubClassChatMsg m;
        m.context = context;
        m.scope = 1;
        // The sink drops chat whose class key is not its own, so a test for another room must
        // overwrite this field, as the reconnection test does.
        m.classKey = static_cast<int64_t>(course.GetCourseKey());
        m.senderId = static_cast<int64_t>(kPeer);
        m.courseRole = 5;
        m.nickName = L"peer";
        m.sendTimeSec = 1700000000;
        m.fontOption = font.toStdWString();
        m.text = text.toStdWString();
        return m;
    }
    QString ImagePath(const QString& md5, const QString& ext)
    {
        QString root;
        IniManager::GetCommonConfigPath(root);
        // For md5 "999...9" and ".png" this gives root/users/3003/Image/999...9.png: received
        // images are filed under the sender's id, not under that of the local user.
        return QStringLiteral("%1/users/%2/Image/%3%4").arg(root).arg(kPeer).arg(md5, ext);
    }

    SinkCourse course{12, 800};
    RecordingClassMgrLC classMgrLC;
    GroupBus group;
    // Declared last and so destroyed first, while the course, the recorder and the bus it works
    // with still exist.
    std::unique_ptr<Testable<ClockedSink>> sink;
};

// ---------------------------------------------------------------- sending

TEST_F(TextChat, PlainTextGoesToTheWholeClassOrTheSubClassAndItsTeacher)
{
    Send("hello", "font1");
    const auto sent = classMgrLC.Of<SubClassChatMsg>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].scope, 1);
    EXPECT_EQ(sent[0].subClassKey, 0);
    EXPECT_TRUE(sent[0].targets.empty());
    EXPECT_EQ(sent[0].classKey, static_cast<int64_t>(course.GetCourseKey()));
    EXPECT_EQ(sent[0].nickName, L"me");
    EXPECT_EQ(sent[0].fontOption, L"font1");
    EXPECT_EQ(sent[0].text, L"hello");
    EXPECT_EQ(sent[0].courseRole, 0);
    // The first room is closed and released before the second is made, and the recorder is
    // emptied, so the count of one further down can only come from the lecture student. TearDown
    // then finds a null sink and skips it.
    sink->UninitQZRoom();
    sink.reset();
    classMgrLC.Clear();

    SinkCourse lecture{26, 801};
    lecture.int64s[30002] = kTeacher;
    lecture.ints[10003] = 0;
    const quint64 subKey = (quint64(26) << 56) | 31;
    lecture.SetSubClass(1, subKey);
    auto student = Make<SinkManager1VMLC>(lecture);
    student->SendTextMessage("to the group", "font2");
    ASSERT_TRUE(student->Drain());
    const auto group = classMgrLC.Of<SubClassChatMsg>();
    ASSERT_EQ(group.size(), 1u);
    // Scope 0 goes with a sub-class key and an explicit target, here the teacher, who would
    // otherwise be left out of the group's chat. The whole-class text above had scope 1, key 0 and
    // no targets.
    EXPECT_EQ(group[0].scope, 0);
    EXPECT_EQ(group[0].subClassKey, static_cast<int64_t>(subKey));
    EXPECT_EQ(group[0].targets, std::vector<int64_t>{static_cast<int64_t>(kTeacher)});
    EXPECT_EQ(group[0].targetCount, 1);
    // This sink is local to the test and unknown to TearDown, so it has to be closed here.
    student->UninitQZRoom();
}

TEST_F(TextChat, TextsWithImageMarkersWaitForEveryImage)
{
    const QString a = Md5('a');
    const QString b = Md5('b');
    const QString c = Md5('c');
    const QString d = Md5('d');

    // Announced first: the text goes at once and the announcement is used up.
    Send2(Announce(a));
    // The stored announcement lets this text go at once but serves only one text. The next text
    // with the same image therefore waits until the image is announced again.
    Send("look " + Marker(a));
    EXPECT_EQ(Sent(), QStringList{"cmd:look " + Marker(a)});
    Send("again " + Marker(a));
    EXPECT_TRUE(Sent().isEmpty());
    Send2(Announce(a));
    EXPECT_EQ(Sent(), QStringList{"cmd:again " + Marker(a)});

    // The same image twice waits for two announcements.
    Send(Marker(b) + Marker(b, ".jpg"));
    // Announcements carry the MD5 alone, so the .png and the .jpg marker both count as image b.
    // The text needs two of them and stays after the first.
    Send2(Announce(b));
    EXPECT_TRUE(Sent().isEmpty());
    Send2(Announce(b));
    EXPECT_EQ(Sent(), QStringList{"cmd:" + Marker(b) + Marker(b, ".jpg")});

    // One announcement completes the older of two waiting texts only.
    Send("old " + Marker(c));
    Send("young " + Marker(c) + Marker(d));
    // Both texts lack c. The announcement goes to the older one, whose only image it was; the
    // younger still needs c and d, so announcing d next is not enough and a second c is required.
    Send2(Announce(c));
    EXPECT_EQ(Sent(), QStringList{"cmd:old " + Marker(c)});
    Send2(Announce(d));
    EXPECT_TRUE(Sent().isEmpty());
    Send2(Announce(c));
    EXPECT_EQ(Sent(), QStringList{"cmd:young " + Marker(c) + Marker(d)});

    // A marker without its closing brace names no image.
    Send("broken [Image:{" + Md5('e'));
    // With no image to wait for, the text leaves immediately, yet still in the form of an image
    // command rather than as plain text.
    EXPECT_EQ(Sent(), QStringList{"cmd:broken [Image:{" + Md5('e')});
}

TEST_F(TextChat, InvalidAnnouncementsAreLoggedAndNotKept)
{
    struct Case
    {
        QString text;
        QString line;
    };
    // Each case gets one check further than the one before: valid JSON, a cmd, the right cmd, an
    // object as content, an MD5 present, and 32 characters in it. The upper-case command reaches
    // the content check, which shows that the name is compared without regard to case.
    const Case cases[] = {
        {"not json", "reader faile, json=not json"},
        {R"({"x":1})", R"((GetJsonStringUTF8(root, cmd, strCMD)) faile, json={"x":1})"},
        {R"({"cmd":"other"})",
         R"((strCMD.CompareNoCase(SEND_CHATIMG_CMD) == 0) faile, json={"cmd":"other"})"},
        {R"({"cmd":"SEND_CHAT_IMG_CMD","content":3})",
         R"((content.isObject()) faile, json={"cmd":"SEND_CHAT_IMG_CMD","content":3})"},
        {R"({"cmd":"send_chat_img_cmd","content":{}})",
         R"( (!nodemd5.isNull()) faile, json={"cmd":"send_chat_img_cmd","content":{}})"},
        {Announce(Md5('f').left(31)), "(utf.LengthUTF16() == 32) faile, json=" + Announce(Md5('f').left(31))},
    };
    for (const Case& c : cases) {
        // Marked anew for each case, because the comparison below is with the complete list of
        // lines: the empty [Info] line first, then the reason.
        log.Mark();
        Send2(c.text);
        EXPECT_EQ(log.Since(), QStringList({"SinkManagerSendText::SendTextMessage2_Sync|[Info] ",
                                            "SinkManagerSendText::SendTextMessage2_Sync|" + c.line}));
    }
    // Nothing was recorded: a text naming the short MD5 still waits.
    Send(Marker(Md5('f').left(31), ""));
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(TextChat, ImageWaitsEndAtTheirTimeOutAndBeyondTheCap)
{
    // A wait of 60000 ms, and at most two entries each for waiting texts and for unused
    // announcements.
    sink->SetImageWaitLimits(60000, 2, 2);
    Send("first " + Marker(Md5('a')));
    sink->SetNow(30000);
    Send("second " + Marker(Md5('b')));
    // The first text was sent at 1000, so it is now exactly 60000 ms old and the limit already
    // applies. The second, sent at 30000, is 31000 ms old and goes on waiting.
    sink->SetNow(61000); // the first is past its minute
    log.Mark();
    // The text it belonged to is dropped, so this announcement finds no taker and stays in store.
    // The last part of the test relies on that.
    Send2(Announce(Md5('a')));
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(log.Since().filter("[Error] image chat dropped after 60000 ms").size() == 1);
    Send2(Announce(Md5('b')));
    EXPECT_EQ(Sent(), QStringList{"cmd:second " + Marker(Md5('b'))});

    // A third waiting text pushes the oldest out.
    Send("x " + Marker(Md5('x')));
    Send("y " + Marker(Md5('y')));
    log.Mark();
    Send("z " + Marker(Md5('z')));
    EXPECT_EQ(log.Since().filter("[Error] too many image chats waiting").size(), 1);
    // Announcing only y and z shows which text was given up: x, the oldest. Both are used up at
    // once and leave nothing in store.
    Send2(Announce(Md5('y')));
    Send2(Announce(Md5('z')));
    EXPECT_EQ(Sent(), QStringList({"cmd:y " + Marker(Md5('y')), "cmd:z " + Marker(Md5('z'))}));

    // Unused announcements are kept up to the cap: the first 'a' above is gone.
    Send2(Announce(Md5('p')));
    Send2(Announce(Md5('q')));
    // The store held a, then p and q came in with room for two, so a fell out and this text has to
    // wait. The text with q goes at once, because its announcement is still held.
    Send("a " + Marker(Md5('a')));
    EXPECT_TRUE(Sent().isEmpty());
    Send("q " + Marker(Md5('q')));
    EXPECT_EQ(Sent(), QStringList{"cmd:q " + Marker(Md5('q'))});
}

// ---------------------------------------------------------------- receiving

TEST_F(TextChat, ReceivedChatBecomesTextAndImageSignals)
{
    const QString m = Md5('9');
    // The result is inserted as raw JSON, so a caller can pass the string "true" with its quotes
    // or the bare boolean. An empty argument leaves the field out altogether.
    auto command = [](const QString& lastText, const QString& result) {
        return QStringLiteral(R"({"cmd":"send_chat_img_cmd","lastText":"%1","lastOption":"o"%2})")
            .arg(lastText, result.isEmpty() ? QString() : ",\"result\":" + result);
    };
    struct Case
    {
        QString text;
        QString font;
        quint32 context;
        QStringList raised; // "now" stands for the arrival time
    };
    // Text with a font is shown as it is; without a font it is taken as a command, so "not json"
    // and an unknown cmd raise nothing. The last SubText field is 1 for context 0xFFFFFFFF and 0
    // for context 0. The last Bin field is 1 for a result of "true", "1" or boolean true, and 0
    // for "0" or no result. An image command shows lastOption as its font.
    const Case cases[] = {
        {"hi", "f", 0, {"SubText(3003,peer,5,1700000000,hi,f,0)"}},
        {"old", "f", 0xFFFFFFFFu, {"SubText(3003,peer,5,1700000000,old,f,1)"}},
        {"not json", "", 0, {}},
        {R"({"cmd":"pdf_page_change"})", "", 0, {}},
        {command(Marker(m), "\"true\""),
         "",
         0,
         {"SubText(3003,peer,5,now," + Marker(m) + ",o,0)", "Bin(" + QString("%1,.png,%2,0,1)")}},
        {command(Marker(m), "\"1\""), "", 0, {"SubText", "Bin(" + QString("%1,.png,%2,0,1)")}},
        {command(Marker(m), "true"), "", 0, {"SubText", "Bin(" + QString("%1,.png,%2,0,1)")}},
        {command(Marker(m), "\"0\""), "", 0, {"SubText", "Bin(" + QString("%1,.png,%2,0,0)")}},
        {command(Marker(m), ""), "", 0, {"SubText", "Bin(" + QString("%1,.png,%2,0,0)")}},
        // The first marker's name holds a slash: only the second is raised.
        {command(Marker(Md5('1').replace(4, 1, QLatin1Char('/'))) + " and " + Marker(m, ".gif"), "\"true\""),
         "",
         0,
         {"SubText", "Bin(" + QString("%1,.gif,%2,0,1)")}},
        {command("[Image:{" + m, "\"true\""), "", 0, {"SubText"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Brackets the arrival time with the system clock. The sink's own test clock stands at
        // 1000 ms and plays no part in the time shown for chat.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const SubClassChatMsg msg = Received(c.text, c.font, c.context);
        sink->OnSubClassRecvChatMsg(msg);
        ASSERT_TRUE(sink->Drain());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const QStringList raised = group.Take();
        // Must hold before the loop, which uses the same index for both lists.
        ASSERT_EQ(raised.size(), c.raised.size()) << raised.join(" ").toStdString();
        for (int i = 0; i < raised.size(); ++i) {
            QString want = c.raised[i];
            if (want.startsWith("Bin(")) {
                const QString ext = want.contains(".gif") ? ".gif" : ".png";
                // Fills the two places left open in the expected Bin line: the local image path
                // and the MD5.
                want = want.arg(ImagePath(m, ext), m);
                EXPECT_EQ(raised[i], want);
            } else if (want == "SubText" || want.contains(",now,")) {
                // A live command shows its arrival time.
                const qint64 shown = raised[i].section(',', 3, 3).toLongLong();
                // Split at commas, "SubText(3003,peer,5,T,..." has the time T at index 3. The rest
                // is compared with that field cut out of both strings; a bare "SubText" asks for
                // the time check alone.
                EXPECT_TRUE(shown >= before && shown <= after) << raised[i].toStdString();
                if (want != "SubText") {
                    EXPECT_EQ(raised[i].section(',', 0, 2) + "," + raised[i].section(',', 4),
                              want.section(',', 0, 2) + "," + want.section(',', 4));
                }
            } else {
                EXPECT_EQ(raised[i], want);
            }
        }
    }

    // Chat of another class is not this room's.
    SubClassChatMsg other = Received("elsewhere", "f");
    other.classKey += 1;
    sink->OnSubClassRecvChatMsg(other);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(group.Take().isEmpty());
}

TEST_F(TextChat, LatestChatShowsTheTenNewestInTimeOrderWithTheirOwnTimes)
{
    SinkCourse lecture{26, 802};
    lecture.ints[10003] = 1;
    auto teacher = Make<SinkManager1VMLC>(lecture);
    SubClassLatestChatMsg batch;
    batch.scope = 1;
    batch.classKey = static_cast<int64_t>(lecture.GetCourseKey());
    std::vector<int> order(25);
    for (int i = 0; i < 25; ++i) {
        order[i] = i;
    }
    // Mixed with a fixed seed, so the batch arrives out of order but the same way on each run.
    // Only a sink that sorts by time can meet the expectation.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        SubClassLatestChatMsg::MsgItem item;
        item.senderId = kPeer;
        item.courseRole = 5;
        item.nickName = L"peer";
        item.sendTimeSec = 1000 + i;
        item.fontOption = L"f";
        item.text = QString::number(i).toStdWString();
        batch.messages.push_back(item);
    }
    // An image command of the history keeps its own time.
    SubClassLatestChatMsg::MsgItem image;
    image.senderId = kPeer;
    // Newer than all 25 texts, so it takes one of the ten places. The item sets no role, name or
    // font, which is why its line shows 0 and empty fields. "pic" has no marker, so no image
    // signal follows.
    image.sendTimeSec = 1030;
    image.text = QStringLiteral(R"({"cmd":"$Tavlo_Chat_IMG_$_1v1msg$:","lastText":"pic","result":"1"})")
                     .toStdWString();
    batch.messages.push_back(image);
    batch.count = static_cast<int32_t>(batch.messages.size());
    teacher->OnSubClassRecvLatestChatMsg(batch);
    ASSERT_TRUE(teacher->Drain());
    QStringList want;
    // Nine texts, 16 to 24 with times 1016 to 1024, plus the image command at 1030 make ten. Texts
    // 0 to 15 are cut.
    for (int i = 16; i < 25; ++i) {
        want << QString("SubText(3003,peer,5,%1,%2,f,1)").arg(1000 + i).arg(i);
    }
    want << "SubText(3003,,0,1030,pic,,1)";
    EXPECT_EQ(group.Take(), want);

    batch.classKey += 1;
    teacher->OnSubClassRecvLatestChatMsg(batch);
    ASSERT_TRUE(teacher->Drain());
    EXPECT_TRUE(group.Take().isEmpty());

    // The main class's batch: in received order, names only for our own lines.
    ClassLatestChatMsg main;
    main.classId = static_cast<int64_t>(lecture.GetCourseKey());
    // The times 20 and 10 run backwards on purpose: this batch is not sorted. The items carry no
    // role, and the lines show 3 for another member and 1 for our own.
    main.items = {{static_cast<int64_t>(kPeer), 20, L"f", L"theirs"},
                  {static_cast<int64_t>(kSelf), 10, L"f", L"mine"}};
    teacher->OnRecvLatestChatMsg(&main);
    // Changed right after the first call and before Drain, so the test relies on the sink having
    // taken what it needs from the batch by the time the call returns. The second call, with a
    // foreign class id, adds no line.
    main.classId += 1;
    teacher->OnRecvLatestChatMsg(&main);
    ASSERT_TRUE(teacher->Drain());
    EXPECT_EQ(group.Take(),
              QStringList({"SubText(3003,,3,20,theirs,f,1)", "SubText(1001,me,1,10,mine,f,1)"}));
    teacher->UninitQZRoom();
}

// The class's latest lines at an entry again (a reconnect): the lines this
// member sent or was shown live are not shown again, nor twice a line the
// batch holds twice (its writer sent it again after a lost connection).
TEST_F(TextChat, LatestChatLeavesOutTheLinesAlreadyShownOrSent)
{
    Send("mine");
    // The sink chose the send time itself, so the test reads it back here to build history lines
    // with exactly the same key.
    const auto sent = classMgrLC.Of<SubClassChatMsg>();
    ASSERT_EQ(sent.size(), 1u);
    sink->OnSubClassRecvChatMsg(Received("seen live", "f"));
    sink->OnSubClassRecvChatMsg(Received("ok", "f"));
    ASSERT_TRUE(sink->Drain());
    // Take also empties the bus, so the later lists hold only what the batch raises.
    EXPECT_EQ(group.Take().size(), 2);

    SubClassLatestChatMsg batch;
    batch.scope = 1;
    batch.classKey = static_cast<int64_t>(course.GetCourseKey());
    const auto item = [](quint64 sender, int64_t timeSec, const wchar_t* text) {
        SubClassLatestChatMsg::MsgItem m;
        m.senderId = static_cast<int64_t>(sender);
        m.courseRole = 5;
        m.nickName = L"peer";
        m.sendTimeSec = timeSec;
        m.fontOption = L"f";
        m.text = text;
        return m;
    };
    // Seven lines, of which two survive. "seen live" and both "ok" were shown live, and our own
    // "mine" was sent from here. The peer's "mine" has the same words and second but another
    // writer, so it counts as new. "missed" is shown once for its two copies, and comes first
    // because its time is the earlier one.
    batch.messages = {item(kPeer, 1700000000, L"seen live"),
                      item(kPeer, 1700000000, L"ok"),
                      item(kPeer, 1700000000, L"ok"),
                      item(kSelf, sent[0].sendTimeSec, L"mine"),
                      item(kPeer, sent[0].sendTimeSec, L"mine"),
                      item(kPeer, 1700000001, L"missed"),
                      item(kPeer, 1700000001, L"missed")};
    batch.count = static_cast<int32_t>(batch.messages.size());
    const QString at = QString::number(sent[0].sendTimeSec);
    sink->OnSubClassRecvLatestChatMsg(batch);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(group.Take(), QStringList({"SubText(3003,peer,5,1700000001,missed,f,1)",
                                         "SubText(3003,peer,5," + at + ",mine,f,1)"}));
    // The same batch at the next entry: nothing new.
    sink->OnSubClassRecvLatestChatMsg(batch);
    ASSERT_TRUE(sink->Drain());
    // Lines shown from a batch are remembered just like live ones, so repeating the batch raises
    // nothing.
    EXPECT_TRUE(group.Take().isEmpty());
}

// A lecture student back after a reconnection: its group's latest lines
// show the one sent while it was away, not the one it showed live.
TEST_F(TextChat, AfterAReconnectionTheGroupsLatestChatShowsWhatWasMissed)
{
    SinkCourse lecture{26, 803};
    lecture.int64s[30002] = kTeacher;
    lecture.ints[10003] = 0;
    const quint64 subKey = (quint64(26) << 56) | 31;
    lecture.SetSubClass(1, subKey);
    auto student = Make<SinkManager1VMLC>(lecture);
    SubClassChatMsg live = Received("seen live", "f");
    // Received fills in the fixture's course. The message is readdressed to this lecture and to
    // the student's group, with scope 0, or it would not belong to this room.
    live.classKey = static_cast<int64_t>(lecture.GetCourseKey());
    live.scope = 0;
    live.subClassKey = static_cast<int64_t>(subKey);
    student->OnSubClassRecvChatMsg(live);
    ASSERT_TRUE(student->Drain());
    EXPECT_EQ(group.Take().size(), 1);

    // The memory of lines already shown has to survive going offline and online; if it were
    // cleared, the first line of the batch below would appear a second time.
    student->OnOnlineStateChanged(ONLINE_STATE_OFFLINE);
    student->OnOnlineStateChanged(ONLINE_STATE_ONLINE);
    ASSERT_TRUE(student->Drain());
    SubClassLatestChatMsg batch;
    batch.scope = 0;
    batch.classKey = live.classKey;
    batch.subClassKey = live.subClassKey;
    SubClassLatestChatMsg::MsgItem item;
    item.senderId = live.senderId;
    item.courseRole = live.courseRole;
    item.nickName = live.nickName;
    item.sendTimeSec = live.sendTimeSec;
    item.fontOption = live.fontOption;
    item.text = live.text;
    batch.messages.push_back(item);
    // The same item is reused with a time of 1700000005 and new words, so it differs from the live
    // line in its key and is shown.
    item.sendTimeSec += 5;
    item.text = L"missed";
    batch.messages.push_back(item);
    batch.count = 2;
    student->OnSubClassRecvLatestChatMsg(batch);
    ASSERT_TRUE(student->Drain());
    EXPECT_EQ(group.Take(), QStringList{"SubText(3003,peer,5,1700000005,missed,f,1)"});
    student->UninitQZRoom();
}

} // namespace

// Each line goes under a number of its own (its header context), which
// the room service hands back to the chat; the same words twice in one
// second go a second apart, so that a receiver tells a line sent again
// (the same writer, time and words) from a new one and shows it once.
TEST_F(TextChat, EveryLineHasANumberAndAKeyOfItsOwnAndALineSentAgainShowsOnce)
{
    // Called directly instead of through Send, because the returned number is needed, and the four
    // lines should be queued close together so that their times would collide if the sink did not
    // move them apart.
    const quint32 first = sink->SendTextMessage("same", "f");
    const quint32 second = sink->SendTextMessage("same", "f");
    sink->SendTextMessage("other", "f");
    sink->SendTextMessage("same", "f");
    ASSERT_TRUE(sink->Drain());
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    const auto sent = classMgrLC.Of<SubClassChatMsg>();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].context, first);
    EXPECT_EQ(sent[1].context, second);
    EXPECT_NE(sent[0].sendTimeSec, sent[1].sendTimeSec);
    EXPECT_NE(sent[0].sendTimeSec, sent[3].sendTimeSec);
    EXPECT_NE(sent[1].sendTimeSec, sent[3].sendTimeSec);

    sink->OnSubClassRecvChatMsg(Received("again", "f"));
    sink->OnSubClassRecvChatMsg(Received("again", "f"));
    SubClassChatMsg later = Received("again", "f");
    // One second later is enough to make a new line. The second message, equal in writer, time and
    // words, is left out although it arrives live.
    later.sendTimeSec += 1;
    sink->OnSubClassRecvChatMsg(later);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(group.Take(), QStringList({"SubText(3003,peer,5,1700000000,again,f,0)",
                                         "SubText(3003,peer,5,1700000001,again,f,0)"}));
}
