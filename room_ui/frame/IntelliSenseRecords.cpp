#include "room_ui/IntelliSenseRecords.h"

#include "roles/ClassRoles.h"

#include "json/JsonHelper.h"
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>

namespace {

void ReadInt(const QJsonObject& group, const char* key, qint32& field)
{
    JsonHelper::GetValue(group, QString::fromLatin1(key), field);
}

bool IsOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

bool QZIntelliSense::Parse(const QString& text, bool isSelf, bool isTeacher, int classStyle)
{
    m_isSelf = isSelf;
    m_isTeacher = isTeacher;
    m_classStyle = classStyle;
    if (text.isEmpty()) {
        return false;
    }
    QJsonObject root;
    if (!JsonHelper::ParseJson(text.toUtf8(), root)) {
        return false;
    }
    quint64 uid = 0;
    if (!JsonHelper::GetValue(root, QStringLiteral("uid"), uid)) {
        return false;
    }
    m_uid = uid;
    QJsonValue mic;
    QJsonValue camera;
    QJsonValue hardware;
    QJsonValue net;
    QJsonValue speaker;
    const bool complete = JsonHelper::FindValue(root, QStringLiteral("mic"), mic) &&
                          JsonHelper::FindValue(root, QStringLiteral("camera"), camera) &&
                          JsonHelper::FindValue(root, QStringLiteral("hardware"), hardware) &&
                          JsonHelper::FindValue(root, QStringLiteral("net"), net) &&
                          JsonHelper::FindValue(root, QStringLiteral("speaker"), speaker);
    if (complete) {
        const QJsonObject m = mic.toObject();
        ReadInt(m, "right", m_mic.right);
        ReadInt(m, "isopen", m_mic.isOpen);
        ReadInt(m, "datastate", m_mic.dataState);
        const QJsonObject c = camera.toObject();
        ReadInt(c, "right", m_camera.right);
        ReadInt(c, "isopen", m_camera.isOpen);
        ReadInt(c, "datastate", m_camera.dataState);
        const QJsonObject s = speaker.toObject();
        ReadInt(s, "isopen", m_speaker.isOpen);
        ReadInt(s, "datastate", m_speaker.dataState);
        const QJsonObject h = hardware.toObject();
        ReadInt(h, "memory", m_hardware.memory);
        ReadInt(h, "cpu", m_hardware.cpu);
        const QJsonObject n = net.toObject();
        ReadInt(n, "uplinkpacketloss", m_net.uplinkPacketLoss);
        ReadInt(n, "downlinkpacketloss", m_net.downlinkPacketLoss);
        ReadInt(n, "remotecamerastate", m_net.remoteCameraState);
        ReadInt(n, "remotemicstate", m_net.remoteMicState);
        ReadInt(n, "audiodely", m_net.audioDelay);
        ReadInt(n, "netdatastate", m_net.netDataState);
    }
    bool full = true;
    if (!m_isSelf) {
        full = m_isTeacher ? false : m_classStyle != 0;
    }
    m_abnormal = (full ? FullAbnormal() : DeviceAbnormal()) ? 1 : 0;
    return complete;
}

bool QZIntelliSense::DeviceAbnormal() const
{
    return (m_mic.dataState != 0 && m_mic.dataState != kIntelliSenseUnknown) || m_mic.isOpen == 3 ||
           (m_camera.dataState != 0 && m_camera.dataState != kIntelliSenseUnknown && m_camera.isOpen != 3) ||
           m_speaker.dataState != 0 || m_speaker.isOpen == 3 || m_net.netDataState != 0;
}

bool QZIntelliSense::FullAbnormal() const
{
    return DeviceAbnormal() || m_hardware.memory != 0 || m_hardware.cpu != 0;
}

void IntelliSenseList::At(int index, std::shared_ptr<QZIntelliSense>* out) const
{
    if (out == nullptr || index < 0 || index >= Count()) {
        return;
    }
    *out = m_records[static_cast<size_t>(index)];
}

bool IntelliSenseList::Insert(const std::shared_ptr<QZIntelliSense>& record, int index)
{
    if (!record) {
        return false;
    }
    if (index == -1 || index >= Count() || index < 0) {
        m_records.push_back(record);
    } else {
        m_records.insert(m_records.begin() + index, record);
    }
    return true;
}

void IntelliSenseList::Find(quint64 uid, std::shared_ptr<QZIntelliSense>* out) const
{
    if (out == nullptr) {
        return;
    }
    for (const auto& record : m_records) {
        if (record->GetUid() == uid) {
            *out = record;
        }
    }
}

void IntelliSenseList::Remove(quint64 uid)
{
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [uid](const auto& record) { return record->GetUid() == uid; });
    if (it != m_records.end()) {
        m_records.erase(it);
    }
}

bool IntelliSenseList::AnyAbnormal() const
{
    const bool groupStyle = IsOneOf(m_classStyle, {9, 2, 16, 126});
    for (const auto& record : m_records) {
        if (groupStyle) {
            if (IsOneOf(m_ownRole, {192, 64, 65})) {
                return false;
            }
            const quint64 uid = record->GetUid();
            const bool counts =
                m_ownRole == roles::kStudent ? (uid == m_ownId || uid == m_teacherId) : uid == m_teacherId;
            if (counts && record->GetAbnormal() != 0) {
                return true;
            }
        } else if (record->GetAbnormal() != 0) {
            return true;
        }
    }
    return false;
}
