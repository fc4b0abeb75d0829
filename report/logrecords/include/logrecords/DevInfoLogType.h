#pragma once

#include "logrecords/LogTypes.h"

#include <QString>
#include <string>

class RealLogModel;

// The record that describes the machine once: system, board, processor,
// memory, graphics, screen and monitor, default audio devices and camera,
// system disk and the network adapter in use. The survey runs in the
// constructor on the constructing thread.
//
// Threads: the update operations and the getters run on their callers'
// threads, one at a time.
namespace ns_qz_assistant {

class DevInfoLogTypeImpl;

class QZ_API DevInfoLogType : public ILogType
{
public:
    // channel: where the device facts go; null: RealLogModel::GetInstance().
    explicit DevInfoLogType(RealLogModel* channel = nullptr);
    ~DevInfoLogType() override;
    DevInfoLogType(const DevInfoLogType&) = delete;
    DevInfoLogType& operator=(const DevInfoLogType&) = delete;

    std::string GetText() override;
    emLogType GetType() override { return emDevInfoLog; }
    bool AddSubNode(const char*, ILogType*) override { return false; }
    IBaseReadWrite* GetRW() override;

    // Null or empty: the default device.
    void UpdateSpeakerStatus(const QString& name = QString());
    void UpdateMicrophoneStatus(const QString& name = QString());
    void UpdateVCamStatus(const QString& name = QString());
    void SetMachineId(const char* machineId);
    std::string GetMachineId() const;

    std::string GetPlaySoundDevName() const;
    std::string GetSoundCaptureDevName() const;
    std::string GetVideoCaptureDevName() const;
    std::string GetUsedNetworkAdapterName() const;

    DevInfoLogTypeImpl* Impl() const { return m_impl.get(); }

private:
    std::unique_ptr<DevInfoLogTypeImpl> m_impl;
};

} // namespace ns_qz_assistant
