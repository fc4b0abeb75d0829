#pragma once

#include "common/QZExport.h"

#include <QtGlobal>
#include <memory>
#include <string>

// The structured log records: every record turns its values into a JSON
// text through its own writer; a composed record carries one sub-record
// under a sub key and names its group after it.
//
// Threads: no locks; a record is used by one thread at a time (the
// collector's users, the abnormal-event watcher, the resource sampler).
namespace ns_qz_assistant {

enum emLogType
{
    emGeneralLog = 0,
    emDevInfoLog = 1,
    emSysResLog = 2,
    emSysAbnormalLog = 3,
    emCrashLog = 4,
    emCrashRestartLog = 5,
    emUpdateLog = 6,
    emSysNetLog = 7,
    emDumpUploadLog = 8,
    emComposeGeneralLog = 9,
};

class QZ_API IBaseReadWrite
{
public:
    virtual ~IBaseReadWrite() = default;
    virtual void Read() = 0;
    virtual std::string Write() = 0;
};

class QZ_API ILogType
{
public:
    virtual ~ILogType() = default;
    virtual std::string GetText() = 0;
    virtual emLogType GetType() = 0;
    virtual bool AddSubNode(const char* key, ILogType* sub) = 0;
    virtual IBaseReadWrite* GetRW() = 0;
};

class GeneralLogTypeImpl;

class QZ_API GeneralLogType : public ILogType
{
public:
    enum class Build
    {
        WithImpl,
        WithoutImpl,
    };
    explicit GeneralLogType(Build build = Build::WithImpl);
    ~GeneralLogType() override;
    GeneralLogType(const GeneralLogType&) = delete;
    GeneralLogType& operator=(const GeneralLogType&) = delete;

    std::string GetText() override;
    emLogType GetType() override;
    bool AddSubNode(const char* key, ILogType* sub) override;
    IBaseReadWrite* GetRW() override;
    virtual void SetMacineId(const char* machineId);

    void SetUser(quint64 uid);
    void SetRoom(quint64 roomId);
    std::string GetProgressVersionNum() const;

    // Read back for tests and senders.
    int GetRole() const;
    quint64 GetPlainUserId() const;
    int GetStyle() const;
    quint64 GetCourseId() const;
    std::string GetMachineId() const;
    std::string GetNetWorkType() const;
    std::string GetAdapterAddress() const;

protected:
    void SetAppType(const char* text);
    void SetAppVersion(const char* text);
    void SetNetWorkType(const char* text);
    void SetNetWorkPublicIp(const char* text);
    void SetImpl(GeneralLogTypeImpl* impl);
    GeneralLogTypeImpl* Impl() const { return m_impl.get(); }

private:
    std::unique_ptr<GeneralLogTypeImpl> m_impl;
};

class ComposeGeneralLogTypeImpl;

class QZ_API ComposeGeneralLogType : public GeneralLogType
{
public:
    ComposeGeneralLogType();
    ~ComposeGeneralLogType() override;

    emLogType GetType() override;
    bool AddSubNode(const char* key, ILogType* sub) override;
    void SetMacineId(const char* machineId) override;

    ILogType* GetSubLogType() const;
    std::string GetSubKey() const;
    std::string GetGroup(emLogType kind) const;

private:
    ComposeGeneralLogTypeImpl* ComposeImpl() const;
};

} // namespace ns_qz_assistant
