#pragma once

// The push manager. The caller acknowledges the ids of every notice and,
// while a notice says more wait, asks for the next one. The sink runs on the
// library's window thread.

#include "imora/FTransRecords.h"
#include "imora/ImoraExport.h"

// No destructor slot: the library never deletes a sink.
class IMORA_API IPushSink
{
public:
    virtual void OnPushCommonUserMsgNotify(const PushCommonUserMsgNotify_S2C*) {}

protected:
    ~IPushSink() = default;
};

// No destructor slot: the library owns the manager.
class IMORA_API IPushMsgMgr
{
public:
    virtual int AddSink(IPushSink* sink) = 0;
    virtual int RemoveSink(IPushSink* sink) = 0;
    virtual int ResPushCommUserMsg(const PushCommonUserMsgAck_C2S* ack) = 0;
    virtual int ReqPushCommUserMsg() = 0;

protected:
    ~IPushMsgMgr() = default;
};
