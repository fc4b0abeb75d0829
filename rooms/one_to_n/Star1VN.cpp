/*
 * Turns star awards into an animation, a back-end report and a new caption count. The bus message
 * and the bridge signal meet in SendStar, which builds one record for the signed-in user, has the
 * view fill in the target rectangle, starts the animation and uploads the award. The view owns the
 * count: the course totals set it, finished awards add to it, and ShowCount writes it to the
 * label.
 */
#include "Star1VN.h"

#include "bus/BroadcastSignalManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "room_ui/RoomBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

ModelStar1VN::ModelStar1VN(const RoomContext* context) : ModelStarBase(context) {}

void ModelStar1VN::InitModel()
{
    ModelStarBase::InitModel();
    GetCourseStarCount();
    // Unique, so that a second InitModel does not make one award play and upload twice.
    connect(RoomBridge::GetInstance(), &RoomBridge::signalSendStar, this, &ModelStar1VN::OnSendStar,
            Qt::UniqueConnection);
}

void ModelStar1VN::RegisterObserver()
{
    ModelStarBase::RegisterObserver();
    auto* bus = BroadcastSignalManager::GetInstance();
    bus->ConnectSignalSlot(bus->get_IServiceQZWhiteBoardCallBack_OnStarData_signal_name(), this,
                           bus->get_IServiceQZWhiteBoardCallBack_OnStarData_slot_name());
}

void ModelStar1VN::UnRegisterObserver()
{
    ModelStarBase::UnRegisterObserver();
    auto* bus = BroadcastSignalManager::GetInstance();
    bus->DisconnectSignalSlot(bus->get_IServiceQZWhiteBoardCallBack_OnStarData_signal_name(), this,
                              bus->get_IServiceQZWhiteBoardCallBack_OnStarData_slot_name());
}

// Example: {"value":{"starAdd":2,"starType":1,"receivers":[7]}} ends in SendStar(1, 2). A message
// with a missing or non-numeric field is logged, cut to 512 characters, and dropped. The result is
// true on every path, so it does not tell whether an award was played.
bool ModelStar1VN::OnStarData(QString strJson)
{
    const QJsonObject root = jsontext::Parse(strJson.toUtf8()).object();
    if (root.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("parse fail, json=%1").arg(strJson.left(512)));
        return true;
    }
    const QJsonObject value = root.value(QStringLiteral("value")).toObject();
    if (value.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("valueObj.isEmpty(), json=%1").arg(strJson.left(512)));
        return true;
    }
    const QJsonValue starAdd = value.value(QStringLiteral("starAdd"));
    if (!starAdd.isDouble()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("starAdd is empty, json=%1").arg(strJson.left(512)));
        return true;
    }
    const QJsonValue starType = value.value(QStringLiteral("starType"));
    if (!starType.isDouble()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("starType is empty, json=%1").arg(strJson.left(512)));
        return true;
    }
    const QJsonArray receivers = value.value(QStringLiteral("receivers")).toArray();
    // Only the number of receivers is checked; who is listed is not read.
    if (receivers.size() != 1) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("receivers is empty or size not 1, json=%1").arg(strJson.left(512)));
        return true;
    }
    SendStar(long(starType.toDouble()), long(starAdd.toDouble()));
    return true;
}

void ModelStar1VN::OnSendStar(qulonglong, long starType, long starAdd)
{
    SendStar(starType, starAdd);
}

void ModelStar1VN::SendStar(long starType, long starAdd)
{
    // Always the signed-in student's own award.
    QVector<PlayStartInfo> records(1);
    const IQZUser* user = GetUser();
    records[0].uid = user ? user->GetUID() : GetCurrentUserUID();
    records[0].name = user ? user->GetNickName() : QString();
    records[0].starCount = int(starAdd);
    if (ViewStarBase* view = StarView()) {
        // Must come before PlayRoomStar: it writes the counter's rectangle into the record.
        view->GetStarPos(records);
        view->PlayRoomStar(records, 0);
    }
    // Outside the view check, so the award is reported even when there is no view to play it.
    UploadPhpAddStar(false, starType, records, int(starAdd));
}

void ModelStar1VN::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                     QVariant var_task_data)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("net work res : %1 %2").arg(ul_task_id).arg(res_code));
    // Failed requests end here; the base class sees only replies with code 0.
    if (res_code != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("request error, ul_task_id=%1,res_code=%2,data=%3")
                                   .arg(ul_task_id)
                                   .arg(res_code)
                                   .arg(QString::fromUtf8(data.left(512))));
        return;
    }
    ModelStarBase::OnNetworkResponse(ul_task_id, res_code, data, var_task_data);
}

ViewStar1VN::ViewStar1VN(const RoomContext* context) : ViewStarBase(context) {}

void ViewStar1VN::InitView()
{
    ViewStarBase::InitView();
    // Plain pointers take the results because a QPointer cannot be passed as a pointer to a
    // pointer. The QPointer members then turn null if the caption's widgets are deleted, which
    // ShowCount and GetStarPos test for.
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
    CreateCaptionStar(&button, &label);
    starButton = button;
    starLabel = label;
    ShowCount();
}

void ViewStar1VN::ShowCount()
{
    if (starLabel) {
        starLabel->setText(QString::number(starCount));
    }
}

bool ViewStar1VN::GetStarPos(QVector<PlayStartInfo>& receivers)
{
    const QWidget* room = GetRoomWidget();
    if (!starButton || receivers.size() != 1 || receivers[0].uid != GetCurrentUserUID()) {
        return false;
    }
    receivers[0].name = GetUser() ? GetUser()->GetNickName() : receivers[0].name;
    // The rectangle is in room coordinates: a button at (10, 4) in a caption at (200, 0) of the
    // room gives (210, 4). mapTo needs the room to be an ancestor of the button.
    const QPoint topLeft = room ? starButton->mapTo(room, QPoint(0, 0)) : starButton->pos();
    receivers[0].rect = QRect(topLeft, starButton->size());
    return true;
}

// Reads the first record only, and adds its stars if it is the signed-in user's: 5 shown and 2
// awarded gives 7.
void ViewStar1VN::AddPersonStarCount(const QVector<PlayStartInfo>& receivers)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("add person star count : %1").arg(receivers.size()));
    if (receivers.isEmpty() || receivers[0].uid != GetCurrentUserUID()) {
        return;
    }
    starCount += receivers[0].starCount;
    ShowCount();
}

void ViewStar1VN::SetPersonStarCount(const QVector<PersonStarInfo>& stars)
{
    for (const PersonStarInfo& star : stars) {
        if (star.uid == GetCurrentUserUID()) {
            // Replaces the count instead of adding to it. A list without the signed-in user leaves
            // the count as it was.
            starCount = int(star.stars);
            ShowCount();
            return;
        }
    }
}
