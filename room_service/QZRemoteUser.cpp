/*
 * Turns a member's class entry record into a user record, wraps that record with live state, and
 * keeps the members in an ordered list. Init takes the plain fields first and then lets
 * ReadUserData refine them from the JSON user data, so the JSON wins where it has a usable value.
 * QZRemoteUserObject works on its own copy of the record and adds rights, hand state and a local
 * image. QZRemoteUserList holds the arrival order and a map by user id, changed together under one
 * mutex.
 */
#include "QZRemoteUser.h"

#include "imora/ClassEntryRecords.h"
#include "log/LogManager.h"
#include "strategy/STRUNAManager.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// A text value: a JSON string as it is, null as the empty text; any other
// kind is not found.
bool ReadText(const QJsonObject& object, const QString& key, QString& out)
{
    QJsonValue v;
    if (!JsonHelper::FindValue(object, key, v)) {
        return false;
    }
    if (v.isString()) {
        out = v.toString();
        return true;
    }
    if (v.isNull()) {
        out.clear();
        return true;
    }
    return false;
}

// An integer value: a number as its integer, a text as a decimal number (0
// when it holds none); null and every other kind are not found.
bool ReadInt(const QJsonObject& object, const QString& key, qint32& out)
{
    QJsonValue v;
    if (!JsonHelper::FindValue(object, key, v)) {
        return false;
    }
    if (v.isDouble()) {
        out = static_cast<qint32>(v.toDouble());
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        const qint32 n = v.toString().trimmed().toInt(&ok);
        // " 12 " gives 12, while "abc" gives 0 and still counts as found, so the caller overwrites
        // its value with 0.
        out = ok ? n : 0;
        return true;
    }
    return false;
}

// The user data as an object with at least one key.
bool ParseObject(const QString& text, QJsonObject& out)
{
    QJsonObject parsed;
    // On failure out keeps what it had.
    if (!JsonHelper::ParseJson(text.toUtf8(), parsed) || parsed.isEmpty()) {
        return false;
    }
    out = parsed;
    return true;
}

// Only the text "1" switches a feature on; a JSON number 1 or true is no text for ReadText and
// gives false.
bool SupportFlag(const QJsonObject& object, const char* key)
{
    QString text;
    return ReadText(object, QLatin1String(key), text) && text == QLatin1String("1");
}

} // namespace

QZRemoteUser::QZRemoteUser(const ClassEnterMember* entry)
{
    Init(entry);
}

// Codes without a case, such as 0, 12 and 13, map to 0.
int QZRemoteUser::MapDeviceType(quint8 code)
{
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 101;
    case 3:
        return 102;
    case 4:
        return 201;
    case 5:
        return 400;
    case 6:
        return 401;
    case 7:
        return 700;
    case 8:
        return 601;
    case 9:
        return 602;
    case 10:
        return 501;
    case 11:
        return 502;
    case 14:
        return 801;
    case 15:
        return 800;
    case 16:
        return 300;
    default:
        return 0;
    }
}

// False does not mean an untouched record: with a non-null entry the id, name, device type and
// roles are set even when the user data cannot be parsed.
bool QZRemoteUser::Init(const ClassEnterMember* entry)
{
    if (entry == nullptr) {
        return false;
    }
    uid = static_cast<USERID>(entry->uid);
    nickName = QString::fromStdWString(entry->name);
    const QString data = QString::fromStdWString(entry->info);
    QJsonObject object;
    if (ParseObject(data, object)) {
        userData = data;
    } else {
        QZ_LOG_FN(QStringLiteral("QZRemoteUser::Init"), LogLevel::Plain,
                  QStringLiteral("CQZRemoteUser::Init static json err :%1").arg(data));
        // The empty text makes ReadUserData return false below, and GetUserJson has no damaged
        // text to hand out.
        userData.clear();
    }
    deviceType = MapDeviceType(static_cast<quint8>(entry->attr4));
    // The top byte of the id is the default role: 0x0200000000000001 gives 2. ReadUserData may
    // replace it, so it has to be set before that call.
    role = static_cast<qint32>(uid >> 56);
    switch (static_cast<quint8>(entry->attr3)) {
    case 0:
        courseRole = 0;
        break;
    case 1:
    case 3:
        courseRole = 1;
        break;
    // Other values leave courseRole as it was.
    default:
        break;
    }
    return ReadUserData();
}

// Adds to and overwrites the record, never resetting it: a key that is missing or of the wrong
// kind leaves its field alone. False only when there is no usable JSON object.
bool QZRemoteUser::ReadUserData()
{
    QJsonObject object;
    if (userData.isEmpty() || !ParseObject(userData, object)) {
        return false;
    }
    QString text;
    if (ReadText(object, QStringLiteral("qz_version"), text)) {
        VersionUtils::StringToVersion(text, version);
    }

    QJsonValue list;
    if (JsonHelper::FindValue(object, QStringLiteral("featrues"), list) && list.isArray()) {
        // Items that are empty or no text are skipped. The single support flags below add to the
        // same map, so a feature named in both places is entered once.
        for (const QJsonValue& item : list.toArray()) {
            if (item.isString() && !item.toString().isEmpty()) {
                features.insert(item.toString(), true);
            }
        }
    }
    if (SupportFlag(object, "support_changebook")) {
        features.insert(QStringLiteral("changebook"), true);
    }
    // While the VDDECORATION node is on, videodress is not added here, whatever the user's flag
    // says.
    if (!STRUNAManager::GetInstance()->GetSTRUNANodeEnable(QStringLiteral("VDDECORATION"), false) &&
        SupportFlag(object, "support_videodress")) {
        features.insert(QStringLiteral("videodress"), true);
    }
    if (SupportFlag(object, "support_emoji")) {
        features.insert(QStringLiteral("emoji"), true);
    }
    if (SupportFlag(object, "support_video_zoomout")) {
        features.insert(QStringLiteral("video_zoomout"), true);
    }
    if (SupportFlag(object, "support_1v1h5book")) {
        features.insert(QStringLiteral("1v1h5book"), true);
    }
    if (SupportFlag(object, "support_1v1_video_wall")) {
        features.insert(QStringLiteral("1v1_video_wall"), true);
    }

    QJsonValue user;
    if (JsonHelper::FindValue(object, QStringLiteral("user"), user) && user.isObject()) {
        const QJsonObject u = user.toObject();
        if (ReadText(u, QStringLiteral("sex"), text)) {
            // Every text but "woman" gives 1, the empty text of a JSON null included; without the
            // key sex stays as it was.
            sex = text == QLatin1String("woman") ? 0 : 1;
        }
        ReadText(u, QStringLiteral("smallimage"), smallImage);
        ReadText(u, QStringLiteral("real_name"), realName);
        qint32 value = 0;
        // -1 stands for no role given and keeps the one taken from the id.
        if (ReadInt(u, QStringLiteral("role"), value) && value != -1) {
            role = value;
        }
    }
    QJsonValue user2;
    if (JsonHelper::FindValue(object, QStringLiteral("user2"), user2) && user2.isObject()) {
        const QJsonObject u = user2.toObject();
        qint32 value = 0;
        // courseRole2 is taken as it is and has precedence; the older-style numbers of courseRole
        // are translated. So courseRole2 176 and courseRole 3 both end as 176.
        if (ReadInt(u, QStringLiteral("courseRole2"), value)) {
            courseRole = value;
        } else if (ReadInt(u, QStringLiteral("courseRole"), value)) {
            switch (value) {
            case 1:
                courseRole = 0;
                break;
            case 2:
                courseRole = 1;
                break;
            case 3:
                courseRole = 176;
                break;
            case 4:
                courseRole = 192;
                break;
            case 5:
                courseRole = 240;
                break;
            default:
                courseRole = -1;
                break;
            }
            // An unlisted value falls back to role, which the user object above may just have set;
            // that object must therefore be read first.
            if (courseRole == -1) {
                courseRole = role;
            }
        }
    }
    return true;
}

// Null puts a default record in place; the live state kept outside the record is not touched.
void QZRemoteUserObject::SetUserInfo(const QZRemoteUser* record)
{
    m_record = record != nullptr ? *record : QZRemoteUser();
}

quint64 QZRemoteUserObject::GetClientVersion()
{
    quint64 packed = 0;
    m_record.version.GetVersion(packed);
    return packed;
}

// Kind 0 gives the user data as stored, kind 1 the same object with a "dynamic" part built from
// the current state, and any other kind an empty text.
QString QZRemoteUserObject::GetUserJson(int kind)
{
    if (kind == 0) {
        return m_record.userData;
    }
    if (kind != 1) {
        return QString();
    }
    m_userJsonCache.clear();
    QJsonObject object;
    if (JsonHelper::ParseJson(m_record.userData.toUtf8(), object)) {
        QJsonObject dynamic;
        dynamic.insert(QStringLiteral("localimage"), m_localImage);
        dynamic.insert(QStringLiteral("device"), GetDeviceType());
        dynamic.insert(QStringLiteral("handstate"), static_cast<int>(GetHandState()));
        dynamic.insert(QStringLiteral("right"), static_cast<qint64>(GetRight()));
        dynamic.insert(QStringLiteral("online"), 1);
        // Unparsable user data gives "{}", without the dynamic part.
        object.insert(QStringLiteral("dynamic"), dynamic);
    } else {
        object = QJsonObject();
    }
    m_userJsonCache = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return m_userJsonCache;
}

void QZRemoteUserObject::ChangeRight(quint32 setBits, quint32 clearBits)
{
    quint32 current = m_right.load();
    // A failed exchange reloads current, so a change made by another thread meanwhile is kept and
    // the new value is worked out again. Clearing comes before setting: a bit in both masks ends
    // up set. From 0110, setting 0001 and clearing 0010 gives 0101.
    while (!m_right.compare_exchange_weak(current, (current & ~clearBits) | setBits)) {
    }
}

void QZRemoteUserObject::SetHandState(EHandState state)
{
    m_handState = static_cast<qint32>(state);
    // Counts each call with this state, even a repeated one; other states leave the count and the
    // mark as they are.
    if (state == HAND_STATE_ON_MIC) {
        ++m_handUpCount;
        m_raisedHand = true;
    }
}

void QZRemoteUserObject::SetLocalImage(const QString& path)
{
    if (Tools::IsExist(path)) {
        m_localImage = path;
    }
}

QZRemoteUserList::~QZRemoteUserList()
{
    Clear();
}

bool QZRemoteUserList::AddUser(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull()) {
        return false;
    }
    // Read before the pointer is moved away, and before the lock is taken.
    const USERID uid = user->GetUID();
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_members.find(uid);
    if (it == m_members.end()) {
        m_order.push_back(uid);
        m_members.emplace(uid, std::move(user));
    } else {
        // A known id gets the new object but keeps its place in the order; pushing it again would
        // list it twice.
        it->second = std::move(user);
    }
    return true;
}

bool QZRemoteUserList::RemoveUser(USERID uid)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_members.find(uid);
    if (it == m_members.end()) {
        return false;
    }
    auto pos = std::find(m_order.begin(), m_order.end(), uid);
    if (pos != m_order.end()) {
        m_order.erase(pos);
    }
    m_members.erase(it);
    return true;
}

void QZRemoteUserList::GetCount(qint32* count)
{
    if (count == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    *count = static_cast<qint32>(m_order.size());
}

bool QZRemoteUserList::GetUserAt(quint32 position, QSharedPointer<IQZRemoteUser>& user)
{
    USERID uid = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (position >= m_order.size()) {
            return false;
        }
        uid = m_order[position];
    }
    // FindUser takes the same mutex, so the lock above must be released first. A user removed in
    // between gives false.
    return FindUser(uid, user);
}

bool QZRemoteUserList::FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_members.find(uid);
    if (it == m_members.end()) {
        return false;
    }
    // The caller shares ownership, so the member stays alive even if it is removed from the list
    // afterwards.
    user = it->second;
    return true;
}

void QZRemoteUserList::Clear()
{
    std::map<USERID, QSharedPointer<IQZRemoteUser>> dropped;
    {
        std::lock_guard<std::mutex> g(m_lock);
        dropped.swap(m_members);
        m_order.clear();
    }
    // Members are released outside the lock: a member's destructor may be
    // anyone's code.
}

// Unlike AddUser, this never adds: an unknown id gives false, and a known one keeps its position.
bool QZRemoteUserList::UpdateUser(USERID uid, QSharedPointer<IQZRemoteUser> user)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_members.find(uid);
    if (it == m_members.end()) {
        return false;
    }
    it->second = std::move(user);
    return true;
}
