#pragma once

// Records of the file-transfer band and of the push band.

#include "imora/CommandIds.h"
#include "imora/ContextBinding.h"
#include "imora/ImoraExport.h"

#include <cstdint>
#include <string>
#include <vector>

// ------------------------------------------------------------ file transfer

struct IMORA_API SendFile_C2S : CSvcDataBase
{
    int32_t value = 0; // not read
    std::wstring path;
};

struct IMORA_API FtransPingTest : CSvcDataBase
{
    int32_t value = 0;
};
IMORA_RECORD(FtransPingTest, "CFtransPingTest", imora::kCmdFtransPingTest, &FtransPingTest::value,
             IMORA_CONTEXT_BOTH(FtransPingTest));

// The target user id travels in the body and as the header's target.
struct IMORA_API RealTimeVoice1V1 : CSvcDataBase
{
    int64_t firstId = 0;
    int64_t targetUserId = 0;
    int8_t value8 = 0;
    int32_t value32 = 0;
    std::vector<int8_t> data;
};
IMORA_RECORD(RealTimeVoice1V1, "CRealTimeVoice1V1", imora::kCmdRealTimeVoice1V1, &RealTimeVoice1V1::firstId,
             &RealTimeVoice1V1::targetUserId, &RealTimeVoice1V1::value8, &RealTimeVoice1V1::value32,
             imora::Count<uint32_t>(), &RealTimeVoice1V1::data, IMORA_CONTEXT_BOTH(RealTimeVoice1V1),
             imora::Header(&RealTimeVoice1V1::targetUserId, imora::HeaderField::Target,
                           imora::HeaderFlow::Out));

// --------------------------------------------------------------------- push

struct IMORA_API PushMsgItem
{
    int64_t msgId = 0;
    int16_t msgType = 0; // the façade handles 1, 2 and 4
    int16_t value2 = 0;
    int32_t value = 0;
    int64_t first = 0;
    int64_t second = 0;
    std::wstring content; // JSON text
    std::wstring text2;
};
IMORA_RECORD(PushMsgItem, "CCommUserPushMsgS2C::MsgItem", 0, &PushMsgItem::msgId, &PushMsgItem::msgType,
             &PushMsgItem::value2, &PushMsgItem::value, &PushMsgItem::first, &PushMsgItem::second,
             &PushMsgItem::content, &PushMsgItem::text2);

struct IMORA_API PushCommonUserMsgNotify_S2C : CSvcDataBase
{
    uint8_t moreMessages = 0; // non-zero: further messages wait on the server
    uint8_t msgCount = 0;     // the body's count, kept
    std::vector<PushMsgItem> items;
    std::wstring text;
};
IMORA_RECORD(PushCommonUserMsgNotify_S2C, "CCommUserPushMsgS2C", imora::kCmdCommUserPushMsg,
             &PushCommonUserMsgNotify_S2C::moreMessages, &PushCommonUserMsgNotify_S2C::msgCount,
             &PushCommonUserMsgNotify_S2C::items, &PushCommonUserMsgNotify_S2C::text,
             IMORA_CONTEXT_IN(PushCommonUserMsgNotify_S2C));

// Context is never sent; the count sent is the number of ids (at most 255).
struct IMORA_API PushCommonUserMsgAck_C2S : CSvcDataBase
{
    uint8_t idCount = 0; // not read
    std::vector<int64_t> msgIds;
};
IMORA_RECORD(PushCommonUserMsgAck_C2S, "CCommUserPushMsgAck", imora::kCmdCommUserPushMsgAck,
             imora::Count<uint8_t>(), &PushCommonUserMsgAck_C2S::msgIds);

struct IMORA_API CReqCommUserPushMsg
{
};
IMORA_RECORD(CReqCommUserPushMsg, "CReqCommUserPushMsg", imora::kCmdReqCommUserPushMsg);
