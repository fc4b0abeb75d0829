// The boards the control makes besides the one-to-one one: the many-student
// video board (star data, the appointment list of the class's groups,
// student arrivals), the large-class board (online counts, transfer data,
// stored texts), the recorded-course and AI boards that show no page and
// drop what would go to it. The page is a list; the class managers are the
// recording ones.
#include "QZWhiteBoard1V1AIH5.h"
#include "QZWhiteBoard1VMLCH5.h"
#include "QZWhiteBoard1VMVH5.h"
#include "WBStandIn.h"
#include "WBTestBoard.h"
#include "WBTestRecords.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "qzcef/QZCefQt.h"
#include "records/QZCourseHost.h"
#include "records/QZCourseQZ.h"
#include "testsupport/BackendProcess.h"
#include "whiteboard/CWBControlObject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

using svcfacadetest::RecordingClassMgr;

// The cast gives null when the manager in place is no recorder, and the tests use the result
// unchecked, so the recorders must be installed before the first test runs.
RecordingClassMgr* Mgr()
{
    return dynamic_cast<RecordingClassMgr*>(SVCManager::GetInstance()->GetClassMgr());
}

// The room is never called in these tests; a board needs one to take the
// rest of its room objects.
IServiceQZRoom* Room(IQZCourse* course)
{
    // Only the address is passed on. There is no room object behind it, so a call through this
    // pointer would be undefined behaviour. A null course gives a null room, which the case
    // without a course relies on.
    return reinterpret_cast<IServiceQZRoom*>(course);
}

using wbtest::Member;

// Works on top of the recording wrapper for whichever board class a test names. What the board
// would send lands in `sent` as pairs of message type and payload. The base depends on the
// template parameter, so its members are found only through `this->` or a using declaration.
template <typename Board> class Listed : public wbtest::Recording<Board>
{
public:
    using wbtest::Recording<Board>::sent;
    // Takes the short way to a loaded page: room objects, then a browser, then the loaded mark, so
    // messages show up in `sent` at once. Tests about held messages or the load end call
    // InitWBInfo, CreateWB and slotLoadEnd themselves instead.
    void Ready(IQZUser* user, IQZCourse* course)
    {
        this->InitWBInfo(user, course, Room(course), nullptr);
        this->GiveBrowser();
        this->MarkLoaded();
    }
    // Compares the type with its exact case and counts over the board's whole life. Tests that
    // look at one step therefore take the count before it and compare.
    int Count(const QString& type) const
    {
        int n = 0;
        for (const auto& m : sent) {
            n += m.first == type ? 1 : 0;
        }
        return n;
    }
    // One entry for each logged page error, in order, so a test can check both the text and that
    // nothing else was logged.
    QStringList errors;

protected:
    void CreatePage(const QString&, const QString&) override {}
    void PageLogError(const QString& id, const QString&, const QString& message) override
    {
        // Keeps the first and third arguments as "id|message"; the second is left out of the
        // entry.
        errors << id + "|" + message;
    }
};

// A course whose groups, 64-bit values and sub class are plain fields. A test fills them before
// the board reads them.
class GroupCourse : public wbtest::Course
{
public:
    QList<QSharedPointer<IQZGroup>> groups;
    QMap<unsigned, quint64> int64s;
    quint64 subClassKey = 0;
    int subClassType = -1;
    // A key that was not set reads as 0, since QMap::value returns a default-constructed value and
    // adds no entry.
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key); }
    // The list is copied but its shared pointers still lead to the same group objects, so a change
    // to a group is seen through both lists.
    void GetGroupList(QList<QSharedPointer<IQZGroup>>& out) const override { out = groups; }
    quint64 GetSubClassKey() const override { return subClassKey; }
    int GetSubClassType() const override { return subClassType; }

    // Members keep the order given here, and the expected uid lists below depend on it. The
    // member's id is passed for both of the first two arguments of Init.
    void AddGroup(quint64 id, const QString& name, const QList<QPair<quint64, QString>>& members)
    {
        QSharedPointer<QZGroup> group(new QZGroup);
        // The index is the list's size before the append, so the first group gets 0 and the second
        // 1. Its members take the same index from the group.
        group->Init(id, name, groups.size());
        for (const auto& m : members) {
            QSharedPointer<QZGroupMember> member(new QZGroupMember);
            member->Init(m.first, m.first, 0, m.second, group->GetGroupIndex());
            group->AddMember(member);
        }
        groups.append(group);
    }
};

class ManyStudent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user.relId = 3003;
        user.roleStyle = 0;
        // With this role style the own entry of the member list carries the role "stu".
        user.nickName = "Me";
        course.id = 8100;
        course.style = 2;
        course.h5 = true;
        course.texts = {{23, "https://h5.test/h5course/8100/index.html"},
                        {24, "https://h5.test/h5course/8100/c.js"},
                        {25, "5"},
                        {10011, "Tea"}};
        // This value is the teacher's uid, which heads each member list expected from this course.
        course.int64s = {{30002, 1001}};
        // The recorder outlives a single test, and notices left by an earlier one would upset the
        // size checks and the reads at index 0.
        Mgr()->GeneralNoticeSeen.clear();
    }
    // Reads the uids in list order. A uid that is a JSON number would come out as an empty string,
    // so comparing with the result also checks that uids are sent as strings. Text that does not
    // parse gives an empty list.
    QStringList Uids(const QString& list)
    {
        QStringList uids;
        for (const QJsonValue e : QJsonDocument::fromJson(list.toUtf8()).object().value("list").toArray()) {
            uids << e.toObject().value("uid").toString();
        }
        return uids;
    }
    wbtest::User user;
    GroupCourse course;
};

TEST_F(ManyStudent, StarDataGoesToTheClassOrTheRoom)
{
    Listed<QZWhiteBoard1VMVH5> board;
    board.Ready(&user, &course);
    // The spy sees only signals emitted after it is made, so it has to stand before the first star
    // data.
    QSignalSpy bus(BroadcastSignalManager::GetInstance(),
                   &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnStarData);

    // With send 1 the data goes out as a class notice and not on the bus. The four targets cover a
    // numeric string, a number, a null and plain text; only the first two give ids. The command's
    // upper case shows that its name is matched without regard to case.
    board.OnJSCallCPlus(QString(), "STARDATA", R"({"send":1,"targetUID":["1001",1002,null,"x"],"n":3})");
    // ASSERT stops the test here when no notice came, so the reference to element 0 is not taken
    // from an empty vector.
    ASSERT_EQ(Mgr()->GeneralNoticeSeen.size(), 1u);
    const GeneralNotice_C2S& notice = Mgr()->GeneralNoticeSeen[0];
    EXPECT_EQ(notice.classId, static_cast<int64_t>(course.GetCourseKey()));
    // A target that is no number is left out rather than sent to uid 0.
    EXPECT_EQ(notice.targetUserIds, (std::vector<int64_t>{1001, 1002}));
    // The notice's text wraps the page's data: the command name under "cmd", the data itself under
    // "data".
    const QJsonObject text = QJsonDocument::fromJson(QString::fromStdWString(notice.text).toUtf8()).object();
    EXPECT_EQ(text.value("cmd").toString(), "starData");
    EXPECT_EQ(text.value("data").toObject().value("n").toInt(), 3);
    EXPECT_TRUE(bus.isEmpty());

    // A send of 0, a send that is no number and a missing send all take the bus. None of them adds
    // a notice.
    for (const char* content : {R"({"send":0,"n":1})", R"({"send":"no"})", "{}"}) {
        board.OnJSCallCPlus(QString(), "stardata", content);
    }
    ASSERT_EQ(bus.size(), 3);
    // The bus carries the page's text unchanged, not a rebuilt JSON object.
    EXPECT_EQ(bus.at(0).at(0).toString(), R"({"send":0,"n":1})");
    EXPECT_EQ(Mgr()->GeneralNoticeSeen.size(), 1u);

    // Text that does not parse is logged and goes neither to the class nor to the bus.
    board.OnJSCallCPlus(QString(), "starData", "not json");
    EXPECT_EQ(board.errors, QStringList{"H5StarData|QZWhiteBoard1VMVH5::H5StarData json prase fail"});
    EXPECT_EQ(bus.size(), 3);
    // The one-to-one ids stay unknown here.
    board.OnJSCallCPlus(QString(), "newH5StarData", "{}");
    EXPECT_EQ(board.errors.size(), 2);
}

TEST_F(ManyStudent, AppointmentListOfTheGroupsOnceAndArrivals)
{
    course.AddGroup(11, "Red", {{2001, "Ann"}, {3003, "Me"}});
    course.AddGroup(12, "Blue", {{2002, "Bob"}});
    Listed<QZWhiteBoard1VMVH5> board;
    // Ready is not used here because it would mark the page as loaded, and this test needs the
    // time before that.
    board.InitWBInfo(&user, &course, Room(&course), nullptr);
    board.CreateWB();
    // Arrivals before the page has loaded wait for it.
    board.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(2001, 0)));
    board.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(2002, 0)));
    EXPECT_TRUE(board.sent.isEmpty());
    // Three messages for two arrivals: the first arrival adds the member list once, and each
    // arrival adds its own memberChange.
    EXPECT_EQ(board.HeldCount(), 3);
    board.slotLoadEnd("https://h5.test/p", true, 200);
    EXPECT_EQ(board.Count("appointMemberList"), 2); // the load end's and the held one
    EXPECT_EQ(board.Count("memberChange"), 2);
    const QString list = board.Last("appointMemberList");
    EXPECT_FALSE(list.contains('\n'));
    // The own user is listed once, in its group.
    EXPECT_EQ(Uids(list), (QStringList{"1001", "2001", "3003", "2002"}));
    const QJsonObject own =
        QJsonDocument::fromJson(list.toUtf8()).object().value("list").toArray()[2].toObject();
    // The whole object is compared, so an added field fails as well as a changed one. The ids, the
    // group's included, are strings.
    EXPECT_EQ(own, QJsonObject({{"userid", "0"},
                                {"uid", "3003"},
                                {"gid", "11"},
                                {"gname", "Red"},
                                {"name", "Me"},
                                {"role", "stu"}}));

    // Without groups: the teacher and a student's own entry.
    GroupCourse plain;
    plain.int64s = {{30002, 1001}};
    plain.texts = course.texts;
    Listed<QZWhiteBoard1VMVH5> second;
    second.Ready(&user, &plain);
    second.UpdateAppointMemberList();
    EXPECT_EQ(Uids(second.Last("appointMemberList")), (QStringList{"1001", "3003"}));
    // Without a course the single list is "{list:[]}" and none follows.
    Listed<QZWhiteBoard1VMVH5> none;
    // Both the course and the room made from it are null here, and the board still has to answer
    // with a list.
    none.Ready(&user, nullptr);
    none.UpdateAppointMemberList();
    none.UpdateAppointMemberList();
    EXPECT_EQ(none.Count("appointMemberList"), 1);
    // Compared as text because the keys are unquoted: this is not valid JSON, and Uids would
    // return an empty list for it whatever it held.
    EXPECT_EQ(none.Last("appointMemberList"), "{list:[]}");
}

TEST_F(ManyStudent, MaxMemberCountSettingLimitsTheList)
{
    course.AddGroup(11, "Red", {{2001, "A"}, {3003, "Me"}, {2003, "C"}, {2004, "D"}});
    // The setting must be in place before the list is built. Unlimited, the list would be 1001,
    // 2001, 3003, 2003, 2004. With 2, the teacher takes one place and the own entry the other,
    // although 2001 comes before it.
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/MaxMemberCount"), QStringLiteral("2"));
    Listed<QZWhiteBoard1VMVH5> board;
    board.Ready(&user, &course);
    board.UpdateAppointMemberList();
    // Written back before the check, because the setting is not tied to this test's objects and
    // would otherwise reach later boards.
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/MaxMemberCount"), QString());
    EXPECT_EQ(Uids(board.Last("appointMemberList")), (QStringList{"1001", "3003"}));
}

TEST(ManyStudentList, LimitKeepsTheOwnEntries)
{
    const auto list = [](const QStringList& uids) {
        QJsonArray out;
        for (const QString& uid : uids) {
            out.append(QJsonObject{{"uid", uid}});
        }
        return out;
    };
    const auto uids = [](const QJsonArray& a) {
        QStringList out;
        for (const QJsonValue v : a) {
            out << v.toObject().value("uid").toString();
        }
        return out;
    };
    // Each case gives the uids, the limit and what is left when the own uid is 9. With limit 2,
    // "1" stays, "2" makes way for "9", and "3" and "4" fall off the end. With limit 0 the own
    // entry still stays, so the result can be longer than the limit. A list within the limit is
    // unchanged, with or without an own entry.
    struct Case
    {
        QStringList in;
        int max;
        QStringList out;
    } cases[] = {
        {{"1", "2", "9", "3", "4"}, 2, {"1", "9"}},
        {{"1", "9"}, 0, {"9"}},
        {{"1", "2"}, 5, {"1", "2"}},
        {{"x", "9"}, 1, {"9"}},
    };
    for (const Case& c : cases) {
        QJsonArray a = list(c.in);
        // The array is shortened in place, so each case builds a fresh one.
        QZWhiteBoard1VMVH5::LimitMemberCount(a, 9, c.max);
        EXPECT_EQ(uids(a), c.out) << c.in.join(',').toStdString() << " max " << c.max;
    }
}

TEST_F(ManyStudent, BoardsWithoutAPageDropWhatWouldGoToIt)
{
    Listed<QZWhiteBoard1V1AIH5> ai;
    ai.InitWBInfo(&user, &course, Room(&course), nullptr);
    // Both calls report success although no browser exists afterwards. A true result on such a
    // board therefore does not mean that Browser() can be used without a null check.
    EXPECT_TRUE(ai.CreateWB());
    EXPECT_TRUE(ai.EnsureWebBrowser());
    EXPECT_EQ(ai.Browser(), nullptr);
    EXPECT_EQ(ai.Uploader(), nullptr);
    // The log is shared by the tests of this binary, so only what is added after this mark is
    // looked at. The speech result is still logged, even though nothing goes to a page.
    const size_t before = wbtest::LogCount();
    ai.OnSpeechGradingResult(0, R"({"cbtype":"speechresult","code":0,"wavfile":"a.wav"})");
    EXPECT_EQ(wbtest::EventsSince(before, 73), std::vector<int>{2});
    ai.OnPlayAudioFileResult(0, R"({"code":0})");
    ai.CallJs("toolsColorSet", "{}");
    // Zero held messages shows that they are dropped. On a board whose page never loads, held ones
    // would pile up without ever being sent.
    EXPECT_EQ(ai.HeldCount(), 0);
    EXPECT_TRUE(ai.sent.isEmpty());

    Listed<QZWhiteBoard1VMVH5RBC> recorded;
    recorded.InitWBInfo(&user, &course, Room(&course), nullptr);
    EXPECT_TRUE(recorded.CreateWB());
    EXPECT_TRUE(recorded.EnsureWebBrowser());
    EXPECT_EQ(recorded.Browser(), nullptr);
    recorded.OnSpeechGradingResult(0, R"({"cbtype":"statechanged","code":0})");
    // An arriving teacher would concern a page too, and here it leaves nothing sent and nothing
    // held.
    recorded.OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(1001, 1)));
    EXPECT_EQ(recorded.HeldCount(), 0);
    EXPECT_TRUE(recorded.sent.isEmpty());
}

// ------------------------------------------------------------ large class

class LargeClass : public ManyStudent
{
protected:
    // A class key holds the style in its top byte and the id below it, so `kStyle | 123` is sub
    // class 123 of style 26. The value is widened before the shift, as shifting an int by 56 bits
    // is undefined.
    static constexpr quint64 kStyle = quint64(26) << 56;
    void SetUp() override
    {
        // The base goes first because it sets id 8100 and style 2, which the lines below replace.
        ManyStudent::SetUp();
        course.id = 900013;
        course.style = 26;
        course.subClassKey = kStyle | 123;
        course.subClassType = 1;
        // The recorder's own lock covers the clearing and is held to the end of SetUp.
        std::lock_guard<std::mutex> g(LC()->lock);
        LC()->onlineCountSeen.clear();
        Mgr()->ClassTransferDataSeen.clear();
    }
    static svcfacadetest::RecordingClassMgrLC* LC() { return svcfacadetest::RecordingClassLC(); }
    // Text that does not parse gives an empty object, so a comparison fails instead of crashing.
    QJsonObject Json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
};

TEST_F(LargeClass, MemberNumAsksForTheClassOrTheOwnSubClass)
{
    Listed<QZWhiteBoard1VMLCH5> board;
    board.Ready(&user, &course);
    struct Case
    {
        const char* content;
        int scope; // -1: nothing asked
        std::vector<uint64_t> keys;
    };
    // "123" is the low part of the own sub class key and asks with scope 0 and that full key.
    // "900013" is the course id and asks with scope 1 and no keys. Another number, or a CID that
    // is missing or no number, asks nothing. A CID may be a string or a number.
    const Case cases[] = {
        {R"({"CID": "123"})", 0, {kStyle | 123}},
        {R"({"CID": 123})", 0, {kStyle | 123}},
        {R"({"CID": "900013"})", 1, {}},
        {R"({"CID": "124"})", -1, {}},
        {R"({"CID": "abc"})", -1, {}},
        {R"({"CID": null})", -1, {}},
        {R"({"other": 1})", -1, {}},
        {"not json", -1, {}},
    };
    for (const Case& c : cases) {
        // The recorder keeps the requests of earlier cases, so each case counts from its own
        // starting size.
        const size_t before = LC()->onlineCountSeen.size();
        board.OnJSCallCPlus(QString(), "MEMBERNUM", c.content);
        ASSERT_EQ(LC()->onlineCountSeen.size() - before, c.scope < 0 ? 0u : 1u) << c.content;
        if (c.scope < 0) {
            continue;
        }
        const SubClassGetOnlineUserCount_C2S& r = LC()->onlineCountSeen.back();
        EXPECT_EQ(r.scope, c.scope) << c.content;
        EXPECT_EQ(r.classKey, course.GetCourseKey()) << c.content;
        EXPECT_EQ(r.subClassKeys, c.keys) << c.content;
        EXPECT_EQ(r.subClassCount, c.keys.size()) << c.content;
        // Answers come back with this tag, and the board takes only those that carry its own, as
        // the next test shows.
        EXPECT_EQ(r.requesterTag, 1u) << c.content;
    }
    // Only the text that does not parse is logged; a foreign or missing CID is passed over
    // silently.
    EXPECT_EQ(board.errors, QStringList{"H5MemberNum|QZWhiteBoard1VMLCH5::H5MemberNum json prase fail"});
}

TEST_F(LargeClass, OnlineCountAnswersReachThePageWithLow32BitIds)
{
    Listed<QZWhiteBoard1VMLCH5> board;
    board.Ready(&user, &course);
    SubClassGetOnlineUserCount_S2C answer;
    answer.requesterTag = 1;
    answer.scope = 0;
    answer.classKey = static_cast<int64_t>(course.GetCourseKey());
    for (int64_t id : {int64_t(kStyle | 1), int64_t(kStyle | 2), int64_t(kStyle | 0xFFFFFFFFu)}) {
        SubClassGetOnlineUserCount_S2C::subclasscountinfo entry;
        entry.subClassKey = id;
        // The count comes from the id's low four bits plus 10: 1 gives 11, 2 gives 12 and
        // 0xFFFFFFFF gives 15 + 10 = 25. Each answer can so be told apart.
        entry.onlineCount = static_cast<int32_t>(id & 0xF) + 10;
        answer.groups.push_back(entry);
    }
    EXPECT_EQ(board.OnSubClassGetOnlineUserCount(answer), 0);
    QStringList seen;
    for (const auto& m : board.sent) {
        if (m.first == "memberNum") {
            const QJsonObject o = Json(m.second);
            seen << o.value("CID").toString() + ":" + o.value("CurrentNum").toString();
        }
    }
    // The low 32 bits are read as a signed number, which turns 0xFFFFFFFF into -1.
    EXPECT_EQ(seen, (QStringList{"1:11", "2:12", "-1:25"}));

    // The whole class: its key's low 32 bits; another requester's answer
    // leaves no trace.
    answer.scope = 1;
    // Bit 32 is set to show that it is cut off. The remaining 0x80000001 reads as -2147483647.
    answer.classKey = static_cast<int64_t>(kStyle | (quint64(1) << 32) | 0x80000001u);
    answer.classOnlineCount = 42;
    answer.groups.clear();
    EXPECT_EQ(board.OnSubClassGetOnlineUserCount(answer), 0);
    EXPECT_EQ(Json(board.Last("memberNum")),
              QJsonObject({{"CID", QString::number(qint32(0x80000001u))}, {"CurrentNum", "42"}}));
    const int count = board.Count("memberNum");
    answer.requesterTag = 2;
    EXPECT_EQ(board.OnSubClassGetOnlineUserCount(answer), -1);
    answer.requesterTag = 1;
    // An unknown scope with the right tag counts as handled and returns 0, unlike the foreign
    // tag's -1, but sends the page nothing either.
    answer.scope = 3;
    EXPECT_EQ(board.OnSubClassGetOnlineUserCount(answer), 0);
    EXPECT_EQ(board.Count("memberNum"), count);
}

TEST_F(LargeClass, TransferDataCarriesTheClassContext)
{
    Listed<QZWhiteBoard1VMLCH5> board;
    // Ready would skip the real load end, and that is when the class context is filled.
    board.InitWBInfo(&user, &course, Room(&course), nullptr);
    board.CreateWB();
    // The counts deliberately disagree with the lists: 9 for four targets, 1 for two types. Both
    // lists are still read in full. The type 65537 does not fit 16 bits and becomes 1, as 65537 =
    // 65536 + 1.
    const QString full = R"({"BroadcastType": 3, "TargetUidVec": ["1001", 1002, "x", null],
        "TargetUidNum": 9, "TransferTypeNum": 1, "TransferTypeVec": [65537, "1"], "StringData": "hello"})";
    // Before the first load end the context is empty.
    board.OnJSCallCPlus(QString(), "transferdata", full);
    ASSERT_EQ(Mgr()->ClassTransferDataSeen.size(), 1u);
    EXPECT_TRUE(Mgr()->ClassTransferDataSeen[0].value.empty());

    board.slotLoadEnd("https://h5.test/p", true, 200);
    // Compared as exact text, so the order matters; a QJsonObject writes its keys sorted. The keys
    // are full 64-bit numbers here, not cut to 32 bits.
    const QString context = QStringLiteral(R"({"cid":%1,"cstage":1,"ctype":26,"scid":%2,"uid":%3})")
                                .arg(course.GetCourseKey())
                                .arg(kStyle | 123)
                                .arg(user.GetUID());
    EXPECT_EQ(board.ClassContext(), context);
    board.OnJSCallCPlus(QString(), "transferData", full);
    ASSERT_EQ(Mgr()->ClassTransferDataSeen.size(), 2u);
    const ClassTransferData_C2S& r = Mgr()->ClassTransferDataSeen[1];
    EXPECT_EQ(r.broadcastType, 3);
    EXPECT_EQ(r.classId, static_cast<int64_t>(course.GetCourseKey()));
    EXPECT_EQ(r.srcSubClassId, static_cast<int64_t>(kStyle | 123));
    // The page names no sub class, so the own one is both source and target.
    EXPECT_EQ(r.targetSubClassIds, std::vector<int64_t>{static_cast<int64_t>(kStyle | 123)});
    EXPECT_EQ(r.targetUserIds, (std::vector<int64_t>{1001, 1002}));
    EXPECT_EQ(r.transferTypes, (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(QString::fromStdWString(r.key), "hello");
    EXPECT_EQ(QString::fromStdWString(r.value), context);

    // Any one key missing sends nothing.
    for (const char* key : {"BroadcastType", "TargetUidVec", "TargetUidNum", "TransferTypeNum",
                            "TransferTypeVec", "StringData"}) {
        QJsonObject partial = Json(full);
        partial.remove(key);
        board.OnJSCallCPlus(QString(), "transferData",
                            QString::fromUtf8(QJsonDocument(partial).toJson(QJsonDocument::Compact)));
    }
    board.OnJSCallCPlus(QString(), "transferData", "{broken");
    EXPECT_EQ(Mgr()->ClassTransferDataSeen.size(), 2u);
    // One entry for seven bad requests: a missing key is dropped without a log, only the broken
    // text is reported.
    EXPECT_EQ(board.errors,
              QStringList{"H5TransferData|QZWhiteBoard1VMLCH5::H5TransferData json prase fail"});
}

TEST_F(LargeClass, TransferDataAndStorageToThePage)
{
    Listed<QZWhiteBoard1VMLCH5> board;
    board.Ready(&user, &course);
    ClassTransferDataNotify notice;
    notice.sourcetype_ = 501;
    // The top byte and the low 32 bits are both set. The page gets only the low part as a signed
    // number, 0x80000002 as -2147483646.
    notice.srcUserId = static_cast<int64_t>((quint64(5) << 56) | 0x80000002u);
    notice.broadcastType = 3;
    notice.key = L"hi";
    // With source type 501 the notice is held back from the page; the same notice with type 1 goes
    // through below.
    board.OnClassTransferDataNotify(&notice);
    EXPECT_EQ(board.Count("transferData"), 0);
    notice.sourcetype_ = 1;
    board.OnClassTransferDataNotify(&notice);
    EXPECT_EQ(Json(board.Last("transferData")),
              QJsonObject({{"BroadcastType", "3"},
                           {"SourceUID", QString::number(qint32(0x80000002u))},
                           {"StringData", "hi"},
                           {"SourceType", 1}}));

    ConsistentStorageNotify_S2C storage;
    storage.classId = static_cast<int64_t>(kStyle | 900013);
    storage.operate = 1;
    KeyValueEx entry;
    entry.key = L"k";
    entry.value = L"{\"a\":1}";
    entry.ownerId = static_cast<int64_t>((quint64(1) << 56) | 10001);
    storage.items = {entry};
    board.OnConsistentStorageNotify(&storage);
    const QJsonObject page = Json(board.Last("gSetData"));
    // Unlike the memberNum answers, stored data carries the full 64-bit keys, as strings, for the
    // class and for the owner.
    EXPECT_EQ(page.value("CID").toString(), QString::number(kStyle | 900013));
    EXPECT_EQ(page.value("operate").toString(), "1");
    const QJsonObject stored = page.value("data").toArray()[0].toObject();
    // The stored value looks like JSON but must reach the page as the string it was, not as a
    // parsed object.
    EXPECT_EQ(stored.value("value"), QJsonValue(QStringLiteral("{\"a\":1}")));
    EXPECT_EQ(stored.value("ownerUID").toString(), QString::number((quint64(1) << 56) | 10001));

    // What a row names keeps its row on the way to the page: a student's
    // entry of a teacher's key or the teacher's video key never reaches it,
    // the page's own keys do, with their writer.
    const auto student = static_cast<int64_t>((quint64(0) << 56) | 2002);
    const int pages = board.Count("gSetData");
    entry.ownerId = student;
    entry.key = L"CloseCamera_2003";
    storage.items = {entry};
    board.OnConsistentStorageNotify(&storage);
    // When the filter leaves no entry, no message goes out at all, not even one with an empty
    // list.
    EXPECT_EQ(board.Count("gSetData"), pages);
    KeyValueEx own = entry;
    own.key = L"answer_2002";
    // In a mixed batch only the refused entry is taken out; the other one still reaches the page.
    storage.items = {entry, own};
    board.OnConsistentStorageNotify(&storage);
    const QJsonArray passed = Json(board.Last("gSetData")).value("data").toArray();
    ASSERT_EQ(passed.size(), 1);
    EXPECT_EQ(passed[0].toObject().value("key").toString(), "answer_2002");
    const int transfers = board.Count("transferData");
    notice.srcUserId = student;
    notice.key = L"TRANSFER_KEY_PLAY_VIDEO";
    board.OnClassTransferDataNotify(&notice);
    EXPECT_EQ(board.Count("transferData"), transfers);
    // The same student may send this key, so the refusal depends on the key and the writer
    // together, not on the writer alone.
    notice.key = L"TRANSFER_KEY_RESPONSE_PLAY_VIDEO";
    board.OnClassTransferDataNotify(&notice);
    EXPECT_EQ(board.Count("transferData"), transfers + 1);
    // Data without a writer is nobody's.
    notice.srcUserId = 0;
    notice.key = L"hi";
    board.OnClassTransferDataNotify(&notice);
    EXPECT_EQ(board.Count("transferData"), transfers + 1);
}

TEST_F(LargeClass, SharesTheVideoBoardsListAndStars)
{
    course.AddGroup(11, "Red", {{2001, "Ann"}});
    Listed<QZWhiteBoard1VMLCH5> board;
    board.Ready(&user, &course);
    board.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(2001, 0)));
    board.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(2002, 0)));
    // Two arrivals bring the list once but a memberChange each.
    EXPECT_EQ(board.Count("appointMemberList"), 1);
    EXPECT_EQ(board.Count("memberChange"), 2);
    // 2002 is in no group and is missing from the list although it entered. The own user is in no
    // group either and is added at the end.
    EXPECT_EQ(Uids(board.Last("appointMemberList")), (QStringList{"1001", "2001", "3003"}));
    board.OnJSCallCPlus(QString(), "starData", R"({"send":1,"targetUID":[2001]})");
    ASSERT_EQ(Mgr()->GeneralNoticeSeen.size(), 1u);
    EXPECT_EQ(Mgr()->GeneralNoticeSeen[0].targetUserIds, std::vector<int64_t>{2001});
    board.OnJSCallCPlus(QString(), "starData", "{");
    // The message names the large-class board, although the handling is shared with the video
    // board.
    EXPECT_EQ(board.errors, QStringList{"H5StarData|QZWhiteBoard1VMLCH5::H5StarData json prase fail"});
}

} // namespace

// ------------------------------------------------- the stand-in's classes

namespace {

// The default seed's video class and H5 lecture as the course record reads
// their enter-class JSON, on the boards the control makes for them.
class SeedClasses : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test talks to a backend
    // that did not start.
    void SetUp() override { ASSERT_TRUE(backend.Start()) << backend.Error().toStdString(); }

    // student1's course record of the class.
    std::unique_ptr<QZCourseQZ> Record(quint64 id, int style)
    {
        // The checks here are EXPECTs because ASSERT cannot be used in a function that returns a
        // value. After a failed request the record is still returned, never null, but without
        // usable class data.
        QJsonObject data;
        EXPECT_TRUE(wbtest::ClassInformation(
            wbtest::ClassInformationRequest(backend.HttpUrl(QStringLiteral("/MyLesson/getSingleClassInfo")),
                                            QString::number(id), QString::number(style), 20001,
                                            backend.Token(QStringLiteral("student1"))),
            20000, data));
        auto record = std::make_unique<QZCourseQZ>();
        EXPECT_TRUE(record->ParseEnterClassJson(data)) << QJsonDocument(data).toJson().toStdString();
        return record;
    }

    testsupport::BackendProcess backend;
    wbtest::User student1;
};

TEST_F(SeedClasses, VideoClassGroupsReachTheMemberList)
{
    // Must be the same uid the record is requested for, since the board finds the own entry by it.
    student1.relId = 20001;
    student1.roleStyle = 0;
    student1.nickName = "student1";
    const auto course = Record(900031, 9);
    // STREQ compares the characters; EQ on two C strings would compare their addresses.
    EXPECT_STREQ(CWBControlObject::ChooseBoardClass(course.get()), "QZWhiteBoard1VMVH5");
    QList<QSharedPointer<IQZGroup>> groups;
    course->GetGroupList(groups);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[1]->GetGroupName(), "Blue");
    Listed<QZWhiteBoard1VMVH5> board;
    // The board gets a plain pointer. The course is declared before the board and so is destroyed
    // after it.
    board.Ready(&student1, course.get());
    board.UpdateAppointMemberList();
    const QJsonArray list =
        QJsonDocument::fromJson(board.Last("appointMemberList").toUtf8()).object().value("list").toArray();
    QStringList seen;
    for (const QJsonValue e : list) {
        // A missing group name reads as an empty string, which is why the teacher shows up as
        // "teacher1/".
        seen << e.toObject().value("name").toString() + "/" + e.toObject().value("gname").toString();
    }
    EXPECT_EQ(seen, (QStringList{"teacher1/", "student1/Red", "student3/Blue"}));
}

TEST_F(SeedClasses, MembersOutsideAGroupGoWithoutAGroupName)
{
    student1.relId = 20001;
    student1.roleStyle = 0;
    student1.nickName = "student1";
    // The one-to-many video class and the one-to-four class: a student the
    // course holds in no group of its own (its virtual group) is listed by
    // name alone, never with the virtual group's internal name.
    for (const auto& [id, style] : {std::pair<int, int>{900014, 16}, std::pair<int, int>{900015, 9}}) {
        const auto course = Record(id, style);
        QStringList named;
        QList<QSharedPointer<IQZGroup>> groups;
        course->GetGroupList(groups);
        // Collects the names the course itself gives its groups; a gname in the list has to be one
        // of these.
        for (const auto& group : groups) {
            named << group->GetGroupName();
        }
        Listed<QZWhiteBoard1VMVH5> board;
        board.Ready(&student1, course.get());
        board.UpdateAppointMemberList();
        const QJsonArray list = QJsonDocument::fromJson(board.Last("appointMemberList").toUtf8())
                                    .object()
                                    .value("list")
                                    .toArray();
        QStringList seen;
        for (const QJsonValue e : list) {
            const QJsonObject entry = e.toObject();
            // An entry without the field is right for a member outside the groups. Only a field
            // that is present is checked.
            if (entry.contains("gname")) {
                EXPECT_TRUE(named.contains(entry.value("gname").toString()))
                    << id << " " << entry.value("gname").toString().toStdString();
            }
            seen << entry.value("name").toString();
        }
        // Without this check an empty list would pass, as the loop above would then test nothing.
        EXPECT_TRUE(seen.contains("student1")) << id << " " << seen.join(',').toStdString();
    }
}

TEST_F(SeedClasses, LectureCountsItsOwnSubClass)
{
    student1.relId = 20001;
    student1.roleStyle = 0;
    const auto course = Record(900032, 26);
    EXPECT_STREQ(CWBControlObject::ChooseBoardClass(course.get()), "QZWhiteBoard1VMLCH5");
    EXPECT_EQ(course->GetSubClassKey(), (quint64(26) << 56) | 33);
    Listed<QZWhiteBoard1VMLCH5> board;
    board.Ready(&student1, course.get());
    auto* lc = svcfacadetest::RecordingClassLC();
    // This fixture does not clear the recorder, so the requests are found by their position after
    // this mark.
    const size_t before = lc->onlineCountSeen.size();
    // 33 is the low part of the record's sub class key and asks with scope 0; 900032 is the class
    // itself and asks with scope 1.
    board.OnJSCallCPlus(QString(), "memberNum", R"({"CID": "33"})");
    board.OnJSCallCPlus(QString(), "memberNum", R"({"CID": "900032"})");
    ASSERT_EQ(lc->onlineCountSeen.size(), before + 2);
    EXPECT_EQ(lc->onlineCountSeen[before].scope, 0);
    EXPECT_EQ(lc->onlineCountSeen[before + 1].scope, 1);
    // The class key is built like the sub class key: style 26 in the top byte, the class id below.
    EXPECT_EQ(lc->onlineCountSeen[before + 1].classKey, (quint64(26) << 56) | 900032);
}

} // namespace
