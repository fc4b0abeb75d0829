#pragma once

// Records of the chat band: person-to-person messages, batches, media
// confirmations and the quick-open-course request.

#include "imora/CommandIds.h"
#include "imora/ContextBinding.h"
#include "imora/ImoraExport.h"

#include <cstdint>
#include <string>
#include <vector>

// A chat message as callers send and sinks receive it. senderId comes from
// the header on receipt; targetId is the header's target when sent.
// The texts are UTF-8, sent and received as they are: a sink that shows
// one converts it once (ImoraStr::Utf8ToWide, QString::fromUtf8), rather
// than every message paying for a wide copy nobody may read.
// A received message is unpacked straight into this record (the wire's
// CChatMsg below, read in its own layout), and the record is kept for the
// next one after delivery (KeptRecord): no copy of the texts between the
// packet and the sinks, and no allocation once the texts have room.
struct IMORA_API TChatMsg : CSvcDataBase
{
    int64_t senderId = 0;
    int64_t targetId = 0;
    uint64_t value = 0; // 32 bits travel
    std::string text1;
    std::string text2;
    // The received message's id, which the acknowledgement echoes; sending
    // ignores it (the server numbers messages).
    int64_t msgId = 0;
};
IMORA_RECORD(TChatMsg, "CChatMsg", imora::kCmdChatMsg, &TChatMsg::msgId,
             imora::As<uint32_t>(&TChatMsg::value), imora::Field(&TChatMsg::text1).Utf8(),
             imora::Field(&TChatMsg::text2).Utf8(), IMORA_CONTEXT_IN(TChatMsg), IMORA_SENDER(TChatMsg));

// One item of a batch, as received; texts UTF-8, as TChatMsg's.
struct IMORA_API ChatBatchItem
{
    int64_t msgId = 0;
    int32_t value = 0;
    int64_t senderId = 0;
    std::string text1;
    std::string text2;
};
IMORA_RECORD(ChatBatchItem, "CBatchChatMsg::CMsgItem", 0, &ChatBatchItem::msgId, &ChatBatchItem::value,
             &ChatBatchItem::senderId, imora::Field(&ChatBatchItem::text1).Utf8(),
             imora::Field(&ChatBatchItem::text2).Utf8());

struct IMORA_API TBatchChatMsg : CSvcDataBase
{
    int32_t batchValue = 0;
    std::vector<ChatBatchItem> items;
};
IMORA_RECORD(TBatchChatMsg, "CBatchChatMsg", imora::kCmdBatchChatMsg, &TBatchChatMsg::batchValue,
             imora::Count<uint32_t>(), &TBatchChatMsg::items, IMORA_CONTEXT_IN(TBatchChatMsg));

struct IMORA_API TChatMsgMediaConfirm : CSvcDataBase
{
    int64_t senderId = 0;
    int64_t targetId = 0;
    int8_t value = 0;
    std::wstring text;
};
IMORA_RECORD(
    TChatMsgMediaConfirm, "CChatMsgMediaConfirm", imora::kCmdChatMsgMediaConfirm,
    &TChatMsgMediaConfirm::value, &TChatMsgMediaConfirm::text, IMORA_CONTEXT_BOTH(TChatMsgMediaConfirm),
    imora::Header(&TChatMsgMediaConfirm::senderId, imora::HeaderField::Sender, imora::HeaderFlow::In),
    imora::Header(&TChatMsgMediaConfirm::targetId, imora::HeaderField::Target, imora::HeaderFlow::Out));

// Context is never sent.
struct IMORA_API QuickOpenCourse_C2S : CSvcDataBase
{
    int8_t value1 = 0;
    int8_t value2 = 0;
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
};
IMORA_RECORD(QuickOpenCourse_C2S, "CQuickOpenCourse_C2S", imora::kCmdQuickOpenCourse,
             &QuickOpenCourse_C2S::value1, &QuickOpenCourse_C2S::value2, &QuickOpenCourse_C2S::text1,
             &QuickOpenCourse_C2S::text2, &QuickOpenCourse_C2S::text3);

// The text stays the UTF-8 bytes received.
struct IMORA_API QuickOpenCourse_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t value = 0;
    std::string text;
};
IMORA_RECORD(QuickOpenCourse_S2C, "CQuickOpenCourse_S2C", imora::kCmdQuickOpenCourse,
             &QuickOpenCourse_S2C::result, &QuickOpenCourse_S2C::value, &QuickOpenCourse_S2C::text);

// ------------------------------------------------------------ wire only

// The chat message on the wire, as it is sent; received, it is read into
// TChatMsg (the same body). Texts UTF-8, as TChatMsg's.
struct IMORA_API CChatMsg
{
    int64_t msgId = 0;
    int32_t value = 0;
    std::string text1;
    std::string text2;
};
IMORA_RECORD(CChatMsg, "CChatMsg", imora::kCmdChatMsg, &CChatMsg::msgId, &CChatMsg::value,
             imora::Field(&CChatMsg::text1).Utf8(), imora::Field(&CChatMsg::text2).Utf8());

struct IMORA_API CChatMsgAck
{
    int64_t msgId = 0;
    int16_t status = 0;
};
IMORA_RECORD(CChatMsgAck, "CChatMsgAck", imora::kCmdChatMsgAck, &CChatMsgAck::msgId, &CChatMsgAck::status);
