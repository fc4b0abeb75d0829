#pragma once

// Records of the sub-class manager (groups of a large class). Unlike the
// class records, each list keeps its 32-bit count as a field of its own just
// before it: received counts arrive as sent, and on sending the list's size
// replaces whatever the field holds. Every record carries the header's
// context in both directions. Conventions: ClassRecordsFwd.h.

#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imora {
// The extra text of EnterSubClass, in UTF-8 bytes.
constexpr size_t kMaxSubClassExtraBytes = 1024;
} // namespace imora

#define IMORA_LC_CONTEXT(T) imora::Header(&T::context, imora::HeaderField::Context, imora::HeaderFlow::Both)

struct IMORA_API SubClassEnter_C2S : CSvcDataBase
{
    int64_t classKey = 0;
    int64_t classKey2 = 0;
    int32_t subClassCount = 0;
    std::vector<int64_t> subClassKeys;
    int64_t classId = 0; // the course id without the style byte
    std::wstring nickName;
    std::wstring extraText; // at most 1,024 UTF-8 bytes
};
IMORA_RECORD(SubClassEnter_C2S, "CSubClassEnter_C2S", imora::kCmdSubClassEnter, &SubClassEnter_C2S::classKey,
             &SubClassEnter_C2S::classKey2, &SubClassEnter_C2S::subClassCount,
             &SubClassEnter_C2S::subClassKeys, &SubClassEnter_C2S::classId, &SubClassEnter_C2S::nickName,
             imora::Field(&SubClassEnter_C2S::extraText).MaxBytes(imora::kMaxSubClassExtraBytes),
             IMORA_LC_CONTEXT(SubClassEnter_C2S));

struct IMORA_API SubClassEnter_S2C : CSvcDataBase
{
    // One member; the same form serves assistants and students.
    struct MemberData
    {
        int64_t id = 0;
        std::wstring text;
        int8_t value1 = 0;
        int8_t value2 = 0;
        int8_t value3 = 0;
    };
    // One group with only its own members.
    struct SubClsData
    {
        int64_t subClassKey = 0;
        int32_t assistantCount = 0;
        std::vector<MemberData> assistants;
        int32_t studentCount = 0;
        std::vector<MemberData> students;
    };

    int32_t result = 0;
    int64_t firstValue = 0; // echoed in the confirmation
    int64_t classKey = 0;
    int32_t subClassCount = 0;
    std::vector<int64_t> subClassKeys;
    int64_t secondValue = 0; // echoed in the confirmation
    int32_t value1 = 0;
    int64_t value2 = 0;
    int8_t value3 = 0;
    std::wstring text;
    int32_t groupCount = 0;
    std::vector<SubClsData> groups;
};
IMORA_RECORD(SubClassEnter_S2C::MemberData, "CSubClassEnter_S2C::MemberData", 0,
             &SubClassEnter_S2C::MemberData::id, &SubClassEnter_S2C::MemberData::text,
             &SubClassEnter_S2C::MemberData::value1, &SubClassEnter_S2C::MemberData::value2,
             &SubClassEnter_S2C::MemberData::value3);
IMORA_RECORD(SubClassEnter_S2C::SubClsData, "CSubClassEnter_S2C::SubClsData", 0,
             &SubClassEnter_S2C::SubClsData::subClassKey, &SubClassEnter_S2C::SubClsData::assistantCount,
             &SubClassEnter_S2C::SubClsData::assistants, &SubClassEnter_S2C::SubClsData::studentCount,
             &SubClassEnter_S2C::SubClsData::students);
IMORA_RECORD(SubClassEnter_S2C, "CSubClassEnter_S2C", imora::kCmdSubClassEnter, &SubClassEnter_S2C::result,
             &SubClassEnter_S2C::firstValue, &SubClassEnter_S2C::classKey, &SubClassEnter_S2C::subClassCount,
             &SubClassEnter_S2C::subClassKeys, &SubClassEnter_S2C::secondValue, &SubClassEnter_S2C::value1,
             &SubClassEnter_S2C::value2, &SubClassEnter_S2C::value3, &SubClassEnter_S2C::text,
             &SubClassEnter_S2C::groupCount, &SubClassEnter_S2C::groups, IMORA_LC_CONTEXT(SubClassEnter_S2C));

struct IMORA_API SubClassEnterNotify : CSvcDataBase
{
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
    int64_t value4 = 0;
    int64_t value5 = 0;
    std::wstring text;
    int8_t byte1 = 0;
    int8_t byte2 = 0;
    int8_t byte3 = 0;
};
IMORA_RECORD(SubClassEnterNotify, "CSubClassEnterNotify", imora::kCmdSubClassEnterNotify,
             &SubClassEnterNotify::value1, &SubClassEnterNotify::value2, &SubClassEnterNotify::value3,
             &SubClassEnterNotify::value4, &SubClassEnterNotify::value5, &SubClassEnterNotify::text,
             &SubClassEnterNotify::byte1, &SubClassEnterNotify::byte2, &SubClassEnterNotify::byte3,
             IMORA_LC_CONTEXT(SubClassEnterNotify));

// Filled from the enter reply: its first value, the class key, the entered
// sub-class key and its second echoed value.
struct IMORA_API SubClassEnterComplete : CSvcDataBase
{
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
    int64_t value4 = 0;
};
IMORA_RECORD(SubClassEnterComplete, "CSubClassEnterComplete", imora::kCmdSubClassEnterComplete,
             &SubClassEnterComplete::value1, &SubClassEnterComplete::value2, &SubClassEnterComplete::value3,
             &SubClassEnterComplete::value4, IMORA_LC_CONTEXT(SubClassEnterComplete));

struct IMORA_API SubClassLeave_C2S : CSvcDataBase
{
    int64_t classKey = 0;
    int64_t classKey2 = 0;
    int32_t subClassCount = 0;
    std::vector<int64_t> subClassKeys;
    int64_t classIdentifier = 0;
};
IMORA_RECORD(SubClassLeave_C2S, "CSubClassLeave_C2S", imora::kCmdSubClassLeave, &SubClassLeave_C2S::classKey,
             &SubClassLeave_C2S::classKey2, &SubClassLeave_C2S::subClassCount,
             &SubClassLeave_C2S::subClassKeys, &SubClassLeave_C2S::classIdentifier,
             IMORA_LC_CONTEXT(SubClassLeave_C2S));

struct IMORA_API SubClassLeaveNotify : CSvcDataBase
{
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
    int64_t value4 = 0;
    int64_t value5 = 0;
};
IMORA_RECORD(SubClassLeaveNotify, "CSubClassLeaveNotify", imora::kCmdSubClassLeaveNotify,
             &SubClassLeaveNotify::value1, &SubClassLeaveNotify::value2, &SubClassLeaveNotify::value3,
             &SubClassLeaveNotify::value4, &SubClassLeaveNotify::value5,
             IMORA_LC_CONTEXT(SubClassLeaveNotify));

// One record for both directions. The sender travels only in the header; the
// body has no sender field, so senderId stands outside the body order.
struct IMORA_API SubClassChatMsg : CSvcDataBase
{
    int8_t scope = 0; // 0 one group, 1 the whole large class
    int8_t byte2 = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0;
    int64_t senderId = 0;
    int8_t courseRole = 0;
    int32_t targetCount = 0;
    std::vector<int64_t> targets;
    std::wstring nickName;
    int64_t sendTimeSec = 0;
    std::wstring fontOption;
    std::wstring text;
};
IMORA_RECORD(SubClassChatMsg, "CSubClassChatMsg", imora::kCmdSubClassChatMsg, &SubClassChatMsg::scope,
             &SubClassChatMsg::byte2, &SubClassChatMsg::classKey, &SubClassChatMsg::subClassKey,
             &SubClassChatMsg::targetCount, &SubClassChatMsg::targets, &SubClassChatMsg::nickName,
             &SubClassChatMsg::courseRole, &SubClassChatMsg::sendTimeSec, &SubClassChatMsg::fontOption,
             &SubClassChatMsg::text, IMORA_LC_CONTEXT(SubClassChatMsg),
             imora::Header(&SubClassChatMsg::senderId, imora::HeaderField::Sender, imora::HeaderFlow::In));

struct IMORA_API SubClassLatestChatMsg : CSvcDataBase
{
    // The course role stands before the nick name here; the wire carries it after.
    struct MsgItem
    {
        int64_t senderId = 0;
        int8_t courseRole = 0;
        std::wstring nickName;
        int64_t sendTimeSec = 0;
        std::wstring fontOption;
        std::wstring text;
    };

    int8_t scope = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0;
    int32_t count = 0;
    std::vector<MsgItem> messages;
};
IMORA_RECORD(SubClassLatestChatMsg::MsgItem, "CSubClassLatestChatMsg::MsgItem", 0,
             &SubClassLatestChatMsg::MsgItem::senderId, &SubClassLatestChatMsg::MsgItem::nickName,
             &SubClassLatestChatMsg::MsgItem::courseRole, &SubClassLatestChatMsg::MsgItem::sendTimeSec,
             &SubClassLatestChatMsg::MsgItem::fontOption, &SubClassLatestChatMsg::MsgItem::text);
IMORA_RECORD(SubClassLatestChatMsg, "CSubClassLatestChatMsg", imora::kCmdSubClassLatestChatMsg,
             &SubClassLatestChatMsg::scope, &SubClassLatestChatMsg::classKey,
             &SubClassLatestChatMsg::subClassKey, &SubClassLatestChatMsg::count,
             &SubClassLatestChatMsg::messages, IMORA_LC_CONTEXT(SubClassLatestChatMsg));

struct IMORA_API SubClassGetCommSet_C2S : CSvcDataBase
{
    int8_t scope = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0;
};
IMORA_RECORD(SubClassGetCommSet_C2S, "CSubClassGetCommSet_C2S", imora::kCmdSubClassGetCommSet,
             &SubClassGetCommSet_C2S::scope, &SubClassGetCommSet_C2S::classKey,
             &SubClassGetCommSet_C2S::subClassKey, IMORA_LC_CONTEXT(SubClassGetCommSet_C2S));

// settingsWord bit 0x10: members may not send text.
struct IMORA_API SubClassGetCommSet_S2C : CSvcDataBase
{
    int32_t result = 0;
    int8_t scope = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t settingsWord = 0;
    int32_t count = 0;
    std::vector<int32_t> values;
};
IMORA_RECORD(SubClassGetCommSet_S2C, "CSubClassGetCommSet_S2C", imora::kCmdSubClassGetCommSet,
             &SubClassGetCommSet_S2C::result, &SubClassGetCommSet_S2C::scope,
             &SubClassGetCommSet_S2C::classKey, &SubClassGetCommSet_S2C::subClassKey,
             &SubClassGetCommSet_S2C::value1, &SubClassGetCommSet_S2C::value2,
             &SubClassGetCommSet_S2C::settingsWord, &SubClassGetCommSet_S2C::count,
             &SubClassGetCommSet_S2C::values, IMORA_LC_CONTEXT(SubClassGetCommSet_S2C));

struct IMORA_API SubClassSetCommSet_S2C : CSvcDataBase
{
    int32_t result = 0;
    int8_t scope = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t settingsWord = 0;
    int32_t count = 0;
    std::vector<int32_t> values;
};
IMORA_RECORD(SubClassSetCommSet_S2C, "CSubClassSetCommSet_S2C", imora::kCmdSubClassSetCommSet,
             &SubClassSetCommSet_S2C::result, &SubClassSetCommSet_S2C::scope,
             &SubClassSetCommSet_S2C::classKey, &SubClassSetCommSet_S2C::subClassKey,
             &SubClassSetCommSet_S2C::value1, &SubClassSetCommSet_S2C::value2,
             &SubClassSetCommSet_S2C::settingsWord, &SubClassSetCommSet_S2C::count,
             &SubClassSetCommSet_S2C::values, IMORA_LC_CONTEXT(SubClassSetCommSet_S2C));

struct IMORA_API SubClassSetCommSet_C2S : CSvcDataBase
{
    int8_t scope = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0; // 0 at scope 1
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t settingsWord = 0;
    uint32_t count = 0;
    std::vector<int32_t> values;
};
IMORA_RECORD(SubClassSetCommSet_C2S, "CSubClassSetCommSet_C2S", imora::kCmdSubClassSetCommSet,
             &SubClassSetCommSet_C2S::scope, &SubClassSetCommSet_C2S::classKey,
             &SubClassSetCommSet_C2S::subClassKey, &SubClassSetCommSet_C2S::value1,
             &SubClassSetCommSet_C2S::value2, &SubClassSetCommSet_C2S::settingsWord,
             imora::As<int32_t>(&SubClassSetCommSet_C2S::count), &SubClassSetCommSet_C2S::values,
             IMORA_LC_CONTEXT(SubClassSetCommSet_C2S));

struct IMORA_API SubClassCommSetNotify : CSvcDataBase
{
    int8_t scope = 0;
    int64_t classKey = 0;
    int64_t subClassKey = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t settingsWord = 0;
    int32_t count = 0;
    std::vector<int32_t> values;
};
IMORA_RECORD(SubClassCommSetNotify, "CSubClassCommSetNotify", imora::kCmdSubClassCommSetNotify,
             &SubClassCommSetNotify::scope, &SubClassCommSetNotify::classKey,
             &SubClassCommSetNotify::subClassKey, &SubClassCommSetNotify::value1,
             &SubClassCommSetNotify::value2, &SubClassCommSetNotify::settingsWord,
             &SubClassCommSetNotify::count, &SubClassCommSetNotify::values,
             IMORA_LC_CONTEXT(SubClassCommSetNotify));

// requesterTag comes back in the reply, so each asker keeps its own answers
// (0 bandwidth model, 1 web whiteboard, 2 clicker).
struct IMORA_API SubClassGetOnlineUserCount_C2S : CSvcDataBase
{
    int8_t scope = 0;
    uint64_t classKey = 0;
    uint32_t subClassCount = 0;
    std::vector<uint64_t> subClassKeys;
    uint32_t requesterTag = 0;
};
IMORA_RECORD(SubClassGetOnlineUserCount_C2S, "CSubClassGetOnlineUserCount_C2S",
             imora::kCmdSubClassGetOnlineUserCount, &SubClassGetOnlineUserCount_C2S::scope,
             &SubClassGetOnlineUserCount_C2S::classKey, &SubClassGetOnlineUserCount_C2S::subClassCount,
             &SubClassGetOnlineUserCount_C2S::subClassKeys, &SubClassGetOnlineUserCount_C2S::requesterTag,
             IMORA_LC_CONTEXT(SubClassGetOnlineUserCount_C2S));

struct IMORA_API SubClassGetOnlineUserCount_S2C : CSvcDataBase
{
    struct subclasscountinfo
    {
        int64_t subClassKey = 0;
        int32_t onlineCount = 0;
    };

    int32_t result = 0;
    int8_t scope = 0;
    int64_t classKey = 0;
    int32_t classOnlineCount = 0; // meaningful at scope 1
    int32_t count = 0;
    std::vector<subclasscountinfo> groups; // at scope 0
    int32_t requesterTag = 0;
};
IMORA_RECORD(SubClassGetOnlineUserCount_S2C::subclasscountinfo,
             "CSubClassGetOnlineUserCount_S2C::subclasscountinfo", 0,
             &SubClassGetOnlineUserCount_S2C::subclasscountinfo::subClassKey,
             &SubClassGetOnlineUserCount_S2C::subclasscountinfo::onlineCount);
IMORA_RECORD(SubClassGetOnlineUserCount_S2C, "CSubClassGetOnlineUserCount_S2C",
             imora::kCmdSubClassGetOnlineUserCount, &SubClassGetOnlineUserCount_S2C::result,
             &SubClassGetOnlineUserCount_S2C::scope, &SubClassGetOnlineUserCount_S2C::classKey,
             &SubClassGetOnlineUserCount_S2C::classOnlineCount, &SubClassGetOnlineUserCount_S2C::count,
             &SubClassGetOnlineUserCount_S2C::groups, &SubClassGetOnlineUserCount_S2C::requesterTag,
             IMORA_LC_CONTEXT(SubClassGetOnlineUserCount_S2C));

#undef IMORA_LC_CONTEXT
