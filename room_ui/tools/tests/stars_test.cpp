// The star model and view bases: the award notice's text, the decoding of
// members' notices, who hears and sees an award, the uploads and count
// queries against the back-end stand-in's signature and membership checks.
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/LogLines.h"
#include "helpers/RoomRecords.h"
#include "helpers/StandInProfile.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/StarBases.h"
#include "room_ui/ToolSound.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr quint64 kStudent = 20001;
// Has a 1 at bit 56 above the plain number. A double cannot hold it exactly: it steps by 16 in
// this range, so the final 10001 would become 10000. Ids therefore travel as text in the notices.
const quint64 kTeacherUid = (quint64(1) << 56) | 10001;

// Opens the base's methods to the tests and keeps what comes back. The base still does the work;
// only the last step, the counts, ends in a field.
class StarModel final : public ModelStarBase
{
public:
    using ModelStarBase::GetCourseStarCount;
    using ModelStarBase::ModelStarBase;
    using ModelStarBase::SendSvcForAddStarCount;
    using ModelStarBase::UploadPhpAddStar;

    struct Reply
    {
        unsigned long task = 0;
        int code = 0;
        QByteArray body;
    };
    QList<Reply> replies;
    QVector<PersonStarInfo> counts;

    void OnNetworkResponse(unsigned long task, int code, QByteArray body, QVariant data) override
    {
        // Kept before the base handles it, so a test can print the raw body when the decoding goes
        // wrong. Passing it on is needed: the base decodes the star counts from it.
        replies.append({task, code, body});
        ModelStarBase::OnNetworkResponse(task, code, body, data);
    }

protected:
    void SetPersonStarCount(const QVector<PersonStarInfo>& stars) override { counts = stars; }
};

// Replaces the parts of the view that need windows. The base decides who sees and hears an award,
// and the counters record how often each step was reached.
class StarView final : public ViewStarBase
{
public:
    using ViewStarBase::ViewStarBase;
    bool place = true;
    bool inGroup = false;
    QVector<PlayStartInfo> placed;
    int tips = 0;
    int person = 0;
    int group = 0;
    QVector<PersonStarInfo> counts;

    bool GetStarPos(QVector<PlayStartInfo>& receivers) override
    {
        // A copy of what the base decoded. The notice tests read ids and star counts from it; the
        // rectangles stay as they came.
        placed = receivers;
        return place;
    }
    bool GetCurUserIsExistGroup(const QVector<PlayStartInfo>&) override { return inGroup; }
    void ShowStarTip() override { ++tips; }
    void AddPersonStarCount(const QVector<PlayStartInfo>&) override { ++person; }
    void AddGroupStarCount(const QVector<PlayStartInfo>&) override { ++group; }
    void SetPersonStarCount(const QVector<PersonStarInfo>& stars) override { counts = stars; }
};

// A signed-in user with session tokens, for the student web's signed
// addresses.
class TokenUser final : public IQZUserSource
{
public:
    // A member and not a temporary, because GetQZUser hands out its address.
    TestUser user;
    const IQZUser* GetQZUser() const override { return &user; }
    quint64 GetCurrentUserID() const override { return user.GetRelId(); }
};

// A room of the seed's one-to-one class (or another course of the seed)
// with a model and a view paired.
struct StarRoom
{
    // The context holds the addresses of the course and the user, so both are declared before it
    // and are destroyed after it.
    TestCourse course;
    TestUser user;
    std::unique_ptr<TestContext> context;
    std::shared_ptr<StarModel> model;
    std::shared_ptr<StarView> view;

    StarRoom(int role, quint64 uid, quint64 courseId = 900001, int style = 0)
    {
        // The course and the user are filled in before the context is built and its privileges are
        // set, since both the role and the ids of the teacher and student are read through them.
        course.id = courseId;
        course.style = style;
        course.ints[10003] = role;
        course.int64s[30001] = kStudent;
        course.int64s[30002] = kTeacherUid;
        user.uid = uid;
        user.roleStyle = role;
        context = std::make_unique<TestContext>(&course, &user);
        context->InitContextPrivilege();
        model = std::make_shared<StarModel>(context.get());
        view = std::make_shared<StarView>(context.get());
        // Both directions are needed: the model hands decoded awards and counts to the view, and
        // the view knows its model.
        model->SetRoomView(view);
        view->SetRoomModel(model);
    }

    // A notice as the class hands it on: from its sender, the teacher unless
    // told.
    void Notice(const QString& text, quint64 classId = 0, quint64 sender = kTeacherUid)
    {
        GeneralNoticeNotify_S2C record;
        // A class id of 0 means the room's own class, given by the course key. Any other value
        // makes a notice of a foreign class.
        record.cid_ = static_cast<int64_t>(classId != 0 ? classId : course.GetCourseKey());
        record.ownerId = static_cast<int64_t>(sender);
        record.text = text.toStdWString();
        // The record lives on the stack, so it is valid for the duration of this call only.
        model->OnGeneralNoticeNotify(&record);
    }
};

// Const, so that nested members read through the const operators.
const QJsonObject Object(const QString& text)
{
    // Text that is not a JSON object gives an empty object, so a bad reply shows up as a failed
    // comparison.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

bool WaitReplies(StarModel& model, int count)
{
    // Counts all replies of the model since it was made, not the new ones: after one reply has
    // been waited for, the next wait asks for 2. The wait also lets the network events run.
    return testsupport::WaitFor([&]() { return model.replies.size() >= count; }, 15000);
}

// The recorders go into the signalling library's slots before any test of
// this program starts the library (a room delegate's construction does).
class RecordersFirst final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        svcfacadetest::InstallRecordingClassManagers();
        SVCManager::GetInstance();
    }
};
// Registered while the program's static objects are built, before main runs the tests. GoogleTest
// takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const ::testing::Environment* const kRecordersFirst =
    ::testing::AddGlobalTestEnvironment(new RecordersFirst);

class StarsTest : public ::testing::Test
{
};

TEST_F(StarsTest, TheAwardNoticeCarriesEveryKeyWithIdsAsText)
{
    StarRoom room(1, kTeacherUid);
    QString text;
    room.model->MakeAddSvcDataJson(STAR_TYPE_PERSON, {kStudent, 20002}, 2, text);
    // The empty lists "targetUID" and "witnesses" have to be present, not left out. Class and user
    // ids are texts, while starType and starAdd are numbers. The comparison ignores the order of
    // the keys.
    const QJsonObject expected{
        {"cmd", "starData"},
        {"CID", "900001"},
        {"send", "1"},
        {"targetUID", QJsonArray()},
        {"data", QJsonObject{{"type", "notify"},
                             {"CID", "900001"},
                             {"value", QJsonObject{{"starType", 0},
                                                   {"starAdd", 2},
                                                   {"senderID", QString::number(kTeacherUid)},
                                                   {"receivers", QJsonArray{"20001", "20002"}},
                                                   {"witnesses", QJsonArray()}}}}}};
    EXPECT_EQ(Object(text), expected) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char(' '))) << "compact";

    // Sent to the class as a general notice; nothing for no receivers.
    auto* recorder = svcfacadetest::RecordingClass();
    ASSERT_NE(recorder, nullptr);
    // The recorder is shared by the tests of this program, so notices sent earlier have to go
    // before counting.
    recorder->GeneralNoticeSeen.clear();
    room.model->SendSvcForAddStarCount(STAR_TYPE_PERSON, {}, 1);
    EXPECT_TRUE(recorder->GeneralNoticeSeen.empty());
    // A group award differs in starType, 1 instead of the 0 of a person award.
    room.model->SendSvcForAddStarCount(STAR_TYPE_GROUP, {7}, 1);
    ASSERT_EQ(recorder->GeneralNoticeSeen.size(), 1u);
    EXPECT_EQ(recorder->GeneralNoticeSeen[0].classId, 900001);
    EXPECT_EQ(
        Object(QString::fromStdWString(recorder->GeneralNoticeSeen[0].text))["data"]["value"]["starType"], 1);
}

TEST_F(StarsTest, NoticesDecodeAsTheirFieldsSayAndOthersAreDropped)
{
    // The second placeholder takes whole fields and so has to end with a comma when it is not
    // empty. The call of arg with three texts fills all places in one pass, so a percent sign in a
    // value would not be replaced again.
    const QString award = QStringLiteral(
        R"({"cmd":"%1","CID":"900001","data":{"type":"notify","CID":"900001","value":{%2"receivers":%3}}})");
    struct Case
    {
        const char* what;
        QString text;
        bool placed;
        QVector<quint64> uids;
        int starCount;
        QString log;
    };
    // A receiver that cannot be read becomes id 0 and keeps its place: [7,"8","x",{}] gives 7, 8,
    // 0, 0. A missing starType or starAdd is logged but the award goes on, with 0 stars in the
    // second case. A wrong command or a missing value drops the notice.
    const Case cases[] = {
        {"person award",
         award.arg("starData", R"("starType":0,"starAdd":2,"senderID":"5",)", R"(["20001"])"),
         true,
         {20001},
         2,
         QString()},
        {"cmd in other letter case",
         award.arg("STARDATA", R"("starType":0,"starAdd":1,)", R"([20001])"),
         true,
         {20001},
         1,
         QString()},
        {"numbers, texts and garbage",
         award.arg("starData", R"("starType":"0","starAdd":"3",)", R"([7,"8","x",{}])"),
         true,
         {7, 8, 0, 0},
         3,
         QString()},
        {"no starType",
         award.arg("starData", R"("starAdd":1,)", R"(["1"])"),
         true,
         {1},
         1,
         "starType is empty, notice = "},
        {"no starAdd",
         award.arg("starData", R"("starType":0,)", R"(["1"])"),
         true,
         {1},
         0,
         "starAdd is empty, notice = "},
        {"another command", award.arg("chat", R"("starAdd":1,)", R"(["1"])"), false, {}, 0, QString()},
        {"no command", QStringLiteral(R"({"data":{}})"), false, {}, 0, "cmd is empty  notice = "},
        {"no JSON", QStringLiteral("star!"), false, {}, 0, "json error  notice = star!"},
        {"data no object", QStringLiteral(R"({"cmd":"starData","data":[1]})"), false, {}, 0, QString()},
        {"no value", QStringLiteral(R"({"cmd":"starData","data":{"CID":"1"}})"), false, {}, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StarRoom room(0, kStudent);
        LogLines log;
        room.Notice(c.text);
        EXPECT_EQ(room.view->placed.size(), c.uids.size());
        if (c.placed) {
            // Repeats the check above as an ASSERT, because the loop indexes both lists.
            ASSERT_EQ(room.view->placed.size(), c.uids.size());
            for (int i = 0; i < c.uids.size(); ++i) {
                EXPECT_EQ(room.view->placed[i].uid, c.uids[i]);
                EXPECT_EQ(room.view->placed[i].starCount, c.starCount);
            }
            // The tip shows that the notice went all the way through to the view, not just through
            // the decoding.
            EXPECT_EQ(room.view->tips, 1);
        } else {
            EXPECT_EQ(room.view->tips, 0);
        }
        // Only the cases with a text are checked; an empty one makes no claim about the log.
        if (!c.log.isEmpty()) {
            EXPECT_EQ(log.Count(c.log), 1) << log.Since().join('\n').toStdString();
        }
    }

    // Another class's notice is dropped before decoding.
    StarRoom room(0, kStudent);
    // Class 5 is not the room's 900001, although the notice's own text names 900001: the record's
    // id decides.
    room.Notice(award.arg("starData", R"("starAdd":1,)", R"(["20001"])"), 5);
    EXPECT_TRUE(room.view->placed.isEmpty());
    // Any member may send a general notice: stars come from the teacher
    // or, passed on from the courseware, the course's own student.
    room.Notice(award.arg("starData", R"("starAdd":1,)", R"(["20001"])"), 0, 20002);
    // Member 20002 is neither the course's teacher nor its student, so the same text that was fine
    // from the teacher is ignored.
    EXPECT_TRUE(room.view->placed.isEmpty());
    room.Notice(award.arg("starData", R"("starAdd":1,)", R"(["20001"])"), 0, kStudent);
    // Changing only the sender makes the notice pass, which shows that the sender was the reason
    // for the refusal before.
    EXPECT_EQ(room.view->placed.size(), 1);
}

TEST_F(StarsTest, WhoHearsAndSeesAnAwardAndWhatIsCounted)
{
    struct Case
    {
        const char* what;
        int role;
        quint64 uid;
        int starType;
        QVector<quint64> receivers;
        bool inGroup;
        int played;
        int person;
        int group;
    };
    // The teacher hears any award, a student a person award that names them or a group award when
    // they are in the group. Hearing and counting are separate: the bystander hears nothing, yet
    // the person count is still updated. Kind 5 updates neither count but still shows the tip.
    const Case cases[] = {
        {"teacher, any award", 1, kTeacherUid, STAR_TYPE_PERSON, {20002}, false, 1, 1, 0},
        {"receiver", 0, kStudent, STAR_TYPE_PERSON, {20002, kStudent}, false, 1, 1, 0},
        {"bystander", 0, 20002, STAR_TYPE_PERSON, {kStudent}, false, 0, 1, 0},
        {"group without the member", 0, kStudent, STAR_TYPE_GROUP, {31}, false, 0, 0, 1},
        {"group with the member", 0, kStudent, STAR_TYPE_GROUP, {31}, true, 1, 0, 1},
        {"another kind", 0, kStudent, 5, {kStudent}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StarRoom room(c.role, c.uid);
        // Set before the award is played, as the view is asked for it during the call.
        room.view->inGroup = c.inGroup;
        // The sound object is shared, so a new spy per case counts just this case's sounds.
        QSignalSpy sounds(ToolSound::Instance(), &ToolSound::played);
        QVector<PlayStartInfo> receivers;
        for (quint64 uid : c.receivers) {
            receivers.append(PlayStartInfo{uid, QString(), 1, QRect()});
        }
        room.view->PlayRoomStar(receivers, c.starType);
        EXPECT_EQ(room.view->AwardsPlayed(), c.played);
        // An ASSERT, so that the path is not compared when the number of sounds is already wrong.
        ASSERT_EQ(sounds.count(), c.played) << "the sound beside the program";
        if (c.played > 0) {
            EXPECT_EQ(sounds.value(0).value(0).toString(), ViewStarBase::StarSoundPath());
        }
        EXPECT_EQ(room.view->tips, 1);
        EXPECT_EQ(room.view->person, c.person);
        EXPECT_EQ(room.view->group, c.group);
    }

    // Nothing after the room's windows went, nor for no receivers.
    StarRoom room(1, kTeacherUid);
    // Without receivers the call ends before the tip is shown.
    room.view->PlayRoomStar({}, STAR_TYPE_PERSON);
    EXPECT_EQ(room.view->tips, 0);
    room.view->DestroyAllWnd();
    LogLines log;
    room.view->PlayRoomStar({PlayStartInfo{kStudent, QString(), 1, QRect()}}, STAR_TYPE_PERSON);
    EXPECT_EQ(room.view->tips, 0);
    EXPECT_EQ(room.view->AwardsPlayed(), 0);
    // After DestroyAllWnd the call leaves one line in the log and does nothing else: no tip and no
    // sound.
    EXPECT_EQ(log.Count("[Info] play room star return"), 1);
}

TEST_F(StarsTest, CountRepliesStopAtTheFirstRowThatIsNoObject)
{
    struct Case
    {
        const char* what;
        QByteArray reply;
        QVector<quint64> uids;
    };
    // Rows are found under res.data or directly under data, and ids may be numbers or texts. In
    // the first case the 5 ends the reading, so 7 is kept and the good row 8 behind it is lost.
    // Replies of another shape leave the list empty.
    const Case cases[] = {
        {"res.data, then a number", R"({"res":{"data":{"person":[{"sid":7,"stars":3},5,{"sid":8}]}}})", {7}},
        {"data, texts",
         R"({"code":0,"data":{"person":[{"sid":"7","stars":"3"},{"sid":"8","stars":1}]}})",
         {7, 8}},
        {"data no object", R"({"data":[1],"message":"m"})", {}},
        {"empty res", R"({"res":{}})", {}},
        {"neither", R"({"person":[{"sid":1}]})", {}},
        {"no JSON", "<html>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVector<PersonStarInfo> out;
        // Static, so it needs no room. The list is new for each case, which keeps rows from an
        // earlier reply out.
        ModelStarBase::ParseGetStarCount(c.reply, out);
        ASSERT_EQ(out.size(), c.uids.size());
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].uid, c.uids[i]);
        }
    }
    QVector<PersonStarInfo> out;
    ModelStarBase::ParseGetStarCount(R"({"res":{"data":{"person":[{"sid":7,"stars":3}]}}})", out);
    ASSERT_EQ(out.size(), 1);
    // The loop above compares ids only; this checks that the star count is read as well.
    EXPECT_EQ(out[0].stars, 3u);
}

class StarsBackendTest : public StarsTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, so no request goes out without a back end.
        // TearDown runs all the same.
        ASSERT_TRUE(StartStandIn(backend));
        DataProvider::GetInstance()->SetStudyCenter(false);
    }
    void TearDown() override
    {
        // The provider is shared by the whole program. Both the study centre switch and the user
        // source are put back, or the next test would send its requests as this one's student.
        DataProvider::GetInstance()->SetStudyCenter(false);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
    }

    // The class's totals as the stand-in keeps them.
    QJsonObject Totals(quint64 classId)
    {
        QByteArray body;
        EXPECT_EQ(backend.Get(QStringLiteral("/_backend/stars?classId=%1").arg(classId), &body), 200);
        // A class without totals gives an empty object, and a missing id then reads as 0.
        return Object(QString::fromUtf8(body)).value("stars").toObject();
    }

    testsupport::BackendProcess backend;
};

TEST_F(StarsBackendTest, UploadsPassTheStandInsChecksAndTheCountQueryReadsThem)
{
    // The teacher's echoed award: person keys, sender "teacher".
    StarRoom teacher(1, kTeacherUid);
    // The teacher's client uploads when its own notice comes back from the class, so the echo is
    // built here from the text the model itself makes.
    GeneralNotice_S2C echo;
    echo.cid_ = 900001;
    QString text;
    teacher.model->MakeAddSvcDataJson(STAR_TYPE_PERSON, {kStudent}, 2, text);
    echo.text = text.toStdWString();
    teacher.model->OnGeneralNotice(&echo);
    // Has to come before replies[0] is read; the upload is answered asynchronously.
    ASSERT_TRUE(WaitReplies(*teacher.model, 1));
    EXPECT_EQ(teacher.model->replies[0].task, ModelStarBase::kAddStarTask);
    EXPECT_EQ(teacher.model->replies[0].code, 0);
    // The default of -1 keeps a body without "code" from passing as the 0 of a success.
    EXPECT_EQ(Object(QString::fromUtf8(teacher.model->replies[0].body)).value("code").toInt(-1), 0)
        << teacher.model->replies[0].body.toStdString();

    // The count query reaches the model and the view.
    teacher.model->GetCourseStarCount();
    ASSERT_TRUE(WaitReplies(*teacher.model, 2));
    EXPECT_EQ(teacher.model->replies[1].task, ModelStarBase::kStarCountTask);
    ASSERT_EQ(teacher.model->counts.size(), 1) << teacher.model->replies[1].body.toStdString();
    EXPECT_EQ(teacher.model->counts[0].uid, kStudent);
    // The two stars of the upload above, read back by the query. The same counts must also have
    // reached the view.
    EXPECT_EQ(teacher.model->counts[0].stars, 2u);
    ASSERT_EQ(teacher.view->counts.size(), 1);

    // A group award of the lecture with a group; its student's client
    // uploads as "material".
    StarRoom lecture(1, kTeacherUid, 900013, 26);
    // Group ids carry the lecture's style, 26, at bit 56 above the plain 31. The totals of the
    // lecture are asked for under a class id built in the same way.
    const quint64 group = (quint64(26) << 56) | 31;
    lecture.model->UploadPhpAddStar(false, STAR_TYPE_GROUP, {PlayStartInfo{group, QString(), 1, QRect()}}, 1);
    ASSERT_TRUE(WaitReplies(*lecture.model, 1));
    EXPECT_EQ(Object(QString::fromUtf8(lecture.model->replies[0].body)).value("code").toInt(-1), 0)
        << lecture.model->replies[0].body.toStdString();
    EXPECT_EQ(Totals((quint64(26) << 56) | 900013).value(QString::number(group)).toInt(), 1);

    // A student's client in the study centre: the student web's signed
    // address with its session token.
    TokenUser signedIn;
    // The user, the token and the study centre switch are set before the student's requests,
    // because the signed address is made from them at the time of sending.
    signedIn.user.uid = kStudent;
    signedIn.user.ssoToken = backend.Token(QStringLiteral("student1"));
    DataProvider::GetInstance()->SetUserSource(&signedIn);
    DataProvider::GetInstance()->SetStudyCenter(true);
    StarRoom student(0, kStudent);
    student.model->UploadPhpAddStar(false, STAR_TYPE_PERSON, {PlayStartInfo{kStudent, QString(), 3, QRect()}},
                                    3);
    // Sent without waiting for the upload, so the two replies may come in either order. The loop
    // below therefore checks them alike and not by index.
    student.model->GetCourseStarCount();
    ASSERT_TRUE(WaitReplies(*student.model, 2));
    for (const StarModel::Reply& reply : student.model->replies) {
        // The student web reports success as 10000, where the address used by the teacher reports
        // 0.
        EXPECT_EQ(Object(QString::fromUtf8(reply.body)).value("code").toInt(), 10000)
            << reply.body.toStdString();
    }
    // 2 from the teacher and 3 from the student: both ways of uploading add to the same total.
    EXPECT_EQ(Totals(900001).value(QStringLiteral("20001")).toInt(), 5);

    // Whoever is not in the class is refused: the total stays.
    StarRoom stranger(0, 20003);
    // Back to the ordinary address, so the refusal below comes from the membership check and not
    // from the student web.
    DataProvider::GetInstance()->SetStudyCenter(false);
    stranger.model->UploadPhpAddStar(false, STAR_TYPE_PERSON,
                                     {PlayStartInfo{kStudent, QString(), 1, QRect()}}, 1);
    // A refused upload is answered as well, so the wait ends. Reading the total before the answer
    // could pass too early.
    ASSERT_TRUE(WaitReplies(*stranger.model, 1));
    EXPECT_TRUE(stranger.model->counts.isEmpty());
    // An accepted star would have made it 6.
    EXPECT_EQ(Totals(900001).value(QStringLiteral("20001")).toInt(), 5);
}

} // namespace
