/*
 * Loads the signed-in user's name and lesson list over HTTP and turns the lessons into rows with
 * an Enter button. A sign-in broadcast or a direct RefreshRequest posts two requests, and
 * OnNetworkResponse tells their replies apart by task id. A lesson reply replaces m_lessons,
 * rebuilds the rows, announces the change and, for a user of role style 1, passes the start times
 * to the bridge. Enter works on an index into that same m_lessons, so rows and array have to
 * change together.
 */
#include "classes/OutClassPage.h"

#include "bus/BroadcastSignalManager.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "urls/EnterClassRoomTask.h"
#include "urls/StudentUrlManager.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OutClassPage::OutClassPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OutClassPage"));
    auto* layout = new QVBoxLayout(this);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("userName"));
    layout->addWidget(m_name);
    auto* list = new QWidget(this);
    m_list = new QVBoxLayout(list);
    layout->addWidget(list);
    layout->addStretch(1);
    ConnectBroadcastSignals(true);
}

OutClassPage::~OutClassPage()
{
    ConnectBroadcastSignals(false);
}

void OutClassPage::ConnectBroadcastSignals(bool connectSignals)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // The bus supplies both names as text, so OnLoginStateChanged has to stay a slot whose
    // signature matches the name given here.
    const QByteArray signal = bus->get_IServiceLoginCallback_OnLoginStateChanged_signal_name();
    const QByteArray slot = bus->get_IServiceLoginCallback_OnLoginStateChanged_slot_name();
    if (connectSignals) {
        bus->ConnectSignalSlot(signal, this, slot);
    } else {
        bus->DisconnectSignalSlot(signal, this, slot);
    }
}

void OutClassPage::OnLoginStateChanged(QZLoginState eState, QString /*qs_notice*/)
{
    if (eState == QZ_LOGIN_SIGNED_IN) {
        RefreshRequest(eNormalRefresh);
    }
}

void OutClassPage::RefreshRequest(ERefreshRequestType /*type*/)
{
    // Without a user record nothing is posted, and the page keeps what it already shows.
    if (DataProvider::GetInstance()->GetQZUser() == nullptr) {
        return;
    }
    StudentUrlManager* urls = StudentUrlManager::GetInstance();
    const QString base = urls->GetBaseUrl();
    QString userInfo;
    urls->MakeSignUrl(base + QStringLiteral("/User/getUserInfo"), {}, userInfo);
    QString lessonList;
    urls->MakeSignUrl(base + QStringLiteral("/Lesson/lessonList"), {}, lessonList);
    NetworkManager* network = NetworkManager::GetInstance();
    // The two requests are independent: their replies may come in either order, and one may fail
    // while the other fills its part of the page.
    network->Post(userInfo, QByteArray(), kUserInfoRequestId, this, nullptr, kTimeoutMs, QVariant());
    network->Post(lessonList, QByteArray(), kLessonListRequestId, this, nullptr, kTimeoutMs, QVariant());
}

void OutClassPage::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant /*var_task_data*/)
{
    const QJsonObject reply = QJsonDocument::fromJson(data).object();
    const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    // A body that is not a JSON object parses to an empty one, whose code reads as 0 and is
    // refused here too. The earlier name and lessons then stay in place.
    if (res_code != 0 || reply.value(QStringLiteral("code")).toInt() != 10000) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("request %1 refused: res_code=%2").arg(ul_task_id).arg(res_code));
        return;
    }
    if (ul_task_id == kUserInfoRequestId) {
        m_userName = res.value(QStringLiteral("nickName")).toString();
        m_name->setText(m_userName);
    } else if (ul_task_id == kLessonListRequestId) {
        m_lessons = res.value(QStringLiteral("list")).toArray();
        // The rows are rebuilt before the signal, so a receiver of LessonsChanged finds buttons
        // that match Lessons().
        ShowLessons();
        emit LessonsChanged();
        HandClassListOver();
    }
}

void OutClassPage::HandClassListOver()
{
    // The teacher's timetable hands its class starts to silent detection.
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr || user->GetRoleStyle() != 1) {
        return;
    }
    QJsonArray starts;
    for (const QJsonValue& lesson : m_lessons) {
        const QJsonValue start = lesson.toObject().value(QStringLiteral("startTime"));
        // Only numeric start times are passed on; a lesson with a missing or text value is left
        // out. The number 1700000000 becomes {"startTimeStamp":"1700000000"}, and with no usable
        // lesson the bridge still gets "[]".
        if (start.isDouble()) {
            starts.append(QJsonObject{{"startTimeStamp", QString::number(qint64(start.toDouble()))}});
        }
    }
    emit MainCommonBridge::GetInstance()->SignalClassList(
        QString::fromUtf8(QJsonDocument(starts).toJson(QJsonDocument::Compact)));
}

QString OutClassPage::LessonName(const QJsonObject& lesson)
{
    // Case does not matter: "CN" and "cn" both choose courseNameCn first. If that is missing or
    // empty, courseNameEn is used, and with neither the name is empty.
    const bool chinese =
        ConfigManager::GetInstance()->GetLang().compare(QLatin1String("Cn"), Qt::CaseInsensitive) == 0;
    const QString first =
        lesson.value(chinese ? QStringLiteral("courseNameCn") : QStringLiteral("courseNameEn")).toString();
    return first.isEmpty()
               ? lesson.value(chinese ? QStringLiteral("courseNameEn") : QStringLiteral("courseNameCn"))
                     .toString()
               : first;
}

void OutClassPage::ShowLessons()
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        // A layout item does not own its widget, so the row and the item are deleted separately.
        // takeAt gives null once the layout is empty, which ends the loop.
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_lessons.size(); ++i) {
        const QJsonObject lesson = m_lessons.at(i).toObject();
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->addWidget(new QLabel(LessonName(lesson), row));
        auto* enter = new QPushButton(tr("#OUTCLASS_ENTER"), row);
        enter->setObjectName(QStringLiteral("enter%1").arg(i));
        // Capturing the index is enough because a new lesson list also replaces all rows, so no
        // button outlives the list it was numbered for.
        connect(enter, &QPushButton::clicked, this, [this, i]() { Enter(i); });
        layout->addWidget(enter);
        m_list->addWidget(row);
    }
}

void OutClassPage::Enter(int lessonIndex)
{
    if (lessonIndex < 0 || lessonIndex >= m_lessons.size()) {
        return;
    }
    const QJsonObject lesson = m_lessons.at(lessonIndex).toObject();
    // Going through QVariant accepts the id as a JSON number or as text: 123 and "123" both give
    // 123, and a missing id gives 0.
    const qint64 appointId = lesson.value(QStringLiteral("appointId")).toVariant().toLongLong();
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        auto* task = new EnterClassRoomTask(this);
        // Connected before the request starts, so the result cannot be missed. A null course means
        // there is nothing to hand over, and the page stays as it is.
        connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass, this,
                [](QSharedPointer<IQZCourse> course) {
                    if (!course.isNull()) {
                        emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course);
                    }
                });
        task->StartRequestEnterClass(appointId,
                                     lesson.value(QStringLiteral("courseType")).toVariant().toInt(),
                                     lesson.value(QStringLiteral("startTime")).toVariant().toLongLong());
        return;
    }
    emit MainCommonBridge::GetInstance()->SignalEnterClassCourseByCidAndStyle(
        static_cast<COURSEID>(appointId),
        static_cast<ECourseStyle>(lesson.value(QStringLiteral("qzCourseType")).toVariant().toInt()));
}
