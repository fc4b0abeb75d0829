/*
 * Turns an engine's device object into a record whose id is computed from text rather than taken
 * from the engine. Init copies the id text, name and flags, builds a description from the kind of
 * device and the id text, and passes that description to MakeDeviceId. The getters then serve the
 * stored copies, so the device pointer is not kept.
 */
#include "QZDevice.h"

#include "avrt/AVInterfaces.h"
#include "log/LogManager.h"

#include <QUuid>
#include <cstring>

namespace {

QString FromWide(const char16_t* text)
{
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

} // namespace

quint64 MakeDeviceId(int engineType, const QString& key)
{
    quint32 h = 0;
    for (const QChar c : key) {
        const ushort unit = c.unicode();
        const unsigned char bytes[2] = {static_cast<unsigned char>(unit & 0xFF),
                                        static_cast<unsigned char>(unit >> 8)};
        for (const unsigned char b : bytes) {
            // Zero bytes add nothing, not even a shift, so "AB" hashes as 0x41, then 0x410 + 0x42
            // = 0x452.
            if (b == 0) {
                continue;
            }
            h = (h << 4) + b;
            // Folding the top four bits back in and clearing them keeps h below 2^28.
            const quint32 g = h & 0xF0000000u;
            if (g != 0) {
                h ^= g >> 24;
                h ^= g;
            }
        }
    }
    // Types 12 and 8 share one upper half, so the same key gives the same id under both.
    const quint32 engine = engineType == 12 ? 8u : quint32(engineType);
    return (DEVICEID(engine) << 32) | h;
}

void QZDevice::GetGuid(void* guid)
{
    if (guid != nullptr) {
        // The caller's buffer must hold at least 16 bytes.
        std::memcpy(guid, m_guid, sizeof(m_guid));
    }
}

bool QZDevice::Init(int engineType, AVRT::IAVDevice* device)
{
    if (device == nullptr) {
        return false;
    }
    m_sdkType = engineType;
    const AVRT::EAVDeviceType type = device->GetType();
    if (type != AVRT::AVDeviceCamera && type != AVRT::AVDeviceMic && type != AVRT::AVDeviceSpeaker) {
        return true;
    }
    const QString idText = FromWide(device->GetIDText());
    // A text that is not a GUID leaves the zero GUID.
    const QUuid uuid(idText);
    if (!uuid.isNull()) {
        std::memcpy(m_guid, &uuid.data1, 4);
        std::memcpy(m_guid + 4, &uuid.data2, 2);
        std::memcpy(m_guid + 6, &uuid.data3, 2);
        std::memcpy(m_guid + 8, uuid.data4, 8);
    }
    m_displayName = FromWide(device->GetName());
    m_onlyId = QStringLiteral("%1").arg(idText);
    if (type == AVRT::AVDeviceCamera) {
        m_kind = 1;
        m_strOriginDesc = QStringLiteral("Video_Input_%1").arg(idText);
        QZ_LOG(LogLevel::Plain, QStringLiteral("m_strOriginDesc %1").arg(m_strOriginDesc));
    } else {
        m_kind = 2;
        // Cameras keep direction 0 as microphones do; only m_kind tells them apart.
        m_direction = type == AVRT::AVDeviceSpeaker ? 1 : 0;
        m_strOriginDesc =
            QStringLiteral("Audio_%1_Device_%2")
                .arg(m_direction == 0 ? QStringLiteral("Input") : QStringLiteral("Output"), idText);
    }
    // Needs the finished description, since its prefix feeds the hash.
    m_deviceId = MakeDeviceId(engineType, m_strOriginDesc);
    m_engineId = device->GetID();
    m_isDefault = device->GetDefaultFlag1() != 0;
    m_defaultFlag2 = device->GetDefaultFlag2() != 0;
    if (m_isDefault && type == AVRT::AVDeviceMic) {
        m_defaultMicId = m_engineId;
    } else if (m_isDefault && type == AVRT::AVDeviceSpeaker) {
        m_defaultSpeakerId = m_engineId;
    }
    return true;
}
