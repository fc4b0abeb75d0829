#pragma once

#include "ReportSettings.h"
#include "mq_socket/MqSocket.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qzreport {

// The records go out through the message-queue sender that the setup
// programs' statistics use too.
using mq::CAliyunLogSocket;
// The sender's settings from the report program's: its CA bundle, its log.
mq::MqSettings MqSettingsOf(const ReportSettings& settings);

// The online-log records: key=value lines joined by "&", one per back-end
// table, URL-encoded and posted as the message body.
//
// Threads: any; the values are guarded by one lock.
class CALiYunLog
{
public:
    static CALiYunLog* GetInstance(bool create);
    static void ReleaseInstance();
    // The process-wide instance uses the settings given before its creation.
    static void SetSettings(const ReportSettings& settings);

    explicit CALiYunLog(ReportSettings settings);
    ~CALiYunLog();

    void SetValues(const std::map<int, std::string>& values);
    void SetValue(int type, const std::string& text);
    void LogOperate(int operateType, int unused);
    void LogLogin(int result, int resultCode, const std::string& account, int flag);
    void LogServerLogin(int result, int resultCode, char flag);
    void LogNetStatus(int netStatus);
    void LogRequest(int interfaceNumber, int cost, const std::string& url, int resultCode, int64_t dataSize);
    void LogDeviceInfo();
    void LogModule(const std::string& module, int pull);
    void LogUserParam(int param, const std::string& paramText, const std::string& extra);
    void LogUserData(int data, const std::string& dataText, const std::string& extra);
    void LogUserOperate(int operation, int status, int resultCode);
    void LogEnterClass(int64_t classId, int result, int resultCode);
    void LogSdkSwitch(int from, int to, int switchType, int switchStatus);
    void LogClassStep(int stepId, int result, int resultCode);
    void LogUrlLoad(int cost, int hit, const std::string& url, int resultCode, int64_t fileSize);
    void LogDeviceStatus(int deviceType, int status);
    void LogDeviceEvent(int deviceType, int deviceStatus, const std::string& ssoToken,
                        const std::string& content);
    void LogPacket(int interval, int packetCount);
    void LogLeaveClass(int result, int resultCode);
    void LogExit();
    void LogCustom(const std::map<std::string, std::string>& values);
    void LogEvent(const std::string& app, const std::string& module, int eventIndex, const std::string& param,
                  const std::string& param1, const std::string& param2);
    void LogClientStatus(int clientStatus);

    // The common end of every record: URL-encoded, then posted.
    void Send(const std::string& record, bool queued);
    static std::string UrlEncode(const std::string& bytes);
    CAliyunLogSocket* Sender();

private:
    struct Values
    {
        std::string clientType, account, os, mac, cpu, userLanguage, graphics, area, memory, uid, role,
            clientId, clientLanguage, version;
        int32_t targetTime = 0;
        int32_t classTime = 0;
        int64_t classId = 0;
    };
    Values Snapshot();

    ReportSettings m_settings;
    std::mutex m_lock;
    Values m_values;
    std::unique_ptr<CAliyunLogSocket> m_sender;
};

} // namespace qzreport
