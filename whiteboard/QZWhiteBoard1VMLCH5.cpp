/*
 * Carries class data between the courseware page and the class managers, in both directions. Page
 * calls enter at OnJSCallCPlus, are parsed as JSON there or in a handler, and leave as requests
 * through the sub-class manager or the class manager. Answers and notices come back through the
 * sink callbacks, which check them and pass them to the page with CallJsImpl, ids and counts
 * written as strings. The two directions share no pending-request state: an online-count answer is
 * recognised by its tag alone. A good load end must come before a transfer, because that is where
 * the class context sent with it is built.
 */
#include "QZWhiteBoard1VMLCH5.h"

#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgr.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonObject>

namespace {

// What the page reads itself, for the rule walk and the one check before
// the page hears it.
const classrules::SinkHandler kPageStorage(classrules::ClassData::Message,
                                           classrules::kBoardPageStorageMessage);
const classrules::SinkHandler kPageTransfer(classrules::ClassData::Message,
                                            classrules::kBoardPageTransferMessage);

// May return null, so each caller tests the pointer before using it.
IClassMgrLC* SubClassMgr()
{
    return SVCManager::GetInstance()->GetClassMgrLC();
}

// What the page knows of a key or uid: its low 32 bits, signed.
QString Low32(int64_t value)
{
    // Drops everything above bit 31 and reads bit 31 as the sign: 4294967301 (2^32 + 5) becomes
    // "5", and 4294967295 becomes "-1".
    return QString::number(
        static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(value) & 0xFFFFFFFFu)));
}

QString Unsigned(int64_t value)
{
    // Keeps all 64 bits, unlike Low32, so a stored -1 comes out as "18446744073709551615".
    return QString::number(static_cast<quint64>(value));
}

} // namespace

QZWhiteBoard1VMLCH5::QZWhiteBoard1VMLCH5(QWidget* parent) : QZWhiteBoard1VMVH5(parent)
{
    // The manager is handed this object's own pointer, so the destructor has to take it out again;
    // otherwise a later callback would reach a destroyed board.
    if (IClassMgrLC* mgr = SubClassMgr()) {
        mgr->AddSink(this);
    }
}

QZWhiteBoard1VMLCH5::~QZWhiteBoard1VMLCH5()
{
    if (IClassMgrLC* mgr = SubClassMgr()) {
        mgr->RemoveSink(this);
    }
}

void QZWhiteBoard1VMLCH5::OnJSCallCPlus(QString strUrl, QString strId, QString strContent)
{
    // Ids are matched without regard to case, so "StarData" and "stardata" both reach the star
    // handler.
    if (strId.compare(QLatin1String("starData"), Qt::CaseInsensitive) == 0) {
        H5StarData(strContent);
    } else if (strId.compare(QLatin1String("memberNum"), Qt::CaseInsensitive) == 0) {
        H5MemberNum(strContent);
    } else if (strId.compare(QLatin1String("transferData"), Qt::CaseInsensitive) == 0) {
        H5TransferData(strContent);
    } else {
        // The qualified call goes straight to QZWhiteBoardH5, so an override in the direct base
        // class is not run for these ids.
        QZWhiteBoardH5::OnJSCallCPlus(strUrl, strId, strContent);
    }
}

void QZWhiteBoard1VMLCH5::OnLoadEnd(QString strUrl, bool bMain, int status)
{
    QZWhiteBoardH5::OnLoadEnd(strUrl, bMain, status);
    // After an error answer the context keeps its previous text, which is empty if no load has
    // succeeded yet.
    if (!IsErrorAnswer(bMain, status)) {
        RebuildClassContext();
    }
}

void QZWhiteBoard1VMLCH5::RebuildClassContext()
{
    // Without a course or user the old context stays as it is rather than being cleared.
    if (course_ == nullptr || user_ == nullptr) {
        return;
    }
    // The numbers unquoted, in this key order.
    m_strClassContext = QStringLiteral(R"({"cid":%1,"cstage":%2,"ctype":%3,"scid":%4,"uid":%5})")
                            .arg(course_->GetCourseKey())
                            .arg(static_cast<quint32>(course_->GetSubClassType()))
                            .arg(static_cast<quint32>(course_->GetCourseStyle()))
                            .arg(course_->GetSubClassKey())
                            .arg(user_->GetUID());
}

void QZWhiteBoard1VMLCH5::H5MemberNum(const QString& content)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("H52C QZWhiteBoard1VMLCH5::H5MemberNum strContent = %1").arg(content));
    if (course_ == nullptr || user_ == nullptr) {
        return;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        PageLogError(QStringLiteral("H5MemberNum"), content,
                     QStringLiteral("QZWhiteBoard1VMLCH5::H5MemberNum json prase fail"));
        return;
    }
    qint64 cid = 0;
    if (!JsonHelper::GetValue(object, QStringLiteral("CID"), cid)) {
        return;
    }
    // Class keys carry the course style in their top byte, while the page sends the number without
    // it. With style 2 and CID 5 the key is (2 << 56) | 5 = 144115188075855877, which can then be
    // compared with the course's own keys.
    const quint64 key = (static_cast<quint64>(static_cast<qint64>(course_->GetCourseStyle())) << 56) |
                        static_cast<quint64>(cid);
    SubClassGetOnlineUserCount_C2S request;
    request.classKey = course_->GetCourseKey();
    // The sub class is tested first, so if both keys were equal the request would be for the sub
    // class. Scope 0 names its one sub class in the list; scope 1 leaves the list empty and relies
    // on classKey.
    if (key == course_->GetSubClassKey()) {
        request.scope = 0;
        request.subClassCount = 1;
        request.subClassKeys = {course_->GetSubClassKey()};
    } else if (key == course_->GetCourseKey()) {
        request.scope = 1;
        request.subClassCount = 0;
    } else {
        QZ_LOG(
            LogLevel::Warning,
            QStringLiteral("memberNum for %1, neither this class nor its own sub class: not asked").arg(cid));
        return;
    }
    // OnSubClassGetOnlineUserCount drops answers without this tag, so a request sent without it
    // would never show on the page.
    request.requesterTag = kRequesterTag;
    if (IClassMgrLC* mgr = SubClassMgr()) {
        mgr->SubClassGetOnlineUserCount(request);
    }
}

void QZWhiteBoard1VMLCH5::H5TransferData(const QString& content)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("H52C QZWhiteBoard1VMLCH5::H5TransferData strContent = %1").arg(content));
    if (course_ == nullptr || user_ == nullptr) {
        return;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        PageLogError(QStringLiteral("H5TransferData"), content,
                     QStringLiteral("QZWhiteBoard1VMLCH5::H5TransferData json prase fail"));
        return;
    }
    for (const char* key : {"BroadcastType", "TargetUidVec", "TargetUidNum", "TransferTypeNum",
                            "TransferTypeVec", "StringData"}) {
        // Only presence is required here: a key whose value is null passes and is dealt with
        // below, while a missing key ends the call with nothing sent.
        if (!object.contains(QLatin1String(key))) {
            return;
        }
    }
    ClassTransferData_C2S request;
    qint32 broadcast = 0;
    if (object.value(QStringLiteral("BroadcastType")).isNull()) {
        // A page that names no addressing speaks to the whole class.
        broadcast = static_cast<qint32>(imora::BroadcastType::Class);
    } else if (!JsonHelper::GetValue(object, QStringLiteral("BroadcastType"), broadcast)) {
        // A value that is present but unreadable becomes 0, not the whole-class addressing that
        // null gets.
        broadcast = 0;
    }
    // Only the low byte travels, as a signed value: 257 becomes 1 and 200 becomes -56.
    request.broadcastType = static_cast<int8_t>(broadcast & 0xFF);
    request.classId = static_cast<int64_t>(course_->GetCourseKey());
    request.srcSubClassId = static_cast<int64_t>(course_->GetSubClassKey());
    request.targetSubClassIds = {request.srcSubClassId};
    request.targetSubClassCount = 1;
    request.targetUserIds = ReadUidList(object.value(QStringLiteral("TargetUidVec")));
    // Null or unreadable elements are skipped and the rest keep their order. Each type is cut to
    // its low 16 bits, so 65537 becomes 1.
    for (const QJsonValue element : object.value(QStringLiteral("TransferTypeVec")).toArray()) {
        quint64 type = 0;
        if (!element.isNull() && ReadUnsigned(element, type)) {
            request.transferTypes.push_back(static_cast<int16_t>(type & 0xFFFF));
        }
    }
    qint32 count = 0;
    // Both counts come from the page's own fields and are not recomputed from the lists; an
    // unreadable one becomes 0.
    request.targetUserCount = JsonHelper::GetValue(object, QStringLiteral("TargetUidNum"), count) ? count : 0;
    request.transferTypeCount =
        JsonHelper::GetValue(object, QStringLiteral("TransferTypeNum"), count) ? count : 0;
    const QJsonValue text = object.value(QStringLiteral("StringData"));
    // The page's text travels as the key and the class context as the value.
    // OnClassTransferDataNotify reads the key back as "StringData", so the two must not be
    // swapped.
    request.key = text.isString() ? text.toString().toStdWString() : std::wstring();
    request.value = m_strClassContext.toStdWString();
    if (IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr()) {
        mgr->ClassTransferData(&request);
    }
}

int QZWhiteBoard1VMLCH5::OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& data)
{
    if (static_cast<uint32_t>(data.requesterTag) != kRequesterTag) {
        return -1;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoard1VMLCH5::OnSubClassGetOnlineUserCount"));
    // Low32 takes off the style byte that H5MemberNum put on: key 144115188075855877 goes back to
    // the page as "5", the number it asked with.
    const auto send = [this](int64_t key, int32_t count) {
        CallJsImpl(QStringLiteral("memberNum"),
                   QJsonValue(QJsonObject{{QStringLiteral("CID"), Low32(key)},
                                          {QStringLiteral("CurrentNum"), QString::number(count)}}));
    };
    if (data.scope == 1) {
        send(data.classKey, data.classOnlineCount);
    } else if (data.scope == 0) {
        // The page gets one "memberNum" call for each group, and none when the list is empty. A
        // scope other than 0 or 1 sends nothing and still returns 0.
        for (const auto& entry : data.groups) {
            send(entry.subClassKey, entry.onlineCount);
        }
    }
    return 0;
}

int QZWhiteBoard1VMLCH5::OnClassTransferDataNotify(const ClassTransferDataNotify* data)
{
    if (data == nullptr) {
        return 0;
    }
    // Notices of another source type end here, which is why "SourceType" below can be the constant
    // 1.
    if (data->sourcetype_ != 1) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("QZWhiteBoard1VMLCH5::OnClassTransferDataNotify data.sourcetype_(%1) != 1")
                   .arg(data->sourcetype_));
        return 0;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZWhiteBoard1VMLCH5::OnClassTransferDataNotify data.sourcetype_ == 1"));
    const QString key = QString::fromStdWString(data->key);
    // The rules judge the text together with its sender's id, and this must come before
    // CallJsImpl; a refused message is dropped and still returns 0.
    if (!kPageTransfer.MayPassToPage(RuleMembers(), classrules::ClassData::Transfer, key,
                                     static_cast<quint64>(data->srcUserId))) {
        return 0;
    }
    QJsonObject object;
    object[QStringLiteral("BroadcastType")] = QString::number(static_cast<quint8>(data->broadcastType));
    object[QStringLiteral("SourceUID")] = Low32(data->srcUserId);
    object[QStringLiteral("StringData")] = key;
    object[QStringLiteral("SourceType")] = 1;
    CallJsImpl(QStringLiteral("transferData"), QJsonValue(object));
    return 0;
}

int QZWhiteBoard1VMLCH5::OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data)
{
    if (data == nullptr) {
        return 0;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZWhiteBoard1VMLCH5::OnConsistentStorageNotify"));
    QJsonArray entries;
    for (const KeyValueEx& item : data->items) {
        // Each item is judged by its own key and owner, so one refused entry does not hold back
        // the others in the same notice.
        if (!kPageStorage.MayPassToPage(RuleMembers(), classrules::ClassData::Storage,
                                        QString::fromStdWString(item.key),
                                        static_cast<quint64>(item.ownerId))) {
            continue;
        }
        // The stored text as it is, never read as JSON.
        entries.append(QJsonObject{{QStringLiteral("key"), QString::fromStdWString(item.key)},
                                   {QStringLiteral("value"), QString::fromStdWString(item.value)},
                                   {QStringLiteral("ownerUID"), Unsigned(item.ownerId)}});
    }
    // Tells a notice whose items were all refused from one that arrived empty. Three items all
    // refused send nothing, while a notice with no items still reaches the page with its operation
    // and an empty "data" array.
    if (entries.isEmpty() && !data->items.empty()) {
        return 0;
    }
    CallJsImpl(QStringLiteral("gSetData"),
               QJsonValue(QJsonObject{
                   {QStringLiteral("CID"), Unsigned(data->classId)},
                   {QStringLiteral("operate"), QString::number(static_cast<quint8>(data->operate))},
                   {QStringLiteral("data"), entries}}));
    return 0;
}
