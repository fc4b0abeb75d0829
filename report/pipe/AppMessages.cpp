#include "pipe/AppMessages.h"

namespace qzpipe {

HResult CMessageProcessId::MarshalBody(CPipeStreamMarshal& codec)
{
    return !Failed(CPipeMessage::MarshalBody(codec)) && codec.WriteUINT(ProcessId) ? kOk : kEFail;
}

HResult CMessageProcessId::UnmarshalBody(CPipeStreamMarshal& codec)
{
    return !Failed(CPipeMessage::UnmarshalBody(codec)) && codec.ReadUINT(ProcessId) ? kOk : kEFail;
}

HResult CMessageRoomTimes::MarshalBody(CPipeStreamMarshal& codec)
{
    return !Failed(CPipeMessage::MarshalBody(codec)) && codec.WriteINT64(CID) && codec.WriteINT64(EndTime) &&
                   codec.WriteINT64(ServerTime)
               ? kOk
               : kEFail;
}

HResult CMessageRoomTimes::UnmarshalBody(CPipeStreamMarshal& codec)
{
    return !Failed(CPipeMessage::UnmarshalBody(codec)) && codec.ReadINT64(CID) && codec.ReadINT64(EndTime) &&
                   codec.ReadINT64(ServerTime)
               ? kOk
               : kEFail;
}

HResult CMessageUserLogin::MarshalBody(CPipeStreamMarshal& codec)
{
    return !Failed(CPipeMessage::MarshalBody(codec)) && codec.WriteINT(Role) && codec.WriteUINT64(UserId)
               ? kOk
               : kEFail;
}

HResult CMessageUserLogin::UnmarshalBody(CPipeStreamMarshal& codec)
{
    return !Failed(CPipeMessage::UnmarshalBody(codec)) && codec.ReadINT(Role) && codec.ReadUINT64(UserId)
               ? kOk
               : kEFail;
}

template <> const char* CMessageCommonBody<kMsgReportCommandLine>::ClassName() const
{
    return "CMessageCommandLine";
}
template <> const char* CMessageCommonBody<kMsgUserLogout>::ClassName() const
{
    return "CMessageUserLogout";
}
template <> const char* CMessageCommonBody<kMsgClientCommandLine>::ClassName() const
{
    return "CMessageTalkCommandLine";
}
template <> const char* CMessageCommonBody<kMsgSendLog>::ClassName() const
{
    return "CMessageSendOnlineLog";
}
template <> const char* CMessageCommonBody<kMsgRecordPath>::ClassName() const
{
    return "CMessageRecordPath";
}
template <> const char* CMessageCommonBody<kMsgClientCrash>::ClassName() const
{
    return "CMessageTalkCrash";
}

} // namespace qzpipe
