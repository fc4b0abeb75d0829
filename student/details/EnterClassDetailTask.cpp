/*
 * Fetches the detail of one lesson, turns the JSON reply into a QZCourseDetail and hands it over
 * in a single signal. StartRequestClassDetail posts the request, OnNetworkResponse sorts the
 * replies by task id, and OnDetailReply parses the body into m_detail. If a card of type 3 or 5
 * needs confirming, up to two further requests ask whether its paper exists, and the signal waits
 * until m_waitPaperExist and m_waitReviewExist are both down. Good or bad, the work ends in
 * Finish, which also schedules deletion, so an instance serves one request.
 */
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "student/ClassDetailRecords.h"
#include "urls/StudentUrlManager.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The result code inside the JSON. It is separate from the transfer code, where 0 means success.
const int kSuccessCode = 10000;

// Makes a reply body fit for a log line. Bytes that are not valid UTF-8 become replacement
// characters, so a broken body can still be logged.
QString Body(const QByteArray& data)
{
    return RequestLogRedactor::Redact(QString::fromUtf8(data));
}

// A text key: a string, or null as empty; anything else is unreadable.
bool ReadText(const QJsonObject& object, const QString& key, QString& out)
{
    return JsonHelper::GetValue(object, key, out);
}

} // namespace

EnterClassDetailTask::EnterClassDetailTask(QObject* parent) : QObject(parent)
{
    // Queued connections need these types registered. Without that, Qt cannot store the arguments
    // and drops the queued signal.
    qRegisterMetaType<QSharedPointer<QZCourseDetail>>("QSharedPointer<QZCourseDetail>");
    qRegisterMetaType<QSharedPointer<QZCourseDetailNode>>("QSharedPointer<QZCourseDetailNode>");
}

// Empty when no host is configured, which SendExistCheck takes as having no service to ask. The
// scheme is put in front here, so the configured host must not carry one.
QString EnterClassDetailTask::TextbookBaseUrl()
{
    const QString host = HostTable::Read(HostKey::TextbookHost);
    if (host.isEmpty()) {
        return QString();
    }
    return ConfigManager::GetUrlScheme(host) + host;
}

// Connect to the signal before calling this: a null info finishes inside the call, with a null
// detail. Otherwise the reply comes back through OnNetworkResponse under the id kDetail.
void EnterClassDetailTask::StartRequestClassDetail(QSharedPointer<StudentClassInfo> info, bool history)
{
    if (info.isNull()) {
        Finish();
        return;
    }
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    // The parameters travel in the URL that MakeSignUrl writes into url; the POST body stays
    // empty.
    urls->MakeSignUrl(urls->GetBaseUrl() + (history ? QStringLiteral("/Lesson/historyDetail")
                                                    : QStringLiteral("/Lesson/detail")),
                      {{QStringLiteral("appointId"), QString::number(info->appointId)},
                       {QStringLiteral("courseType"), QString::number(info->courseType)}},
                      url);
    NetworkManager::GetInstance()->Post(url, QByteArray(), kDetail, this, nullptr, kDetailTimeoutMs,
                                        QVariant());
}

void EnterClassDetailTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                             QVariant /*var_task_data*/)
{
    // Finish only schedules the deletion, so a late reply can still get here. It must not signal
    // again or change a detail that the receiver already shares.
    if (m_finished) {
        return;
    }
    if (ul_task_id == kDetail) {
        OnDetailReply(res_code, data);
    } else if (ul_task_id == kPaperExist || ul_task_id == kReviewExist) {
        OnExistReply(ul_task_id, res_code, data);
    }
}

void EnterClassDetailTask::OnDetailReply(int resCode, const QByteArray& data)
{
    // Start from nothing, so that each early exit below reports a null detail. m_detail is set
    // only after the whole parse has succeeded.
    m_waitPaperExist = false;
    m_waitReviewExist = false;
    m_detail.reset();
    if (data.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral("NETWORK_ERROR_REQUEST_IS_EMPTY, res_code = %1").arg(resCode));
        Finish();
        return;
    }
    if (resCode != 0) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral("OnloginJson() res_code = %1").arg(resCode));
        Finish();
        return;
    }
    QJsonObject root;
    if (!JsonHelper::ParseJson(data, root)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral(" ReadJson json = %1").arg(Body(data)));
        Finish();
        return;
    }
    int code = 0;
    JsonHelper::GetValue(root, QStringLiteral("code"), code);
    if (code != kSuccessCode) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral("code != 10000, json=%1").arg(Body(data)));
        Finish();
        return;
    }
    // Tested before converting, because toObject() on a missing, null or array value would quietly
    // give an empty object.
    const QJsonValue resValue = root.value(QStringLiteral("res"));
    if (!resValue.isObject()) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral("res node is empty, json=%1").arg(Body(data)));
        Finish();
        return;
    }
    const QJsonObject res = resValue.toObject();
    // The course object parses res for itself; the fields kept in the detail are then read from
    // the same res further down.
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    if (course.isNull() || !course->ParseEnterClassJson(res)) {
        QString compact;
        JsonHelper::ToJsonString(root, compact);
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral("create course, Initialize fail, json=[%1]").arg(compact));
        Finish();
        return;
    }
    auto detail = QSharedPointer<QZCourseDetail>::create();
    detail->course = course;
    // logId stands at the root, beside res. It is optional, so the result is not checked.
    ReadText(root, QStringLiteral("logId"), detail->logId);
    // Raises the wait flags as a side effect when it meets cards that need an exist check.
    if (!ParseClassDetail(res, *detail)) {
        Finish();
        return;
    }
    // Must be set before the checks go out: OnExistReply edits this list and can run inside
    // SendExistCheck.
    m_detail = detail;
    const qint64 courseId = course->GetCourseId();
    if (m_waitPaperExist || m_waitReviewExist) {
        const QString id = QString::number(static_cast<quint64>(courseId));
        // Both flags first: a reply that came at once must not finish early.
        const bool paper = m_waitPaperExist;
        const bool review = m_waitReviewExist;
        // With no textbook host and both flags up, the first call lowers the paper flag, finds the
        // review flag still up and does not finish; the second call lowers that one and finishes.
        // This is why the return below leaves Finish to OnExistReply.
        if (paper) {
            SendExistCheck(kPaperExist, QStringLiteral("/paper/exist?businessId=") + id);
        }
        if (review) {
            SendExistCheck(kReviewExist, QStringLiteral("/paper/review/exist?businessId=") + id);
        }
        return;
    }
    Finish();
}

void EnterClassDetailTask::SendExistCheck(unsigned long taskId, const QString& path)
{
    const QString base = TextbookBaseUrl();
    if (base.isEmpty()) {
        // No textbook service: the check cannot be made, so the card stays.
        OnExistReply(taskId, -1, QByteArray());
        return;
    }
    // The answer comes back to OnNetworkResponse under the same task id, which is how the paper
    // check and the review check are told apart.
    NetworkManager::GetInstance()->Get(base + path, taskId, this, nullptr, kPaperTimeoutMs, QVariant());
}

// Settles one check: removes the card if its paper is denied, lowers the flag, and finishes once
// no check is open. SendExistCheck also calls it directly with code -1 and no data, which counts
// as a failed transfer.
void EnterClassDetailTask::OnExistReply(unsigned long taskId, int resCode, const QByteArray& data)
{
    // A check that never got an answer says nothing about the paper: the
    // card stays (only a readable answer without true removes it).
    const bool transferFailed = resCode != 0 || data.isEmpty();
    bool exists = false;
    if (!transferFailed) {
        QJsonObject root;
        if (JsonHelper::ParseJson(data, root)) {
            const QJsonValue value = root.value(QStringLiteral("isExisted"));
            // Only a JSON true counts. The text "true" or the number 1 leaves exists false, and
            // the card goes.
            exists = value.isBool() && value.toBool();
        } else {
            QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                      QStringLiteral(" ReadJson json = %1").arg(Body(data)));
        }
    } else {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::OnNetworkResponse"), LogLevel::Info,
                  QStringLiteral("paper check %1 failed in transfer, res_code = %2: card kept")
                      .arg(taskId)
                      .arg(resCode));
    }
    // Lowered whatever the outcome, since a flag left up would hold the signal back for good.
    if (taskId == kPaperExist) {
        m_waitPaperExist = false;
    } else {
        m_waitReviewExist = false;
    }
    if (!exists && !transferFailed && m_detail) {
        // The same pairing as in ParseNodeList: the paper check belongs to type 3, the review
        // check to type 5. Only the first card of that type is removed.
        const int type = taskId == kPaperExist ? 3 : 5;
        for (int i = 0; i < m_detail->nodeList.size(); ++i) {
            if (m_detail->nodeList[i]->type == type) {
                m_detail->nodeList.removeAt(i);
                break;
            }
        }
        // Closes the gap left by the removed card: indexes 1, 2, 3, 4 without the second card
        // become 1, 2, 3.
        for (int i = 0; i < m_detail->nodeList.size(); ++i) {
            m_detail->nodeList[i]->index = i + 1;
        }
    }
    if (!m_waitPaperExist && !m_waitReviewExist) {
        Finish();
    }
}

// The order matters: ParseNodeList looks at detail.playback to decide on type 4 cards. A lesson
// may have no playback, so that result is ignored, while a failure of either other step rejects
// the detail.
bool EnterClassDetailTask::ParseClassDetail(const QJsonObject& res, QZCourseDetail& detail)
{
    if (!ParseClassBaseDetail(res, detail)) {
        return false;
    }
    ParseClassPlayback(res, detail);
    return ParseNodeList(res, detail);
}

// An unreadable cover, course name, start, end or service time rejects the whole detail. A bad
// teacher name or picture is only logged, and the type name, report URL and status are read
// without any check.
bool EnterClassDetailTask::ParseClassBaseDetail(const QJsonObject& res, QZCourseDetail& detail)
{
    const char* fn = "ParseClassBaseDetail";
    if (!ReadText(res, QStringLiteral("courseCover"), detail.courseCover)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node courseCover fail"));
        return false;
    }
    if (!ReadText(res, QStringLiteral("teachName"), detail.teachName)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node teachName fail"));
    }
    if (!ReadText(res, QStringLiteral("teachPic"), detail.teachPic)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node teachPic fail"));
    }
    ReadText(res, QStringLiteral("courseTypeName"), detail.courseTypeName);
    if (!ReadText(res, QStringLiteral("courseName"), detail.courseName)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node courseName fail"));
        return false;
    }
    if (!JsonHelper::GetValue(res, QStringLiteral("startTime"), detail.startTime)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node startTime fail"));
        return false;
    }
    if (!JsonHelper::GetValue(res, QStringLiteral("endTime"), detail.endTime)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node endTime fail"));
        return false;
    }
    ReadText(res, QStringLiteral("expReportUrl"), detail.expReportUrl);
    ReadText(res, QStringLiteral("status"), detail.status);
    if (!JsonHelper::GetValue(res, QStringLiteral("serviceTime"), detail.serviceTime)) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node serviceTime fail"));
        return false;
    }
    // Preset because the key is optional and the read below is not checked.
    detail.isExpiredCoursePlayback = 0;
    JsonHelper::GetValue(res, QStringLiteral("isExpiredCoursePlayback"), detail.isExpiredCoursePlayback);
    return true;
}

// Takes the first menu whose type is lookBack and ignores the rest. On false, detail.playback is
// null, which ParseNodeList accepts.
bool EnterClassDetailTask::ParseClassPlayback(const QJsonObject& res, QZCourseDetail& detail)
{
    detail.playback.reset();
    const QJsonValue menus = res.value(QStringLiteral("menus"));
    if (!menus.isArray()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("parse node menus"));
        return false;
    }
    for (const QJsonValue& element : menus.toArray()) {
        // An element that is not an object becomes an empty one, has no matching type and is
        // skipped.
        const QJsonObject menu = element.toObject();
        QString type;
        if (!ReadText(menu, QStringLiteral("type"), type) || type != QLatin1String("lookBack")) {
            continue;
        }
        auto playback = QSharedPointer<QZCoursePlayback>::create();
        playback->type = type;
        JsonHelper::GetValue(menu, QStringLiteral("isShow"), playback->isShow);
        ReadText(menu, QStringLiteral("text"), playback->text);
        ReadText(menu, QStringLiteral("videoUrl"), playback->videoUrl);
        const QJsonValue multi = menu.value(QStringLiteral("multiVideoUrl"));
        if (multi.isArray()) {
            for (const QJsonValue& address : multi.toArray()) {
                // An entry that is not a string is kept as an empty string, so positions in the
                // list still match the reply.
                playback->multiVideoUrl.append(address.isString() ? address.toString() : QString());
            }
        }
        JsonHelper::GetValue(menu, QStringLiteral("status"), playback->status);
        ReadText(menu, QStringLiteral("statusText"), playback->statusText);
        ReadText(menu, QStringLiteral("clickTip"), playback->clickTip);
        ReadText(menu, QStringLiteral("h5CoursePlayback"), playback->h5CoursePlayback);
        JsonHelper::GetValue(menu, QStringLiteral("isUseH5Url"), playback->isUseH5Url);
        detail.playback = playback;
        return true;
    }
    return false;
}

// Builds the card list and raises the wait flags. A card that is not to be shown is skipped, but
// one with an unreadable required key rejects the whole detail.
bool EnterClassDetailTask::ParseNodeList(const QJsonObject& res, QZCourseDetail& detail)
{
    const char* fn = "ParseNodeList";
    // Reads one settings object. A missing or empty object leaves isOld at -1. The URL is read
    // only when isOld is 1, and from the top level of res, not from the settings object.
    auto settings = [&res](const QString& object, const QString& urlKey, int& isOld, QString& url) {
        isOld = -1;
        const QJsonObject part = res.value(object).toObject();
        if (!part.isEmpty()) {
            JsonHelper::GetValue(part, QStringLiteral("isOld"), isOld);
        }
        if (isOld == 1) {
            ReadText(res, urlKey, url);
        }
    };
    int previewIsOld = -1;
    int workIsOld = -1;
    QString previewUrl;
    QString reviewUrl;
    // The preview settings serve cards of type 3, the work settings those of type 5.
    settings(QStringLiteral("preview"), QStringLiteral("previewUrl"), previewIsOld, previewUrl);
    settings(QStringLiteral("work"), QStringLiteral("reviewUrl"), workIsOld, reviewUrl);

    const QJsonValue list = res.value(QStringLiteral("nodeList"));
    if (!list.isArray()) {
        QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("parse node nodeList"));
        return false;
    }
    const QJsonArray nodes = list.toArray();
    for (int i = 0; i < nodes.size(); ++i) {
        const QJsonObject element = nodes.at(i).toObject();
        auto node = QSharedPointer<QZCourseDetailNode>::create();
        if (!JsonHelper::GetValue(element, QStringLiteral("type"), node->type)) {
            QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("parse nodeList node type fail"));
            return false;
        }
        // Without a lookBack menu the playback is null and the card stays; only a playback with
        // isShow 0 hides it. The test comes before the other keys are read, so a hidden card
        // cannot reject the detail through them.
        if (node->type == 4 && detail.playback && detail.playback->isShow == 0) {
            continue;
        }
        if (!ReadText(element, QStringLiteral("name"), node->name)) {
            QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("parse nodeList node name fail"));
            return false;
        }
        if (!JsonHelper::GetValue(element, QStringLiteral("status"), node->status)) {
            QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("parse nodeList node status fail"));
            return false;
        }
        if (!JsonHelper::GetValue(element, QStringLiteral("awardType"), node->awardType)) {
            QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("parse nodeList node awardType fail"));
            return false;
        }
        if (!JsonHelper::GetValue(element, QStringLiteral("awardNum"), node->awardNum)) {
            QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("parse nodeList node awardNum fail"));
            return false;
        }
        if (node->type == 3 || node->type == 5) {
            const bool preview = node->type == 3;
            const int isOld = preview ? previewIsOld : workIsOld;
            // No usable settings for this kind of card, so it is left out and the rest of the list
            // goes on.
            if (isOld < 0) {
                continue;
            }
            // 0 uses the card's own url, which is then required, and asks for an exist check. 1
            // uses the shared URL read above. Another value, say 2, keeps the card with an empty
            // URL.
            if (isOld == 0) {
                node->isOld = false;
                (preview ? m_waitPaperExist : m_waitReviewExist) = true;
                if (!ReadText(element, QStringLiteral("url"), node->url)) {
                    QZ_LOG_FN(QStringLiteral("EnterClassDetailTask::") + QLatin1String(fn), LogLevel::Info,
                              QStringLiteral("parse nodeList node url fail"));
                    return false;
                }
            } else {
                node->url = isOld == 1 ? (preview ? previewUrl : reviewUrl) : QString();
            }
        } else {
            // For the other types the url is optional: a card without one is still listed.
            ReadText(element, QStringLiteral("url"), node->url);
        }
        // The position in the reply, counted from 1. A skipped card still uses up its number: if
        // the first of three is skipped, the others get 2 and 3.
        node->index = i + 1;
        detail.nodeList.append(node);
    }
    return true;
}

// Ends the task once. The flag goes up before the signal, so a slot that leads back here returns
// at once. Deletion is deferred because callers further up the stack are still running inside this
// object.
void EnterClassDetailTask::Finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Carries null when the fetch or the parse failed, so receivers must test the pointer.
    emit SignalFinishedRequestClassDetail(m_detail);
    deleteLater();
}
