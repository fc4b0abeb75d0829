#pragma once

// Records shaped like the protocol's, declared here for the codec tests.

#include "imora/Record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svctest {

struct CHBGetConfig_S2C
{
    uint16_t interval = 0;
    uint16_t timeout = 0;
    uint16_t retries = 0;
    uint16_t spare = 0;
    std::string text;
};
IMORA_RECORD(CHBGetConfig_S2C, "CHBGetConfig_S2C", 0x110003, &CHBGetConfig_S2C::interval,
             &CHBGetConfig_S2C::timeout, &CHBGetConfig_S2C::retries, &CHBGetConfig_S2C::spare,
             &CHBGetConfig_S2C::text);

struct CHeartBeatV2
{
};
IMORA_RECORD(CHeartBeatV2, "CHeartBeatV2", 0x110001);

struct CChatMsg
{
    int64_t msgId = 0;
    int32_t value = 0;
    std::string text1;
    std::string text2;
};
IMORA_RECORD(CChatMsg, "CChatMsg", 0x120010, &CChatMsg::msgId, &CChatMsg::value, &CChatMsg::text1,
             &CChatMsg::text2);

struct CBatchChatMsg
{
    struct CMsgItem
    {
        int64_t msgId = 0;
        int32_t value = 0;
        int64_t senderId = 0;
        std::string text1;
        std::string text2;
    };
    int32_t value = 0;
    int32_t count = 0; // kept count field
    std::vector<CMsgItem> items;
};
IMORA_RECORD(CBatchChatMsg::CMsgItem, "CBatchChatMsg::CMsgItem", 0, &CBatchChatMsg::CMsgItem::msgId,
             &CBatchChatMsg::CMsgItem::value, &CBatchChatMsg::CMsgItem::senderId,
             &CBatchChatMsg::CMsgItem::text1, &CBatchChatMsg::CMsgItem::text2);
IMORA_RECORD(CBatchChatMsg, "CBatchChatMsg", 0x120012, &CBatchChatMsg::value, &CBatchChatMsg::count,
             &CBatchChatMsg::items);

// An API-style record: wide texts, a member wider than its field, members in
// another order than the body, a field with no member, header-bound members.
struct CSvcDataBase
{
    virtual ~CSvcDataBase() = default;
    uint32_t context = 0;
};
struct TChatMsg : CSvcDataBase
{
    int64_t senderId = 0;
    int64_t targetId = 0;
    std::wstring text2;
    uint64_t value = 0;
    std::wstring text1;
};
IMORA_RECORD(TChatMsg, "CChatMsg", 0x120010, imora::Fixed<uint64_t>(0), imora::As<uint32_t>(&TChatMsg::value),
             &TChatMsg::text1, &TChatMsg::text2,
             imora::Header(&TChatMsg::context, imora::HeaderField::Context, imora::HeaderFlow::Both),
             imora::Header(&TChatMsg::senderId, imora::HeaderField::Sender, imora::HeaderFlow::In),
             imora::Header(&TChatMsg::targetId, imora::HeaderField::Target, imora::HeaderFlow::Out));

// Count not kept, raw narrow text, limits.
struct TPushAck : CSvcDataBase
{
    std::vector<int64_t> ids;
    std::string note;
};
IMORA_RECORD(TPushAck, "CCommUserPushMsgAck", 0x190057, imora::Count<uint8_t>(),
             imora::Field(&TPushAck::ids).MaxCount(100), imora::Field(&TPushAck::note).MaxBytes(8));

// Every number letter, string vectors and an embedded record.
struct CInner
{
    uint8_t a = 0;
    std::vector<uint16_t> list;
    uint8_t n = 0;
};
IMORA_RECORD(CInner, "CInner", 0, &CInner::a, imora::Count<int16_t>(), imora::As<int16_t>(&CInner::list));

struct CAllKinds
{
    uint8_t u8 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;
    std::wstring wide;
    CInner inner;
    std::vector<std::string> names;
    std::vector<double> reals;
};
IMORA_RECORD(CAllKinds, "CAllKinds", 0x130001, &CAllKinds::u8, imora::As<int8_t>(&CAllKinds::i8),
             &CAllKinds::u16, imora::As<int16_t>(&CAllKinds::i16), &CAllKinds::u32,
             imora::As<int32_t>(&CAllKinds::i32), &CAllKinds::u64, imora::As<int64_t>(&CAllKinds::i64),
             &CAllKinds::f32, &CAllKinds::f64, &CAllKinds::wide, &CAllKinds::inner, imora::Count<uint32_t>(),
             &CAllKinds::names, imora::Count<int8_t>(), &CAllKinds::reals);

// Two record vectors ("GWvxWvx") for the dump's key numbering.
struct CTwoVectors
{
    int64_t id = 0;
    uint32_t n1 = 0;
    std::vector<CBatchChatMsg::CMsgItem> first;
    uint32_t n2 = 0;
    std::vector<CBatchChatMsg::CMsgItem> second;
};
IMORA_RECORD(CTwoVectors, "CTwoVectors", 0x130002, &CTwoVectors::id, &CTwoVectors::n1, &CTwoVectors::first,
             &CTwoVectors::n2, &CTwoVectors::second);

} // namespace svctest

namespace svctest {

// A vector of records that hold vectors themselves.
struct CNested
{
    std::vector<CInner> inners;
};
IMORA_RECORD(CNested, "CNested", 0x130003, imora::Count<uint8_t>(), &CNested::inners);

// Elements that pack to nothing.
struct CEmpty
{
};
IMORA_RECORD(CEmpty, "CEmpty", 0);
struct CEmptyList
{
    std::vector<CEmpty> items;
};
IMORA_RECORD(CEmptyList, "CEmptyList", 0x130004, imora::Count<uint32_t>(), &CEmptyList::items);

// A type that nests itself through a vector: the input decides the depth.
struct CTree
{
    std::vector<CTree> kids;
};
IMORA_RECORD(CTree, "CTree", 0x130005, imora::Count<uint8_t>(), &CTree::kids);

} // namespace svctest
