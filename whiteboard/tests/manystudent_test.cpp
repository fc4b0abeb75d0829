// The boards the control makes besides the one-to-one one: the many-student
// video board (star data, the appointment list of the class's groups,
// student arrivals), the recorded-course and AI boards that show no page
// and hold what would go to it. The page is a list; the class manager is
// the recording one.
#include "QZWhiteBoard1V1AIH5.h"
#include "QZWhiteBoard1VMVH5.h"
#include "WBTestRecords.h"
#include "bus/BroadcastSignalManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "qzcef/QZCefQt.h"
#include "records/QZCourseHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using svcfacadetest::RecordingClassMgr;

RecordingClassMgr* Mgr()
{
    return dynamic_cast<RecordingClassMgr*>(SVCManager::GetInstance()->GetClassMgr());
}

// The room is never called in these tests; a board needs one to take the
// rest of its room objects.
IServiceQZRoom* Room(IQZCourse* course)
{
    return reinterpret_cast<IServiceQZRoom*>(course);
}

class Member : public IQZRemoteUser
{
public:
    Member(quint64 uid, int role) : m_uid(uid), m_role(role) {}
    void SetUserInfo(const QZRemoteUser*) override {}
    USERID GetUID() override { return m_uid; }
    int GetRole() override { return m_role; }
    EUserRole GetCourseRole() override { return static_cast<EUserRole>(m_role); }
    int GetSex() override { return 0; }
    QString GetNickName() override { return "m"; }
    QString GetRealName() override { return QString(); }
    QString GetSmallImage() override { return QString(); }
    int GetDeviceType() override { return 0; }
    quint64 GetClientVersion() override { return 0; }
    quint32 GetRight() override { return 0; }
    EHandState GetHandState() override { return static_cast<EHandState>(0); }
    QString GetUserJson(int) override { return QString(); }
    quint64 GetRelID() override { return m_uid; }
    bool HasFeature(const QString&) override { return true; }
    bool HasFeatureEx(const QString&) override { return false; }
    void ChangeRight(quint32, quint32) override {}
    void SetHandState(EHandState) override {}
    void SetLocalImage(const QString&) override {}
    bool HasRaisedHand() override { return false; }
    int GetHandUpCount() override { return 0; }

private:
    quint64 m_uid;
    int m_role;
};

template <typename Board> class Listed : public Board
{
public:
    void Ready(IQZUser* user, IQZCourse* course)
    {
        this->InitWBInfo(user, course, Room(course), nullptr);
        this->browser_ = new QZCefQt(this);
        this->PageReadyReplay();
    }
    QString Last(const QString& type) const
    {
        for (int i = sent.size() - 1; i >= 0; --i) {
            if (sent[i].first == type) {
                return sent[i].second;
            }
        }
        return QString();
    }
    int Count(const QString& type) const
    {
        int n = 0;
        for (const auto& m : sent) {
            n += m.first == type ? 1 : 0;
        }
        return n;
    }
    QList<QPair<QString, QString>> sent;
    QStringList errors;

protected:
    void DeliverToPage(const QString& type, const QString& text) override { sent.append({type, text}); }
    void CreatePage(const QString&, const QString&) override {}
    void PageLogError(const QString& id, const QString&, const QString& message) override
    {
        errors << id + "|" + message;
    }
};

class GroupCourse : public wbtest::Course
{
public:
    QList<QSharedPointer<IQZGroup>> groups;
    QMap<unsigned, quint64> int64s;
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key); }
    void GetGroupList(QList<QSharedPointer<IQZGroup>>& out) const override { out = groups; }

    void AddGroup(quint64 id, const QString& name, const QList<QPair<quint64, QString>>& members)
    {
        QSharedPointer<QZGroup> group(new QZGroup);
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
        user.nickName = "Me";
        course.id = 8100;
        course.style = 2;
        course.h5 = true;
        course.texts = {{23, "https://h5.test/h5course/8100/index.html"},
                        {24, "https://h5.test/h5course/8100/c.js"},
                        {25, "5"},
                        {10011, "Tea"}};
        course.int64s = {{30002, 1001}};
        Mgr()->GeneralNoticeSeen.clear();
    }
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
    QSignalSpy bus(BroadcastSignalManager::GetInstance(),
                   &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnStarData);

    board.OnJSCallCPlus(QString(), "STARDATA", R"({"send":1,"targetUID":["1001",1002,null,"x"],"n":3})");
    ASSERT_EQ(Mgr()->GeneralNoticeSeen.size(), 1u);
    const GeneralNotice_C2S& notice = Mgr()->GeneralNoticeSeen[0];
    EXPECT_EQ(notice.classId, static_cast<int64_t>(course.GetCourseKey()));
    EXPECT_EQ(notice.targetUserIds, (std::vector<int64_t>{1001, 1002, 0}));
    const QJsonObject text = QJsonDocument::fromJson(QString::fromStdWString(notice.text).toUtf8()).object();
    EXPECT_EQ(text.value("cmd").toString(), "starData");
    EXPECT_EQ(text.value("data").toObject().value("n").toInt(), 3);
    EXPECT_TRUE(bus.isEmpty());

    for (const char* content : {R"({"send":0,"n":1})", R"({"send":"no"})", "{}"}) {
        board.OnJSCallCPlus(QString(), "stardata", content);
    }
    ASSERT_EQ(bus.size(), 3);
    EXPECT_EQ(bus.at(0).at(0).toString(), R"({"send":0,"n":1})");
    EXPECT_EQ(Mgr()->GeneralNoticeSeen.size(), 1u);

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
    board.InitWBInfo(&user, &course, Room(&course), nullptr);
    board.CreateWB();
    // Arrivals before the page has loaded wait for it.
    board.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(2001, 0)));
    board.OnUserEnterRoom(QSharedPointer<IQZRemoteUser>(new Member(2002, 0)));
    EXPECT_TRUE(board.sent.isEmpty());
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
    none.Ready(&user, nullptr);
    none.UpdateAppointMemberList();
    none.UpdateAppointMemberList();
    EXPECT_EQ(none.Count("appointMemberList"), 1);
    EXPECT_EQ(none.Last("appointMemberList"), "{list:[]}");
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
        QZWhiteBoard1VMVH5::LimitMemberCount(a, 9, c.max);
        EXPECT_EQ(uids(a), c.out) << c.in.join(',').toStdString() << " max " << c.max;
    }
}

TEST_F(ManyStudent, BoardsWithoutAPageHoldWhatWouldGoToIt)
{
    Listed<QZWhiteBoard1V1AIH5> ai;
    ai.InitWBInfo(&user, &course, Room(&course), nullptr);
    EXPECT_TRUE(ai.CreateWB());
    EXPECT_TRUE(ai.EnsureWebBrowser());
    EXPECT_EQ(ai.Browser(), nullptr);
    EXPECT_EQ(ai.Uploader(), nullptr);
    const size_t before = wbtest::LogCount();
    ai.OnSpeechGradingResult(0, R"({"cbtype":"speechresult","code":0,"wavfile":"a.wav"})");
    EXPECT_EQ(ai.HeldCount(), 1);
    EXPECT_EQ(wbtest::EventsSince(before, 73), std::vector<int>{2});

    Listed<QZWhiteBoard1VMVH5RBC> recorded;
    recorded.InitWBInfo(&user, &course, Room(&course), nullptr);
    EXPECT_TRUE(recorded.CreateWB());
    EXPECT_TRUE(recorded.EnsureWebBrowser());
    EXPECT_EQ(recorded.Browser(), nullptr);
    recorded.OnSpeechGradingResult(0, R"({"cbtype":"statechanged","code":0})");
    EXPECT_EQ(recorded.HeldCount(), 1);
}

} // namespace
