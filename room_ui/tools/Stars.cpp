#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/ClassNotices.h"
#include "room_ui/RoomContext.h"
#include "room_ui/StarBases.h"
#include "room_ui/ToolSound.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"
#include "utils/TimeUtils.h"
#include "widgets/AnimationManager.h"
#include "widgets/ImageColorButton.h"

#include "json/JsonHelper.h"
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPalette>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace {

const QString kStarCommand = QStringLiteral("starData");
// Any member may send a general notice; the room's stars come from those
// the notice's rule names.
const classrules::SinkHandler kStarNotice(classrules::ClassData::Message, classrules::kStarNoticeMessage);

} // namespace

// ---------------------------------------------------------------- model

ModelStarBase::ModelStarBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelStarBase::~ModelStarBase() = default;

void ModelStarBase::RegisterObserver()
{
    AddClassMgrSink(this);
}

void ModelStarBase::UnRegisterObserver()
{
    RemoveClassMgrSink(this);
}

void ModelStarBase::RegisterUserDataHandle()
{
    RegisterUserDataKey(kStudentStarKey);
    RegisterUserDataKey(kTeacherStarKey);
}

void ModelStarBase::OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text)
{
    Q_UNUSED(classId)
    if (dataType == kStudentStarKey) {
        StudentRecvStarMsg(senderUid, text);
    } else if (dataType == kTeacherStarKey) {
        TeacherRecvStarMsg(senderUid, text);
    }
}

void ModelStarBase::GetCourseStarCount()
{
    if (IsCC()) {
        return;
    }
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        QString url;
        StudentUrlManager::GetInstance()->GetStarCountUrl(GetCurrentUserID(), GetCourseID(), GetCourseStyle(),
                                                          0, url);
        if (!url.isEmpty()) {
            NetworkManager::GetInstance()->Post(url, QByteArray(), kStarCountTask, this, nullptr,
                                                kRequestTimeoutMs, QVariant());
        }
        return;
    }
    // The signed address (the salt's and the host's settings, the URL
    // table) is made by the request's worker from these values.
    QMap<QString, QString> params{{QStringLiteral("appid"), QStringLiteral("1000")},
                                  {QStringLiteral("cid"), QString::number(GetCourseID())},
                                  {QStringLiteral("ctype"), QString::number(GetCourseStyle())},
                                  {QStringLiteral("gid"), QStringLiteral("0")},
                                  {QStringLiteral("uid"), QString::number(GetCurrentUserID())},
                                  {QStringLiteral("urole"), GetUserRoleDesc()}};
    const auto address = [params]() mutable {
        NetworkManager* network = NetworkManager::GetInstance();
        params.insert(QStringLiteral("timestamp"),
                      QString::number(TimeUtils::GetInstance()->GetCurrentCRTSecond()));
        network->SigniturePhpParam(params);
        QString url;
        QZUrlManager::GetInstance()->GetStarCountBaseURL(url);
        return url.isEmpty() ? url : url + QLatin1Char('?') + network->GeneralParamString(params);
    };
    NetworkManager::GetInstance()->PostMadeAddress(address, QByteArray(), kStarCountTask, this,
                                                   kRequestTimeoutMs, QVariant());
}

void ModelStarBase::StudentRecvStarMsg(quint64, QString) {}

void ModelStarBase::TeacherRecvStarMsg(quint64, QString) {}

void ModelStarBase::SetPersonStarCount(const QVector<PersonStarInfo>&) {}

bool ModelStarBase::CanPlayStarAnimation(quint64, const QVector<PlayStartInfo>&)
{
    return true;
}

ViewStarBase* ModelStarBase::StarView() const
{
    return dynamic_cast<ViewStarBase*>(GetRoomView().get());
}

void ModelStarBase::MakeAddSvcDataJson(long starType, const QVector<quint64>& receivers, int starAdd,
                                       QString& out) const
{
    QJsonObject value;
    value.insert(QStringLiteral("starType"), static_cast<qint64>(starType));
    value.insert(QStringLiteral("starAdd"), starAdd);
    JsonHelper::SetValue(value, QStringLiteral("senderID"), GetCurrentUserUID(), true);
    QJsonArray ids;
    JsonHelper::WriteUInt64Array(receivers, ids);
    value.insert(QStringLiteral("receivers"), ids);
    value.insert(QStringLiteral("witnesses"), QJsonArray());

    QJsonObject data;
    data.insert(QStringLiteral("type"), QStringLiteral("notify"));
    JsonHelper::SetValue(data, QStringLiteral("CID"), GetCID(), true);
    data.insert(QStringLiteral("value"), value);

    QJsonObject notice;
    notice.insert(QStringLiteral("cmd"), kStarCommand);
    JsonHelper::SetValue(notice, QStringLiteral("CID"), GetCID(), true);
    notice.insert(QStringLiteral("send"), QStringLiteral("1"));
    notice.insert(QStringLiteral("targetUID"), QJsonArray());
    notice.insert(QStringLiteral("data"), data);
    JsonHelper::ToJsonString(notice, out);
}

void ModelStarBase::SendSvcForAddStarCount(long starType, const QVector<quint64>& receivers, int starAdd)
{
    if (receivers.isEmpty()) {
        return;
    }
    QString text;
    MakeAddSvcDataJson(starType, receivers, starAdd, text);
    SVCManager::GetInstance()->SendGeneralNotice(GetCID(), text);
}

bool ModelStarBase::ParseSendStarNoticeJson(const QString& notice, QVector<PlayStartInfo>& receivers,
                                            quint64& cid, quint64& senderId, long& starType, long& starAdd)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(notice.toUtf8(), object)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("json error  notice = %1").arg(notice));
        return false;
    }
    QString command;
    JsonHelper::GetText(object, QStringLiteral("cmd"), command);
    if (command.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("cmd is empty  notice = %1").arg(notice));
        return false;
    }
    if (command.compare(kStarCommand, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (!data.isObject()) {
        return false;
    }
    cid = 0;
    JsonHelper::ValueTo(data.toObject().value(QStringLiteral("CID")), cid);
    const QJsonValue value = data.toObject().value(QStringLiteral("value"));
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject award = value.toObject();
    starType = 0;
    starAdd = 0;
    qint64 number = 0;
    if (award.contains(QStringLiteral("starType")) &&
        JsonHelper::ValueTo(award.value(QStringLiteral("starType")), number)) {
        starType = static_cast<long>(number);
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("starType is empty, notice = %1").arg(notice));
    }
    number = 0;
    const bool hasStarAdd = award.contains(QStringLiteral("starAdd")) &&
                            JsonHelper::ValueTo(award.value(QStringLiteral("starAdd")), number);
    if (hasStarAdd) {
        starAdd = static_cast<long>(number);
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("starAdd is empty, notice = %1").arg(notice));
    }
    senderId = 0;
    JsonHelper::ValueTo(award.value(QStringLiteral("senderID")), senderId);
    for (const QJsonValue& receiver : award.value(QStringLiteral("receivers")).toArray()) {
        PlayStartInfo info;
        if (!JsonHelper::ValueTo(receiver, info.uid)) {
            info.uid = 0;
        }
        info.starCount = static_cast<int>(starAdd);
        receivers.append(info);
    }
    if (ViewStarBase* view = StarView()) {
        return view->GetStarPos(receivers);
    }
    return hasStarAdd;
}

bool ModelStarBase::TakeNotice(quint64 classId, const QString& text, const char* function, quint64& senderId,
                               long& starType, long& starAdd, QVector<PlayStartInfo>& receivers)
{
    const IQZCourse* course = GetCourse();
    if (course == nullptr || classId != course->GetCourseKey()) {
        QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Info,
                  QStringLiteral("data.cid_ != GetCourse()->GetCID()"));
        return false;
    }
    quint64 cid = 0;
    senderId = 0;
    starType = 0;
    starAdd = 0;
    if (!ParseSendStarNoticeJson(text, receivers, cid, senderId, starType, starAdd)) {
        return false;
    }
    ViewStarBase* view = StarView();
    if (CanPlayStarAnimation(senderId, receivers) && view != nullptr) {
        // The award's own kind: a group award is counted as one.
        view->PlayRoomStar(receivers, static_cast<int>(starType));
    }
    return true;
}

int ModelStarBase::OnGeneralNotice(const GeneralNotice_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    const room::GeneralNotice data = room::Read(*record);
    quint64 senderId = 0;
    long starType = 0;
    long starAdd = 0;
    QVector<PlayStartInfo> receivers;
    if (TakeNotice(data.classId, data.text, "ModelStarBase::OnGeneralNotice", senderId, starType, starAdd,
                   receivers)) {
        UploadPhpAddStar(senderId == GetTeacherUID(), starType, receivers, static_cast<int>(starAdd));
    }
    return 0;
}

int ModelStarBase::OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    const room::GeneralNotice data = room::Read(*record);
    if (!kStarNotice.MayObey(GetRoomContext(), data.sender)) {
        return 0;
    }
    quint64 senderId = 0;
    long starType = 0;
    long starAdd = 0;
    QVector<PlayStartInfo> receivers;
    TakeNotice(data.classId, data.text, "ModelStarBase::OnGeneralNoticeNotify", senderId, starType, starAdd,
               receivers);
    return 0;
}

void ModelStarBase::UploadPhpAddStar(bool senderIsTeacher, long starType,
                                     const QVector<PlayStartInfo>& receivers, int starAdd)
{
    QMap<QString, QString> params{
        {QStringLiteral("appid"), QStringLiteral("1000")},
        {QStringLiteral("timestamp"), QString::number(TimeUtils::GetInstance()->GetCurrentCRTSecond())},
        {QStringLiteral("cid"), QString::number(GetCourseID())},
        {QStringLiteral("ctype"), QString::number(GetCourseStyle())},
        {QStringLiteral("stars"), QString::number(starAdd)},
        {QStringLiteral("sender_type"),
         senderIsTeacher ? QStringLiteral("teacher") : QStringLiteral("material")},
        {QStringLiteral("sender_id"), QString::number(GetCurrentUserUID())}};
    NetworkManager* network = NetworkManager::GetInstance();
    QString url;
    if (starType == STAR_TYPE_GROUP) {
        QStringList ids;
        for (const PlayStartInfo& receiver : receivers) {
            ids << QString::number(receiver.uid);
        }
        params.insert(QStringLiteral("gids"), ids.join(QLatin1Char(',')));
        network->SigniturePhpParam(params);
        QZUrlManager::GetInstance()->GetUploadAddGroupStarBaseURL(url);
        if (!url.isEmpty()) {
            url += QLatin1Char('?') + network->GeneralParamString(params);
        }
    } else if (DataProvider::GetInstance()->IsStudyCenter()) {
        QJsonArray person;
        for (const PlayStartInfo& receiver : receivers) {
            person.append(QJsonObject{{QStringLiteral("sid"), QString::number(receiver.uid)},
                                      {QStringLiteral("gid"), QStringLiteral("0")}});
        }
        QString personText;
        JsonHelper::ToJsonString(person, personText);
        params.insert(QStringLiteral("person"), personText);
        StudentUrlManager* student = StudentUrlManager::GetInstance();
        student->MakeSignUrl(student->GetBaseUrl() + QStringLiteral("/ClassRoom/sendStarsToPerson"), params,
                             url);
    } else {
        for (int i = 0; i < receivers.size(); ++i) {
            params.insert(QStringLiteral("person[%1][gid]").arg(i), QStringLiteral("0"));
            params.insert(QStringLiteral("person[%1][sid]").arg(i), QString::number(receivers[i].uid));
        }
        network->SigniturePhpParam(params);
        QZUrlManager::GetInstance()->GetUploadAddStarCountBaseURL(url);
        if (!url.isEmpty()) {
            url += QLatin1Char('?') + network->GeneralParamString(params);
        }
    }
    if (url.isEmpty()) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("UploadPhpAddStar url:%1").arg(url));
    network->Post(url, QByteArray(), kAddStarTask, this, nullptr, kRequestTimeoutMs, QVariant());
}

void ModelStarBase::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                      QVariant var_task_data)
{
    Q_UNUSED(var_task_data)
    QZ_LOG(LogLevel::Plain, QStringLiteral("request php star, ul_task_id=%1,res_code=%2,data=%3")
                                .arg(ul_task_id)
                                .arg(res_code)
                                .arg(QString::fromUtf8(data)));
    if (res_code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("request error, ul_task_id=%1,res_code=%2,data=%3")
                                    .arg(ul_task_id)
                                    .arg(res_code)
                                    .arg(QString::fromUtf8(data)));
        return;
    }
    if (ul_task_id != kStarCountTask) {
        return;
    }
    QVector<PersonStarInfo> stars;
    ParseGetStarCount(data, stars);
    SetPersonStarCount(stars);
    if (ViewStarBase* view = StarView()) {
        view->SetPersonStarCount(stars);
    }
}

bool ModelStarBase::ParseGetStarCount(const QByteArray& reply, QVector<PersonStarInfo>& out)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(reply, object) || object.isEmpty()) {
        return false;
    }
    QString message;
    if (object.contains(QStringLiteral("message"))) {
        JsonHelper::GetText(object, QStringLiteral("message"), message);
    }
    QJsonObject payload;
    if (object.contains(QStringLiteral("data"))) {
        payload = object.value(QStringLiteral("data")).toObject();
    } else if (object.contains(QStringLiteral("res"))) {
        payload = object.value(QStringLiteral("res")).toObject().value(QStringLiteral("data")).toObject();
        if (payload.isEmpty()) {
            return false;
        }
    } else {
        return false;
    }
    const int before = out.size();
    const QJsonValue person = payload.value(QStringLiteral("person"));
    if (person.isArray()) {
        for (const QJsonValue& element : person.toArray()) {
            if (!element.isObject()) {
                break;
            }
            const QJsonObject row = element.toObject();
            PersonStarInfo info;
            JsonHelper::ValueTo(row.value(QStringLiteral("sid")), info.uid);
            JsonHelper::ValueTo(row.value(QStringLiteral("stars")), info.stars);
            out.append(info);
        }
    }
    if (out.size() == before) {
        QZ_LOG_FN(
            QStringLiteral("ModelStarBase::ParseGetStarCount"), LogLevel::Plain,
            QStringLiteral("request error, data=%1, message=%2").arg(QString::fromUtf8(reply), message));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- view

ViewStarBase::ViewStarBase(const RoomContext* context) : RoomViewDelegate(context)
{
    qRegisterMetaType<QVector<PlayStartInfo>>("QVector<PlayStartInfo>");
    AnimationManager::instance()->Init();
}

ViewStarBase::~ViewStarBase()
{
    AnimationManager::instance()->UnInit();
}

QString ViewStarBase::StarSoundPath()
{
    return IniManager::GetProcessFolderPath() + QStringLiteral("/sound/starpop.wav");
}

QString ViewStarBase::StarAnimationPath()
{
    return IniManager::GetProcessFolderPath() + QStringLiteral("/animal/star.webp");
}

bool ViewStarBase::GetCurUserIsExistGroup(const QVector<PlayStartInfo>&)
{
    return false;
}

void ViewStarBase::AddPersonStarCount(const QVector<PlayStartInfo>&) {}

void ViewStarBase::AddGroupStarCount(const QVector<PlayStartInfo>&) {}

void ViewStarBase::ShowStarTip() {}

bool ViewStarBase::GetStarPos(QVector<PlayStartInfo>&)
{
    return false;
}

void ViewStarBase::SetPersonStarCount(const QVector<PersonStarInfo>&) {}

void ViewStarBase::PlaySound()
{
    ToolSound::Play(this, m_sound, StarSoundPath());
}

void ViewStarBase::PlayRoomStar(const QVector<PlayStartInfo>& receivers, int starType)
{
    if (m_destroyed) {
        QZ_LOG(LogLevel::Info, QStringLiteral("play room star return"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("vec_star_rect.size():%1").arg(receivers.size()));
    if (receivers.isEmpty()) {
        return;
    }
    bool sees = false;
    if (IsTeacher()) {
        sees = true;
    } else if (starType == STAR_TYPE_PERSON) {
        const quint64 me = GetCurrentUserID();
        sees = std::any_of(receivers.begin(), receivers.end(),
                           [me](const PlayStartInfo& receiver) { return receiver.uid == me; });
    } else if (starType == STAR_TYPE_GROUP) {
        sees = GetCurUserIsExistGroup(receivers);
    }
    if (sees) {
        ++m_awardsPlayed;
        // What the test-mode socket reads of the room.
        if (QWidget* container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_star"))) {
            container->setProperty("starAwardsPlayed", m_awardsPlayed);
        }
        PlaySound();
        AnimationManager::instance()->StartPlayAnimation(StarAnimationPath());
    }
    OnSendStarResultSlot(receivers, starType);
}

void ViewStarBase::OnSendStarResultSlot(const QVector<PlayStartInfo>& vec_star_rect, int star_type)
{
    ShowStarTip();
    if (star_type == STAR_TYPE_PERSON) {
        AddPersonStarCount(vec_star_rect);
    } else if (star_type == STAR_TYPE_GROUP) {
        AddGroupStarCount(vec_star_rect);
    }
}

void ViewStarBase::CreateCaptionStar(QPushButton** button, QLabel** label)
{
    if (button == nullptr && label == nullptr) {
        return;
    }
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_mid_widget_container_star"));
    if (container == nullptr) {
        return;
    }
    container->setFixedSize(71, 28);
    container->setStyleSheet(
        QStringLiteral("QWidget\n{\nbackground-color: #EEEEEE;border:0px solid;font-size: 14px;font-weight: "
                       "400;color: #333333; border-radius:14px;\n}\n"));
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(8, 0, 0, 0);

    auto* starButton = new ImageColorButton(container);
    starButton->setObjectName(QStringLiteral("room_star_button"));
    starButton->setFixedSize(24, 24);
    starButton->SetButtomImage(IsTeacher()
                                   ? QStringLiteral(":/starcaption/res/image/starcaption/star.png")
                                   : QStringLiteral(":/starcaption/res/image/starcaption/stustar.png"),
                               false, false, false);
    layout->addWidget(starButton);

    auto* count = new QLabel(container);
    count->setObjectName(QStringLiteral("room_star_count"));
    count->setAlignment(Qt::AlignCenter);
    QPalette palette = count->palette();
    palette.setColor(QPalette::WindowText, QColor(51, 51, 51, 255));
    count->setPalette(palette);
    QFont font = count->font();
    font.setPointSize(14);
    count->setFont(font);
    layout->addWidget(count);

    if (button != nullptr) {
        *button = starButton;
    }
    if (label != nullptr) {
        *label = count;
    }
}
