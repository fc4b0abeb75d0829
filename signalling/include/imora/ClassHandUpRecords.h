#pragma once

// Hand-up, microphone queue, user rights, book change, pen colour, classroom
// history and dot data. HandUp, HandDown, ChangeMicQueue and SendDotData send
// their context and the hand, queue and history events take the header's;
// the rights, book, pen and history requests send 0 and their events keep 0.
// Conventions: ClassRecordsFwd.h.
//
// The book commands cross: kCmdChangeBookRequest carries the teacher's request to the
// server and the confirmation back to the teacher, kCmdChangeBookConfirm the request to
// the student and the student's confirmation to the server.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imora {
// The operation of ChangeMicQueue.
enum class MicOperation : int8_t
{
    HandRaised = 1,
    HandLowered = 2, // also taken off the microphone
    GivenMic = 3,
};

// Bits of the rights byte as the room service uses them.
enum UserRightBits : uint8_t
{
    kRightChatForbidden = 0x01,
    kRightHidden = 0x08,
    kRightImagesForbidden = 0x10,
};
} // namespace imora

#define IMORA_CONTEXT(T) imora::Header(&T::context, imora::HeaderField::Context, imora::HeaderFlow::Both)

// ------------------------------------------------------- hand-up, mic queue

struct IMORA_API ClassMemHandUp_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(ClassMemHandUp_C2S, "CClassMemHandUp_C2S", imora::kCmdClassMemHandUp,
             &ClassMemHandUp_C2S::classId, IMORA_CONTEXT(ClassMemHandUp_C2S));

struct IMORA_API ClassMemHandUp_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
};
IMORA_RECORD(ClassMemHandUp_S2C, "CClassMemHandUp_S2C", imora::kCmdClassMemHandUp,
             &ClassMemHandUp_S2C::result, &ClassMemHandUp_S2C::classId, IMORA_CONTEXT(ClassMemHandUp_S2C));

struct IMORA_API ClassMemHandDown_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(ClassMemHandDown_C2S, "CClassMemHandDown_C2S", imora::kCmdClassMemHandDown,
             &ClassMemHandDown_C2S::classId, IMORA_CONTEXT(ClassMemHandDown_C2S));

struct IMORA_API ClassMemHandDown_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
};
IMORA_RECORD(ClassMemHandDown_S2C, "CClassMemHandDown_S2C", imora::kCmdClassMemHandDown,
             &ClassMemHandDown_S2C::result, &ClassMemHandDown_S2C::classId,
             IMORA_CONTEXT(ClassMemHandDown_S2C));

struct IMORA_API ChangeMicQueue_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int8_t operation = 0; // imora::MicOperation
    int64_t userId = 0;
};
IMORA_RECORD(ChangeMicQueue_C2S, "CChangeMicQueue_C2S", imora::kCmdChangeMicQueue,
             &ChangeMicQueue_C2S::classId, &ChangeMicQueue_C2S::operation, &ChangeMicQueue_C2S::userId,
             IMORA_CONTEXT(ChangeMicQueue_C2S));

struct IMORA_API ChangeMicQueue_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int8_t operation = 0;
    int64_t userId = 0;
};
IMORA_RECORD(ChangeMicQueue_S2C, "CChangeMicQueue_S2C", imora::kCmdChangeMicQueue,
             &ChangeMicQueue_S2C::result, &ChangeMicQueue_S2C::classId, &ChangeMicQueue_S2C::operation,
             &ChangeMicQueue_S2C::userId, IMORA_CONTEXT(ChangeMicQueue_S2C));

// The first speakerCount users hold the microphone; the rest raised a hand.
struct IMORA_API MicQueueChangeNotify : CSvcDataBase
{
    int64_t classId = 0;
    int8_t operation = 0;
    int64_t userId = 0;
    int16_t speakerCount = 0;
    std::vector<int64_t> userIds;
};
IMORA_RECORD(MicQueueChangeNotify, "CMicQueueChangeNotify", imora::kCmdMicQueueChangeNotify,
             &MicQueueChangeNotify::classId, &MicQueueChangeNotify::operation, &MicQueueChangeNotify::userId,
             &MicQueueChangeNotify::speakerCount, imora::Count<uint32_t>(), &MicQueueChangeNotify::userIds,
             IMORA_CONTEXT(MicQueueChangeNotify));

struct IMORA_API MicQueueChangeNotify3 : CSvcDataBase
{
    struct QueueUserInfo
    {
        int64_t userId = 0;
        std::wstring name;
    };

    int64_t classId = 0;
    int8_t operation = 0;
    int64_t userId = 0;
    int16_t speakerCount = 0;
    int32_t memberCount = 0; // the number of members
    std::vector<QueueUserInfo> members;
};
IMORA_RECORD(MicQueueChangeNotify3::QueueUserInfo, "CMicQueueChangeNotify3::QueueUserInfo", 0,
             &MicQueueChangeNotify3::QueueUserInfo::userId, &MicQueueChangeNotify3::QueueUserInfo::name);
IMORA_RECORD(MicQueueChangeNotify3, "CMicQueueChangeNotify3", imora::kCmdMicQueueChangeNotify3,
             &MicQueueChangeNotify3::classId, &MicQueueChangeNotify3::operation,
             &MicQueueChangeNotify3::userId, &MicQueueChangeNotify3::speakerCount,
             imora::Count(&MicQueueChangeNotify3::memberCount), &MicQueueChangeNotify3::members,
             IMORA_CONTEXT(MicQueueChangeNotify3));

// ------------------------------------------------------------------- rights

struct IMORA_API ChangeUserRight_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int64_t uid_ = 0;
    uint8_t right_ = 0; // imora::UserRightBits
    int8_t value = 0;
};
IMORA_RECORD(ChangeUserRight_C2S, "CChangeUserRight_C2S", imora::kCmdChangeUserRight,
             &ChangeUserRight_C2S::classId, &ChangeUserRight_C2S::uid_, &ChangeUserRight_C2S::right_,
             &ChangeUserRight_C2S::value);

struct IMORA_API ChangeUserRight_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int64_t uid_ = 0;
    uint8_t right_ = 0;
    int8_t value = 0;
};
IMORA_RECORD(ChangeUserRight_S2C, "CChangeUserRight_S2C", imora::kCmdChangeUserRight,
             &ChangeUserRight_S2C::result, &ChangeUserRight_S2C::classId, &ChangeUserRight_S2C::uid_,
             &ChangeUserRight_S2C::right_, &ChangeUserRight_S2C::value);

struct IMORA_API ChangeUserRightNotify : CSvcDataBase
{
    int64_t classId = 0;
    int64_t uid_ = 0;
    uint8_t right_ = 0;
    int8_t value = 0;
};
IMORA_RECORD(ChangeUserRightNotify, "CChangeUserRightNotify", imora::kCmdChangeUserRightNotify,
             &ChangeUserRightNotify::classId, &ChangeUserRightNotify::uid_, &ChangeUserRightNotify::right_,
             &ChangeUserRightNotify::value);

// -------------------------------------------------------------- book change

// The book description is the whiteboard's JSON text.
struct IMORA_API ChangeBookRequest_C2S : CSvcDataBase
{
    int64_t classId = 0;
    std::wstring book;
};
IMORA_RECORD(ChangeBookRequest_C2S, "CChangeBookRequest_C2S", imora::kCmdChangeBookRequest,
             &ChangeBookRequest_C2S::classId, &ChangeBookRequest_C2S::book);

struct IMORA_API ChangeBookRequest_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int64_t userId = 0; // the requesting member
    std::wstring book;
};
IMORA_RECORD(ChangeBookRequest_S2C, "CChangeBookRequest_S2C", imora::kCmdChangeBookConfirm,
             &ChangeBookRequest_S2C::classId, &ChangeBookRequest_S2C::userId, &ChangeBookRequest_S2C::book);

// The service names both confirm records with its own spelling, "Comfirm".
struct IMORA_API ChangeBookConfirm_C2S : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int64_t userId = 0; // the requesting member, from the request answered
};
IMORA_RECORD(ChangeBookConfirm_C2S, "CChangeBookComfirm_C2S", imora::kCmdChangeBookConfirm,
             &ChangeBookConfirm_C2S::result, &ChangeBookConfirm_C2S::classId, &ChangeBookConfirm_C2S::userId);

struct IMORA_API ChangeBookConfirm_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int64_t userId = 0;
    int64_t senderId = 0; // from the header: the member who confirmed
};
IMORA_RECORD(ChangeBookConfirm_S2C, "CChangeBookComfirm_S2C", imora::kCmdChangeBookRequest,
             &ChangeBookConfirm_S2C::result, &ChangeBookConfirm_S2C::classId, &ChangeBookConfirm_S2C::userId,
             IMORA_SENDER(ChangeBookConfirm_S2C));

// -------------------------------------------------------- pen, history, dot

struct IMORA_API GetPenColor_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(GetPenColor_C2S, "CGetPenColor_C2S", imora::kCmdGetPenColor, &GetPenColor_C2S::classId);

// The colour comes before the 64-bit value here; the body has them the other
// way round.
struct IMORA_API GetPenColor_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t color = 0; // 0xRRGGBB
    int64_t value = 0;
};
IMORA_RECORD(GetPenColor_S2C, "CGetPenColor_S2C", imora::kCmdGetPenColor, &GetPenColor_S2C::result,
             &GetPenColor_S2C::value, &GetPenColor_S2C::color);

struct IMORA_API EnterClassroomHistoryNotify_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(EnterClassroomHistoryNotify_C2S, "CCClassEnterClassroomHistory_C2S",
             imora::kCmdEnterClassroomHistory, &EnterClassroomHistoryNotify_C2S::classId);

struct IMORA_API EnterClassroomHistoryNotify_S2C : CSvcDataBase
{
    struct UserInfo
    {
        struct Item
        {
            int8_t kind = 0;     // 0 entered, else left
            int64_t timeSec = 0; // since 1 January 1970
        };

        int64_t userId = 0;
        int8_t value = 0;
        std::wstring name;
        std::vector<Item> items;
    };

    int64_t classId = 0;
    std::vector<UserInfo> members;
};
IMORA_RECORD(EnterClassroomHistoryNotify_S2C::UserInfo::Item,
             "CClassEnterClassroomHistory_S2C::UserInfo::Item", 0,
             &EnterClassroomHistoryNotify_S2C::UserInfo::Item::kind,
             &EnterClassroomHistoryNotify_S2C::UserInfo::Item::timeSec);
IMORA_RECORD(EnterClassroomHistoryNotify_S2C::UserInfo, "CClassEnterClassroomHistory_S2C::UserInfo", 0,
             &EnterClassroomHistoryNotify_S2C::UserInfo::userId,
             &EnterClassroomHistoryNotify_S2C::UserInfo::value,
             &EnterClassroomHistoryNotify_S2C::UserInfo::name, imora::Count<uint32_t>(),
             &EnterClassroomHistoryNotify_S2C::UserInfo::items);
IMORA_RECORD(EnterClassroomHistoryNotify_S2C, "CClassEnterClassroomHistory_S2C",
             imora::kCmdEnterClassroomHistoryNotify, &EnterClassroomHistoryNotify_S2C::classId,
             imora::Count<uint32_t>(), &EnterClassroomHistoryNotify_S2C::members,
             IMORA_CONTEXT(EnterClassroomHistoryNotify_S2C));

struct IMORA_API ClassDotData_C2S : CSvcDataBase
{
    int64_t id = 0;
    int8_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    std::wstring text;
};
IMORA_RECORD(ClassDotData_C2S, "CClassDotData_C2S", imora::kCmdClassDotData, &ClassDotData_C2S::id,
             &ClassDotData_C2S::kind, &ClassDotData_C2S::value1, &ClassDotData_C2S::value2,
             &ClassDotData_C2S::value3, &ClassDotData_C2S::value4, &ClassDotData_C2S::text,
             IMORA_CONTEXT(ClassDotData_C2S));

#undef IMORA_CONTEXT
