#pragma once

// The configuration manager. Sinks run on the library's window thread.

#include "imora/ConfRecords.h"
#include "imora/ImoraExport.h"

class IMORA_API IConfSink
{
public:
    virtual ~IConfSink() = default;
    virtual void OnSetClientUpgradeInfo(const SetClientUpgradeInfo_S2C*) {}
    virtual void OnSetAllowClientType(const SetAllowClientType_S2C*) {}
    virtual void OnLogMsgTaskMsgCount(const LogMsgTaskMsgCount_S2C*) {}
};

class IMORA_API IConfMgr
{
public:
    virtual ~IConfMgr() = default;
    virtual int AddSink(IConfSink* sink) = 0;
    virtual int RemoveSink(IConfSink* sink) = 0;
    virtual int SetClientUpgradeInfo(const SetClientUpgradeInfo_C2S* request) = 0;
    virtual int SetAllowClientType(const SetAllowClientType_C2S* request) = 0;
    virtual int LogMsgTaskMsgCount(const LogMsgTaskMsgCount_C2S* request) = 0;
};
