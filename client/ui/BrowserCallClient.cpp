#include "ui/BrowserCallClient.h"

#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/EnterClassRoomTask.h"
#include "urls/QZUrlManager.h"
#include "widgets/StudentMessageBox.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVector>

namespace BrowserCall {

namespace {

QString TextMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QByteArray Encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

BrowserCallClient::BrowserCallClient() : QObject(nullptr)
{
    m_accountNotice = [](const QString& text) {
        IStudentMessageBox::CreateModleStudentMessageBox(
            false, QString(), tr("#TIP_ACCOUNT_COMFIRM"), QString(), text, 0,
            DataProvider::GetInstance()->GetMessageBoxParent(), Qt::AlignCenter, 558, 290);
    };
    // Not modal: it comes from a sign-in or a network answer, which must not
    // wait on the user.
    m_linkNotice = [](const QString& text) {
        IStudentMessageBox::CreateStudentMessageBox(
            false, QString(), tr("#TIP_ACCOUNT_COMFIRM"), QString(), text, 0, nullptr, 0,
            DataProvider::GetInstance()->GetMessageBoxParent(), Qt::AlignCenter, 558, 290);
    };
}

void BrowserCallClient::NotOpened(const QString& why, const QString& told)
{
    QZ_LOG(LogLevel::Error, QStringLiteral("enter-room request dropped: %1").arg(why));
    if (m_linkNotice) {
        m_linkNotice(told);
    }
}

bool BrowserCallClient::HandleLaunchPayload(const QString& payload)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRelId() != 0) {
        ParseInfoReqEnterRoom(payload);
        return true;
    }
    m_pending = true;
    m_pendingPayload = payload;
    return false;
}

void BrowserCallClient::ReplayPendingRequest()
{
    if (m_pending) {
        ParseInfoReqEnterRoom(m_pendingPayload);
    }
}

void BrowserCallClient::ParseInfoReqEnterRoom(const QString& payloadText)
{
    // A copy: the held payload handed in is cleared right here.
    const QString payload = payloadText;
    m_pending = false;
    m_pendingPayload.clear();
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(payload.toLocal8Bit(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        NotOpened(QStringLiteral("the payload is not Base64"),
                  tr("The class link could not be opened: it is damaged."));
        return;
    }
    const QString text = QString::fromUtf8(decoded.decoded);
    QJsonObject request;
    const QJsonDocument document = jsontext::Parse(text.toUtf8());
    if (text.isEmpty() || !document.isObject()) {
        NotOpened(QStringLiteral("the payload is not a JSON object"),
                  tr("The class link could not be opened: it is damaged."));
        return;
    }
    request = document.object();
    const QJsonValue style = request.value("cstyle");
    m_courseStyle = style.isDouble() ? style.toInt() : 0;
    m_courseId = TextMember(request, "cid");
    m_courseName = TextMember(request, "cname");
    m_userName = TextMember(request, "uname");
    m_userId = TextMember(request, "uid");
    m_userRole = TextMember(request, "urole");
    m_extra = TextMember(request, "extrab64json");

    QZ_LOG(LogLevel::Info,
           QStringLiteral("local rel_id:%1,enter_class uid:%2,local role:%3,enter_class role:%4")
               .arg(user->GetRelId())
               .arg(m_userId)
               .arg(user->GetRoleStyle())
               .arg(m_userRole));
    bool digits = false;
    const quint64 uid = m_userId.toULongLong(&digits, 10);
    if (!digits || uid != user->GetRelId()) {
        if (m_accountNotice) {
            m_accountNotice(
                tr("#TIP_SWITCH_ACCOUNT_CONTENT").replace(QLatin1String("%1"), user->GetLoginName()));
        }
        return;
    }
    RequestEnterRoom();
}

QByteArray BrowserCallClient::RequestBody() const
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return QByteArray();
    }
    const QString version = ConfigManager::GetInstance()->GetBuildVersion();
    // Tokens and the extra text may hold '&', '=' or '+': every value is
    // percent-encoded so the form keeps its fields.
    const QList<QPair<const char*, QString>> fields = {
        {"id", m_courseId},
        {"style", QString::number(m_courseStyle)},
        {"relId", QString::number(user->GetRelId())},
        {"role", QString::number(user->GetRoleStyle())},
        {"token", user->GetChatToken()},
        {"version", version},
        {"buildver", version},
        {"lang", ConfigManager::GetInstance()->GetLang()},
        {"ssoToken", user->GetSsoToken()},
        {"extra", m_extra},
        {"courseType", QString()},
        {"appointId", QString()},
        {"stuId", QString()},
        {"teaId", QString()},
        {"lessonId", QString()},
    };
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += field.first;
        body += '=';
        body += Encoded(field.second);
    }
    return body;
}

void BrowserCallClient::RequestEnterRoom()
{
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        // The student client's courses come from the student service's
        // enter-class road, as its timetable's do (the lesson's start: now).
        auto* task = new EnterClassRoomTask(this);
        connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass, this,
                [this, id = m_courseId](QSharedPointer<IQZCourse> course) {
                    if (course.isNull()) {
                        NotOpened(
                            QStringLiteral("no student course for class %1").arg(id),
                            tr("The class %1 could not be opened: it is not one of your classes.").arg(id));
                        return;
                    }
                    DataProvider::GetInstance()->dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_2);
                    emit MainCommonBridge::GetInstance()->SignalFinishedCreateCourse(course);
                });
        task->StartRequestEnterClass(m_courseId.toLongLong(), m_courseStyle, 0);
        return;
    }
    const QString url =
        QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("BrowerReqEnterRoom"), HOST_MAIN);
    QVector<QString> headers{QStringLiteral("Content-Type: application/x-www-form-urlencoded;charset=utf-8")};
    NetworkManager::GetInstance()->Post(url, RequestBody(), kRequestId, this, &headers, m_requestTimeoutMs,
                                        QVariant());
}

void BrowserCallClient::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                          QVariant var_task_data)
{
    Q_UNUSED(var_task_data)
    QZ_LOG(LogLevel::Info, QStringLiteral("BrowserCallClient::OnNetworkResponse res_code:%1,data:%2")
                               .arg(res_code)
                               .arg(QString::fromUtf8(data)));
    if (res_code != 0) {
        if (ul_task_id == kRequestId) {
            NotOpened(QStringLiteral("no answer (%1)").arg(res_code),
                      tr("The class %1 could not be opened: the server did not answer. Please try again.")
                          .arg(m_courseId));
        }
        return;
    }
    QJsonObject reply;
    int code = 0;
    QString message;
    const QJsonDocument document = jsontext::Parse(data);
    if (!document.isObject() || !JsonHelper::ParseResponse(data, reply, &code, &message)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("BrowserCallClient::OnNetworkResponse InvalidJson json=[%1]")
                                   .arg(QString::fromUtf8(data)));
        if (ul_task_id == kRequestId) {
            NotOpened(QStringLiteral("an answer that is not JSON"),
                      tr("The class %1 could not be opened: the server did not answer. Please try again.")
                          .arg(m_courseId));
        }
        return;
    }
    if (code != 1) {
        if (ul_task_id == kRequestId) {
            NotOpened(QStringLiteral("refused with code %1: %2").arg(code).arg(message.left(200)),
                      tr("The class %1 could not be opened: it is not one of your classes.").arg(m_courseId));
        }
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("strErrMsg:%1").arg(message));
    if (ul_task_id != kRequestId) {
        return;
    }
    const QJsonObject classJson = reply.value("res").toObject().value("data").toObject();
    const QString json = QString::fromUtf8(QJsonDocument(classJson).toJson(QJsonDocument::Indented));
    DataProvider::GetInstance()->dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_2);
    emit MainCommonBridge::GetInstance()->SignalEnterClassCourseJson(json, ENTER_ROOM_MODE_2);
}

} // namespace BrowserCall
