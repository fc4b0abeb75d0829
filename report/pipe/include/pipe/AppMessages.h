#pragma once

#include "pipe/PipeMessage.h"

// The messages between the main program and the report program. Each starts
// with the common body; the ones with fields of their own put them behind it.
namespace qzpipe {

// 1001, 1002: the sender's process id behind the common body.
class CMessageProcessId : public CPipeMessage
{
public:
    explicit CMessageProcessId(uint32_t id) : CPipeMessage(id) {}
    uint32_t ProcessId = 0;

protected:
    HResult MarshalBody(CPipeStreamMarshal& codec) override;
    HResult UnmarshalBody(CPipeStreamMarshal& codec) override;
};

class CMessageQZRunning : public CMessageProcessId
{
public:
    CMessageQZRunning() : CMessageProcessId(kMsgQZRunning) {}
    const char* ClassName() const override { return "CMessageQZRunning"; }
};

class CMessageQZStoping : public CMessageProcessId
{
public:
    CMessageQZStoping() : CMessageProcessId(kMsgQZStoping) {}
    const char* ClassName() const override { return "CMessageQZStoping"; }
};

// 1003, 1004: course key and two times in 100 ns units since 1970.
class CMessageRoomTimes : public CPipeMessage
{
public:
    explicit CMessageRoomTimes(uint32_t id) : CPipeMessage(id) {}
    int64_t CID = 0;
    int64_t EndTime = 0;
    int64_t ServerTime = 0;

protected:
    HResult MarshalBody(CPipeStreamMarshal& codec) override;
    HResult UnmarshalBody(CPipeStreamMarshal& codec) override;
};

class CMessageEnterQZRoom : public CMessageRoomTimes
{
public:
    CMessageEnterQZRoom() : CMessageRoomTimes(kMsgEnterQZRoom) {}
    const char* ClassName() const override { return "CMessageEnterQZRoom"; }
};

class CMessageLeaveQZRoom : public CMessageRoomTimes
{
public:
    CMessageLeaveQZRoom() : CMessageRoomTimes(kMsgLeaveQZRoom) {}
    const char* ClassName() const override { return "CMessageLeaveQZRoom"; }
};

// 1006: the user's role and id (the crash library also puts the id as
// decimal text into WideText).
class CMessageUserLogin : public CPipeMessage
{
public:
    CMessageUserLogin() : CPipeMessage(kMsgUserLogin) {}
    const char* ClassName() const override { return "CMessageUserLogin"; }
    int32_t Role = 0;
    uint64_t UserId = 0;

protected:
    HResult MarshalBody(CPipeStreamMarshal& codec) override;
    HResult UnmarshalBody(CPipeStreamMarshal& codec) override;
};

// The messages with the common body only.
template <uint32_t Id> class CMessageCommonBody : public CPipeMessage
{
public:
    CMessageCommonBody() : CPipeMessage(Id) {}
    const char* ClassName() const override;
};

template <> const char* CMessageCommonBody<kMsgReportCommandLine>::ClassName() const;
template <> const char* CMessageCommonBody<kMsgUserLogout>::ClassName() const;
template <> const char* CMessageCommonBody<kMsgClientCommandLine>::ClassName() const;
template <> const char* CMessageCommonBody<kMsgSendLog>::ClassName() const;
template <> const char* CMessageCommonBody<kMsgRecordPath>::ClassName() const;
template <> const char* CMessageCommonBody<kMsgClientCrash>::ClassName() const;

using CMessageCommandLine = CMessageCommonBody<kMsgReportCommandLine>;     // WideText: a command line
using CMessageUserLogout = CMessageCommonBody<kMsgUserLogout>;             // WideText: the user text
using CMessageTalkCommandLine = CMessageCommonBody<kMsgClientCommandLine>; //
using CMessageSendOnlineLog = CMessageCommonBody<kMsgSendLog>;             //
using CMessageRecordPath = CMessageCommonBody<kMsgRecordPath>;             // WideText: a record path
using CMessageTalkCrash = CMessageCommonBody<kMsgClientCrash>;             // Number: the crashed process id

} // namespace qzpipe
