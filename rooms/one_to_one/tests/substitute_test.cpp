// Teacher substitution in the one-to-one room: the window's pages, names,
// cost texts, head picture files and countdowns, and the model's pushes
// (whom each acts for), its remembered success notice and its restart.
#include "Room1V1Fixture.h"
#include "TeacherSubstitute1V1.h"
#include "config/IniManager.h"
#include "helpers/LogLines.h"
#include "testsupport/TestEnv.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

// A box that answers as soon as it is up.
QDialog* AnsweringBox(int answer)
{
    auto* box = new QDialog();
    // The zero timer fires once an event loop runs, so the box finishes after the caller has
    // received it and begun to wait, not inside this function. With the box as context the timer
    // is dropped if the box is deleted first. The answer is captured by value because the
    // parameter is gone by then.
    QTimer::singleShot(0, box, [box, answer] { box->done(answer); });
    return box;
}

// Replaces the step that would put a real box before a person: each message is kept for the test
// to read, and the box closes itself with a preset answer, so no test waits for a click.
class CountingModel : public ModelCourseSubstitute1V1
{
public:
    using ModelCourseSubstitute1V1::ModelCourseSubstitute1V1;
    QStringList boxes;
    // Result code the boxes finish with; 1 equals QDialog::Accepted. A test that needs a refusal
    // must set it before the push.
    int answer = 1;

protected:
    QDialog* ShowTimedBox(const QString& message, const QString&) override
    {
        boxes << message;
        // The box has no parent and is not kept here, so its lifetime is left to the code that
        // asked for it.
        return AnsweringBox(answer);
    }
};

// A room with the substitution model and view joined to each other on one context. Tests feed
// pushes or replies into the model and read the outcome from the view's window, which stays null
// until something is shown.
struct SubstituteRoom : Room
{
    std::shared_ptr<CountingModel> model;
    std::shared_ptr<ViewCourseSubstitute1V1> view;
    SubstituteRoom(int role, quint64 uid) : Room(role, uid)
    {
        MakeDialog();
        model = std::make_shared<CountingModel>(context.get());
        view = std::make_shared<ViewCourseSubstitute1V1>(context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
    }
};

// Builds a push by hand. The model's handler also takes the type as its own argument, so callers
// here pass the same number twice.
QSharedPointer<PushNotifyInfo> Push(int type, quint64 uid, quint64 cid, quint64 tid, QString other = {})
{
    QSharedPointer<PushNotifyInfo> push(new PushNotifyInfo());
    push->type = type;
    push->uid = uid;
    push->cid = cid;
    push->tid = tid;
    push->beg_tm = 1700000000;
    push->other = std::move(other);
    return push;
}

// A successful "teacher replaced" reply. The old teacher's id is a JSON number and the new one's a
// string, so the reader has to accept the string form; a string also keeps a 64-bit id exact,
// which a JSON double cannot do beyond 2^53.
QByteArray Status1(quint64 newTeacher)
{
    const QJsonObject res{
        {"status", 1},
        {"substituteData",
         QJsonObject{
             {"originalTeaInfo", QJsonObject{{"teaNickName", "Old"}, {"teaId", 10001}}},
             {"nowTeaInfo", QJsonObject{{"teaNickName", "New"}, {"teaId", QString::number(newTeacher)}}}}}};
    return QJsonDocument(QJsonObject{{"code", 1}, {"res", res}}).toJson();
}

} // namespace

TEST(SubstituteWindow, NamesCostTextsAndHeadFiles)
{
    struct Name
    {
        int length;
        int origin;
        int now;
    };
    // Expected lengths after cutting. The original name is cut to 20 as soon as it is longer; the
    // new name may run to 22 and drops to 20 from 23 on. So 22 letters give 20 and 22, while 23
    // give 20 and 20.
    for (const Name& n : {Name{20, 20, 20}, Name{21, 20, 21}, Name{22, 20, 22}, Name{23, 20, 20}}) {
        TeacherSubstituteWnd window(nullptr);
        TeacherSubstituteWnd::TeaInfo info;
        info.originName = QString(n.length, QLatin1Char('a'));
        info.nowName = QString(n.length, QLatin1Char('b'));
        window.SetTeaInfo(info);
        EXPECT_EQ(window.OriginName().size(), n.origin) << n.length;
        EXPECT_EQ(window.NowName().size(), n.now) << n.length;
    }

    // "Point1V2" in mixed case finds the 1V2 text here, unlike in the return table below; an
    // unlisted type such as "coins" gets the default text.
    const QList<QPair<QString, QString>> costs = {
        {"point", "#POINT_COST_TIP"},  {"NA_PRI", "#PRI_COST_TIP"},    {"Month", "#MONTH_COST_TIP"},
        {"Point1V2", "#1V2_COST_TIP"}, {"coins", "#DEFAULT_COST_TIP"}, {"", "#DEFAULT_COST_TIP"}};
    for (const auto& c : costs) {
        EXPECT_EQ(TeacherSubstituteWnd::CostText(c.first), c.second) << c.first.toStdString();
    }
    // The return line takes "point1v2" only as written.
    const QList<QPair<QString, QString>> returns = {{"Month", "#MONTH_RETURN_TIP"},
                                                    {"point1v2", "#1V2_RETURN_TIP"},
                                                    {"Point1V2", "#DEFAULT_RETURN_TIP"},
                                                    {"POINT", "#POINT_RETURN_TIP"}};
    for (const auto& c : returns) {
        EXPECT_EQ(TeacherSubstituteWnd::ReturnText(c.first), c.second) << c.first.toStdString();
    }

    // The file name is the id, an underscore and the suffix of the URL's path, its case kept and
    // the query ignored. A missing, overlong or not purely alphanumeric suffix becomes "jpg", so
    // "p%2F.." cannot bring a path separator into the name.
    const QList<QPair<QString, QString>> heads = {
        {"https://cdn.test/a/head.png", "/f/77_.png"},    {"https://cdn.test/a/head.JPEG?x=1", "/f/77_.JPEG"},
        {"https://cdn.test/a/head", "/f/77_.jpg"},        {"https://cdn.test/a/head.toolong", "/f/77_.jpg"},
        {"https://cdn.test/a/head.p%2F..", "/f/77_.jpg"}, {"https://cdn.test/a/h.p-g", "/f/77_.jpg"}};
    for (const auto& h : heads) {
        EXPECT_EQ(TeacherSubstituteWnd::HeadPath("/f", 77, h.first), h.second) << h.first.toStdString();
    }
}

TEST(SubstituteWindow, PagesByTypeAndTheirCountdowns)
{
    // The choice, then the wait after Agree ends on the error page.
    TeacherSubstituteWnd window(nullptr);
    // One second lets the loading page time out within the test.
    window.SetWaitSeconds(1);
    TeacherSubstituteWnd::TeaInfo info;
    // Markup in the name shows whether the window treats names as text; the label filter further
    // down depends on it.
    info.originName = QStringLiteral("<b>Old</b>");
    info.nowName = QStringLiteral("New");
    window.SetTeaInfo(info);
    window.SetCostInfo(QStringLiteral("point"), 1);
    window.SetSubstituteType(2, true, false);
    window.SetAutoSwitch(true);
    window.ShowSubstitute();
    EXPECT_EQ(window.CurrentPage(), TeacherSubstituteWnd::PageChoice);
    auto* box = window.PageFrame(TeacherSubstituteWnd::PageChoice)->findChild<QCheckBox*>();
    // isHidden() reports the box's own hidden state, without depending on whether its parents are
    // on screen.
    EXPECT_FALSE(box->isHidden());
    window.slotChooseAgree();
    EXPECT_EQ(window.CurrentPage(), TeacherSubstituteWnd::PageLoading);
    // The macro keeps running the event loop while it polls, which the wait countdown needs in
    // order to fire.
    QTRY_COMPARE_WITH_TIMEOUT(window.CurrentPage(), int(TeacherSubstituteWnd::PageError),
                              testsupport::Patience(5000));

    // The result after an agreement restarts the room after 3 s.
    window.SetSubstituteType(1, false, false);
    // A long wait keeps the loading timeout from reaching the error page while the 3 s restart
    // countdown is being watched.
    window.SetWaitSeconds(60);
    window.slotChooseAgree();
    // The agreement one line earlier matters: type 1 is expected on the agreed page because the
    // user has already chosen.
    window.ShowSubstitute();
    EXPECT_EQ(window.CurrentPage(), TeacherSubstituteWnd::PageAgreed);
    QSignalSpy restart(&window, &TeacherSubstituteWnd::signalTeaSubstituteRestart);
    EXPECT_TRUE(restart.wait(testsupport::Patience(6000)));
    EXPECT_EQ(restart.count(), 1);
    EXPECT_FALSE(window.isVisible());

    // No teacher found: the booked teacher's name (as text) on the first
    // notice, the refund otherwise.
    TeacherSubstituteWnd failure(nullptr);
    failure.SetTeaInfo(info);
    failure.SetCostInfo(QStringLiteral("Month"), 1);
    failure.SetSubstituteType(3, true, false);
    failure.ShowSubstitute();
    EXPECT_EQ(failure.CurrentPage(), TeacherSubstituteWnd::PageFailure);
    QStringList texts;
    for (auto* label : failure.PageFrame(TeacherSubstituteWnd::PageFailure)->findChildren<QLabel*>()) {
        // Labels left on Qt's automatic format are skipped, so the checks below fail if a tip's
        // label could read "<b>" as markup.
        if (label->textFormat() == Qt::PlainText) {
            texts << label->text();
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("#ORI_NAME_TIP"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("#MONTH_COST_TIP")));
    // The same window is reused: the page is chosen anew at each show, and the second argument
    // alone turns failure into refund.
    failure.SetSubstituteType(3, false, false);
    failure.ShowSubstitute();
    EXPECT_EQ(failure.CurrentPage(), TeacherSubstituteWnd::PageRefund);
    // A type without a page leaves no current page, reported as -1, instead of keeping the refund
    // page.
    failure.SetSubstituteType(7, false, false);
    failure.ShowSubstitute();
    EXPECT_EQ(failure.CurrentPage(), -1);
}

TEST(Substitute, PushesActOnlyForWhomTheyAre)
{
    SubstituteRoom student(0, kStudent);
    const quint64 key = student.course.GetCourseKey();
    // The choice is the student's own.
    student.model->OnCoursePushMessage(11, QString(), Push(11, kTeacher, key, kTeacher));
    EXPECT_EQ(student.view->Window(), nullptr);
    // An ignored push must leave this flag as it was; the accepted one below turns it false.
    EXPECT_TRUE(student.model->FromQuery());
    student.model->OnCoursePushMessage(11, QString(), Push(11, kStudent, key, kTeacher));
    ASSERT_NE(student.view->Window(), nullptr);
    EXPECT_EQ(student.view->Window()->CurrentPage(), TeacherSubstituteWnd::PageChoice);
    EXPECT_FALSE(student.model->FromQuery());
    // Push 8 for another user, push 0 on a student's client: nothing.
    student.model->OnCoursePushMessage(8, QString(), Push(8, 20002, key, kTeacher));
    // The teacher id is set to this very user, so the student role is what makes the model ignore
    // the push.
    student.model->OnCoursePushMessage(0, QString(), Push(0, kStudent, key, kStudent));
    EXPECT_TRUE(student.model->boxes.isEmpty());
    student.model->OnCoursePushMessage(8, QString(), Push(8, kStudent, key, kTeacher));
    EXPECT_EQ(student.model->boxes.size(), 1);

    // A cancellation: for its own teacher, once per class; "other" decides
    // the text.
    SubstituteRoom teacher(1, kTeacher);
    QSignalSpy closes(teacher.model.get(), &ModelCourseSubstitute1V1::signalCloseRoom);
    // The user id is 0 in these pushes: a cancellation is matched by class and teacher. This one
    // has the wrong class, the next the wrong teacher.
    teacher.model->OnCoursePushMessage(0, QString(), Push(0, 0, key + 1, kTeacher));
    teacher.model->OnCoursePushMessage(0, QString(), Push(0, 0, key, 10002));
    EXPECT_TRUE(teacher.model->boxes.isEmpty());
    // The "other" field carries JSON wrapped in Base64.
    const QString change = QString::fromLatin1(QByteArray("{\"changeTeacher\":1}").toBase64());
    teacher.model->OnCoursePushMessage(0, QString(), Push(0, 0, key, kTeacher, change));
    teacher.model->OnCoursePushMessage(0, QString(), Push(0, 0, key, kTeacher, change));
    ASSERT_EQ(teacher.model->boxes.size(), 1);
    EXPECT_TRUE(teacher.model->boxes.first().startsWith("#TIP_1VM_CHANGETEA_OLD"));
    // Read without running an event loop here, so the close signal must have been sent before the
    // handler returned, and the repeated push must not send another.
    EXPECT_EQ(closes.count(), 1);

    struct Other
    {
        QString text;
        bool change;
    };
    // A change needs a JSON object whose changeTeacher is the number 1; the string "1", an array
    // or undecodable text counts as no change.
    for (const Other& o :
         {Other{change, true}, Other{"not base64!", false},
          Other{QString::fromLatin1(QByteArray("{\"changeTeacher\":\"1\"}").toBase64()), false},
          Other{QString::fromLatin1(QByteArray("[1]").toBase64()), false}, Other{"", false}}) {
        EXPECT_EQ(ModelCourseSubstitute1V1::IsChangeTeacher(o.text), o.change) << o.text.toStdString();
    }
}

TEST(Substitute, ASuccessNoticeShowsOncePerClassAndNewTeacher)
{
    // The notice is remembered in the settings file, so values left by an earlier run could
    // suppress the first step.
    IniManager::SetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedCid"), QString());
    IniManager::SetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedTeaId"), QString());
    // Larger than 32 bits can hold, so an id narrowed on its way to the settings would fail the
    // stored comparison below.
    const quint64 big = 9000000000123ull;
    struct Step
    {
        quint64 newTeacher;
        bool shown;
    };
    const Step steps[] = {{big, true}, {big, false}, {big + 1, true}, {big + 1, false}};
    for (const Step& s : steps) {
        // A fresh room for each step: the memory of a shown notice can then come from the settings
        // alone, not from the model object.
        SubstituteRoom student(0, kStudent);
        student.model->OnGetSubstituteResponse(Status1(s.newTeacher));
        EXPECT_EQ(student.view->Window() != nullptr, s.shown) << s.newTeacher;
    }
    QString stored;
    IniManager::GetSubConfigIniValue(QStringLiteral("Substitute/NoticeSucceedTeaId"), QString(), stored);
    // One teacher id is remembered, the latest: big + 1 has replaced big.
    EXPECT_EQ(stored, QString::number(big + 1));

    // Replies not taken show nothing.
    for (const QByteArray& body :
         {QByteArray(), QByteArray("nope"), QByteArray("{\"code\":0,\"res\":{\"status\":2}}"),
          QByteArray("{\"code\":1,\"res\":5}"), QByteArray("{\"code\":1,\"res\":{\"status\":9}}")}) {
        // In turn: an empty body, text that is no JSON, a failing code despite a valid status, a
        // "res" that is no object, and an unknown status.
        SubstituteRoom student(0, kStudent);
        student.model->OnGetSubstituteResponse(body);
        EXPECT_EQ(student.view->Window(), nullptr) << body.toStdString();
    }
    // Status 2: cost and switch reach the window's choice.
    SubstituteRoom student(0, kStudent);
    student.model->OnGetSubstituteResponse(
        "{\"code\":1,\"res\":{\"status\":2,\"costNum\":1,\"costType\":\"month\",\"switch\":1}}");
    ASSERT_NE(student.view->Window(), nullptr);
    EXPECT_EQ(student.model->CostType(), QStringLiteral("month"));
    EXPECT_EQ(student.model->Switch(), 1);
    EXPECT_EQ(student.view->Window()->CurrentPage(), TeacherSubstituteWnd::PageChoice);
}

TEST(Substitute, TheRestartIsTriedThreeTimes)
{
    LogLines log;
    SubstituteRoom student(0, kStudent);
    // Each call stands for a failed request with an empty reply and uses up one try. The first two
    // leave no failure line in the log; the third writes it and leaves no tries.
    student.model->OnRequest1V1ChangeTea(7, QByteArray());
    student.model->OnRequest1V1ChangeTea(7, QByteArray());
    EXPECT_EQ(log.Count(QStringLiteral("OnRequest1V1ChangeTea Fail")), 0);
    student.model->OnRequest1V1ChangeTea(7, QByteArray());
    EXPECT_EQ(log.Count(QStringLiteral("OnRequest1V1ChangeTea Fail")), 1);
    EXPECT_EQ(student.model->RetriesLeft(), 0);
}
