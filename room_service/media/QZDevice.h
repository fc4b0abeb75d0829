#pragma once

// One camera, microphone or speaker as the engine listed it, with the
// DEVICEID every layer above the engine uses. Made by the list readers,
// never changed after Init.

#include "bus/ServiceTypes.h"
#include "room/DeviceIds.h"

#include <QString>
#include <QtGlobal>

namespace AVRT {
struct IAVDevice;
}

class QZDevice : public IQZDevice
{
public:
    QZDevice() = default;

    int GetDirection() override { return m_direction; }
    int GetKind() override { return m_kind; }
    DEVICEID GetDeviceId() override { return m_deviceId; }
    QString GetName() override { return m_displayName; }
    void GetGuid(void* guid) override;
    QString GetOriginDesc() override { return m_strOriginDesc; }
    QString GetOnlyId() override { return m_onlyId; }
    quint64 GetEngineDeviceId() override { return m_engineId; }
    quint64 GetDevHid() override { return m_engineId; }
    bool GetDefaultFlag2() override { return m_defaultFlag2; }
    bool IsDefault() override { return m_isDefault; }
    quint64 GetDefaultMicId() override { return m_defaultMicId; }
    quint64 GetDefaultSpeakerId() override { return m_defaultSpeakerId; }

    // False only for a null device; a device of an unknown kind keeps only
    // the engine type.
    bool Init(int engineType, AVRT::IAVDevice* device);

private:
    int m_sdkType = 0;
    int m_direction = 0;
    int m_kind = 0;
    DEVICEID m_deviceId = 0;
    QString m_displayName;
    QString m_strOriginDesc;
    QString m_onlyId;
    quint64 m_engineId = 0;
    quint64 m_defaultMicId = 0;
    quint64 m_defaultSpeakerId = 0;
    unsigned char m_guid[16] = {};
    bool m_isDefault = false;
    bool m_defaultFlag2 = false;
};
