#pragma once

// The chat manager. Every chat message and batch received is acknowledged
// to its sender by the library before any sink sees it. Sinks run on the
// library's window thread.

#include "imora/ChatRecords.h"
#include "imora/ImoraExport.h"

class IMORA_API IChatSink
{
public:
    virtual ~IChatSink() = default;
    // Also once per item of a received batch (context 0, the item's sender).
    virtual void OnChatMsg(const TChatMsg*) {}
    virtual void OnChatMsgMediaConfirm(const TChatMsgMediaConfirm*) {}
    virtual void OnQuickOpenCourseRsp(const QuickOpenCourse_S2C*) {}
};

class IMORA_API IChatMgr
{
public:
    virtual ~IChatMgr() = default;
    virtual int AddSink(IChatSink* sink) = 0;
    virtual int RemoveSink(IChatSink* sink) = 0;
    virtual int SendChatMsg(const TChatMsg* msg) = 0;
    virtual int SendChatMsgMediaConfirm(const TChatMsgMediaConfirm* msg) = 0;
    virtual int QuickOpenCourse(const QuickOpenCourse_C2S* request) = 0;
};
