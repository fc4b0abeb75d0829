#pragma once

// Class chat, board strokes, pages and quizzes. The chat, board, pointer,
// page and quiz records travel under one command id both ways: what one
// member sends, the others receive in the same shape. Every record carries
// context both ways. Conventions: ClassRecordsFwd.h.
//
// The chat message, its media confirmation and the quiz answer hold the
// packet's sender in senderId on receipt (whatever the body says); a sender
// never sends it, except the answer, whose body carries it as the answerer.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

#define IMORA_CONTEXT(T) imora::Header(&T::context, imora::HeaderField::Context, imora::HeaderFlow::Both)

// --------------------------------------------------------------------- chat

// A chat line, or with an empty chat text a command whose data text is a JSON
// object with a "cmd" member.
struct IMORA_API ClassChatMsg : CSvcDataBase
{
    int64_t senderId = 0;
    int64_t classId = 0;
    int64_t sendTimeSec = 0;
    std::wstring chatText;
    std::wstring dataText;
};
IMORA_RECORD(ClassChatMsg, "CClassChatMsg", imora::kCmdClassChatMsg, &ClassChatMsg::classId,
             &ClassChatMsg::sendTimeSec, &ClassChatMsg::chatText, &ClassChatMsg::dataText,
             IMORA_CONTEXT(ClassChatMsg), IMORA_SENDER(ClassChatMsg));

struct IMORA_API ClassLatestChatMsg : CSvcDataBase
{
    struct MsgItem
    {
        int64_t senderId = 0; // from the body: who wrote the line
        int64_t sendTimeSec = 0;
        std::wstring chatText;
        std::wstring dataText;
    };

    int64_t classId = 0;
    std::vector<MsgItem> items;
};
IMORA_RECORD(ClassLatestChatMsg::MsgItem, "CClassLatestChatMsg::MsgItem", 0,
             &ClassLatestChatMsg::MsgItem::senderId, &ClassLatestChatMsg::MsgItem::sendTimeSec,
             &ClassLatestChatMsg::MsgItem::chatText, &ClassLatestChatMsg::MsgItem::dataText);
IMORA_RECORD(ClassLatestChatMsg, "CClassLatestChatMsg", imora::kCmdClassLatestChatMsg,
             &ClassLatestChatMsg::classId, imora::Count<uint32_t>(), &ClassLatestChatMsg::items,
             IMORA_CONTEXT(ClassLatestChatMsg));

struct IMORA_API ClassChatMsgMediaConfirm : CSvcDataBase
{
    int64_t firstValue = 0;
    int64_t senderId = 0;
    int8_t value = 0;
    std::wstring text;
};
IMORA_RECORD(ClassChatMsgMediaConfirm, "CClassChatMsgMediaConfirm", imora::kCmdClassChatMsgMediaConfirm,
             &ClassChatMsgMediaConfirm::firstValue, &ClassChatMsgMediaConfirm::value,
             &ClassChatMsgMediaConfirm::text, IMORA_CONTEXT(ClassChatMsgMediaConfirm),
             IMORA_SENDER(ClassChatMsgMediaConfirm));

// ---------------------------------------------------------------- PDF board

// Strokes on the shared courseware; the bytes are the whiteboard's own.
struct IMORA_API ClassPrelectBoardData : CSvcDataBase
{
    struct BoardItem
    {
        int32_t firstWord = 0;
        int32_t secondWord = 0;
        std::vector<uint8_t> data;
    };

    int64_t classId = 0;
    uint32_t value = 0;
    std::vector<uint8_t> data;
    int8_t operation = 0;
    std::vector<BoardItem> items;
    int64_t senderId = 0; // from the header: whose board drew
};
IMORA_RECORD(ClassPrelectBoardData::BoardItem, "CClassPrelectBoardData::BoardItem", 0,
             &ClassPrelectBoardData::BoardItem::firstWord, &ClassPrelectBoardData::BoardItem::secondWord,
             imora::Count<int32_t>(), imora::As<int8_t>(&ClassPrelectBoardData::BoardItem::data));
IMORA_RECORD(ClassPrelectBoardData, "CClassPrelectBoardData", imora::kCmdClassPrelectBoardData,
             &ClassPrelectBoardData::classId, imora::As<int32_t>(&ClassPrelectBoardData::value),
             imora::Count<int32_t>(), imora::As<int8_t>(&ClassPrelectBoardData::data),
             &ClassPrelectBoardData::operation, imora::Count<int32_t>(), &ClassPrelectBoardData::items,
             IMORA_CONTEXT(ClassPrelectBoardData), IMORA_SENDER(ClassPrelectBoardData));

// The words hold the canvas size in the upper 16 bits and the pointer's
// position in the lower 16 bits.
struct IMORA_API ClassPencilPos : CSvcDataBase
{
    int64_t classId = 0;
    int64_t timeSec = 0;
    int8_t value = 0;
    int32_t xWord = 0;
    int32_t yWord = 0;
    int64_t senderId = 0; // from the header
};
IMORA_RECORD(ClassPencilPos, "CClassPencilPos", imora::kCmdClassPencilPos, &ClassPencilPos::classId,
             &ClassPencilPos::timeSec, &ClassPencilPos::value, &ClassPencilPos::xWord, &ClassPencilPos::yWord,
             IMORA_CONTEXT(ClassPencilPos), IMORA_SENDER(ClassPencilPos));

// The page text is 8-bit text from the book and travels byte for byte.
struct IMORA_API ClassDocPage : CSvcDataBase
{
    int64_t classId = 0;
    int64_t value1 = 0;
    int8_t value2 = 0;
    int16_t pageCount = 0;
    int16_t curPage = 0;
    std::string pageText;
    int64_t senderId = 0; // from the header
};
IMORA_RECORD(ClassDocPage, "CClassDocPage", imora::kCmdClassDocPage, &ClassDocPage::classId,
             &ClassDocPage::value1, &ClassDocPage::value2, &ClassDocPage::pageCount, &ClassDocPage::curPage,
             &ClassDocPage::pageText, IMORA_CONTEXT(ClassDocPage), IMORA_SENDER(ClassDocPage));

// ----------------------------------------------------- interactive material

struct IMORA_API ClassInteractMaterialPage_C2S : CSvcDataBase
{
    int64_t id = 0;
    int8_t value = 0;
    int16_t value1 = 0;
    int16_t value2 = 0;
};
IMORA_RECORD(ClassInteractMaterialPage_C2S, "CClassInteractMaterialPage_C2S",
             imora::kCmdClassInteractMaterialPage, &ClassInteractMaterialPage_C2S::id,
             &ClassInteractMaterialPage_C2S::value, &ClassInteractMaterialPage_C2S::value1,
             &ClassInteractMaterialPage_C2S::value2, IMORA_CONTEXT(ClassInteractMaterialPage_C2S));

// Reaches no sink; the other members learn of the page by the notice.
struct IMORA_API ClassInteractMaterialPage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t id = 0;
    int8_t value = 0;
    int16_t value1 = 0;
    int16_t value2 = 0;
};
IMORA_RECORD(ClassInteractMaterialPage_S2C, "CClassInteractMaterialPage_S2C",
             imora::kCmdClassInteractMaterialPage, &ClassInteractMaterialPage_S2C::result,
             &ClassInteractMaterialPage_S2C::id, &ClassInteractMaterialPage_S2C::value,
             &ClassInteractMaterialPage_S2C::value1, &ClassInteractMaterialPage_S2C::value2,
             IMORA_CONTEXT(ClassInteractMaterialPage_S2C));

struct IMORA_API ClassInteractMaterialPageNotify : CSvcDataBase
{
    int64_t id1 = 0;
    int64_t id2 = 0;
    int8_t value = 0;
    int16_t value1 = 0;
    int16_t value2 = 0;
};
IMORA_RECORD(ClassInteractMaterialPageNotify, "CClassInteractMaterialPageNotify",
             imora::kCmdClassInteractMaterialPageNotify, &ClassInteractMaterialPageNotify::id1,
             &ClassInteractMaterialPageNotify::id2, &ClassInteractMaterialPageNotify::value,
             &ClassInteractMaterialPageNotify::value1, &ClassInteractMaterialPageNotify::value2,
             IMORA_CONTEXT(ClassInteractMaterialPageNotify));

// At most 255 items: the count is one byte.
struct IMORA_API ClassInteractMaterialNotify_S2C : CSvcDataBase
{
    struct Item
    {
        int8_t value = 0;
        int16_t value1 = 0;
        int16_t value2 = 0;
    };

    int64_t id = 0;
    std::vector<Item> items;
};
IMORA_RECORD(ClassInteractMaterialNotify_S2C::Item, "CClassInteractMaterialNotify::Item", 0,
             &ClassInteractMaterialNotify_S2C::Item::value, &ClassInteractMaterialNotify_S2C::Item::value1,
             &ClassInteractMaterialNotify_S2C::Item::value2);
IMORA_RECORD(ClassInteractMaterialNotify_S2C, "CClassInteractMaterialNotify",
             imora::kCmdClassInteractMaterialNotify, &ClassInteractMaterialNotify_S2C::id,
             imora::Count<uint8_t>(), &ClassInteractMaterialNotify_S2C::items,
             IMORA_CONTEXT(ClassInteractMaterialNotify_S2C));

// --------------------------------------------------------------------- quiz

// The third 64-bit value travels last in the body.
struct IMORA_API ClassQuestion : CSvcDataBase
{
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
    int8_t kind = 0;
    std::wstring text1;
    std::wstring text2;
    std::vector<std::wstring> texts;
    std::vector<int8_t> values;
};
IMORA_RECORD(ClassQuestion, "CClassQuizQuestion", imora::kCmdClassQuizQuestion, &ClassQuestion::value1,
             &ClassQuestion::value2, &ClassQuestion::kind, &ClassQuestion::text1, &ClassQuestion::text2,
             imora::Count<uint32_t>(), &ClassQuestion::texts, imora::Count<uint32_t>(),
             &ClassQuestion::values, &ClassQuestion::value3, IMORA_CONTEXT(ClassQuestion));

// Sent with senderId as the body's answerer; received with the packet's sender
// in its place.
struct IMORA_API ClassAnswer : CSvcDataBase
{
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t senderId = 0;
    std::vector<int8_t> values;
};
IMORA_RECORD(ClassAnswer, "CClassQuizAnswer", imora::kCmdClassQuizAnswer, &ClassAnswer::value1,
             &ClassAnswer::value2, &ClassAnswer::senderId, imora::Count<uint32_t>(), &ClassAnswer::values,
             IMORA_CONTEXT(ClassAnswer), IMORA_SENDER(ClassAnswer));

#undef IMORA_CONTEXT
