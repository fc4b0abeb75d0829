/*
 * Describes a group of class messages as plain structs, each paired with an IMORA_RECORD line that
 * tells the record layer its command id and which members travel. The order of the member pointers
 * in that line is the order of the body, so two members of the same type swapped there still
 * compile but change the message. A request and its reply share one command id and differ only in
 * struct, while the notices have ids of their own. There is no logic or shared state here: a
 * manager fills a _C2S record to send, and sinks read the _S2C and Notify records.
 */
#pragma once

// AV quality, class orders, SDK room ids and course notices. Every request
// sends its context and every event takes the header's, except the order
// deletion and room-id release notices, which keep 0. Conventions:
// ClassRecordsFwd.h.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

// Binds the context member that T inherits from CSvcDataBase to the packet header in both
// directions, so it takes no place in the body. It is undefined again at the end, which keeps so
// general a name out of the code that includes this header.
#define IMORA_CONTEXT(T) imora::Header(&T::context, imora::HeaderField::Context, imora::HeaderFlow::Both)

// --------------------------------------------------------------- AV quality

struct IMORA_API GetClassAVQuaReportInterval_C2S : CSvcDataBase
{
    int32_t value = 0;
};
IMORA_RECORD(GetClassAVQuaReportInterval_C2S, "CGetClassAVQualityDataInterval_C2S",
             imora::kCmdGetClassAVQualityDataInterval, &GetClassAVQuaReportInterval_C2S::value,
             IMORA_CONTEXT(GetClassAVQuaReportInterval_C2S));

struct IMORA_API GetClassAVQuaReportInterval_S2C : CSvcDataBase
{
    // In seconds. A freshly built record also holds 0, so 0 cannot be told apart from a reply that
    // never set it.
    int32_t intervalSec = 0; // how often a member reports its quality
    int32_t value = 0;
};
IMORA_RECORD(GetClassAVQuaReportInterval_S2C, "CGetClassAVQualityDataInterval_S2C",
             imora::kCmdGetClassAVQualityDataInterval, &GetClassAVQuaReportInterval_S2C::intervalSec,
             &GetClassAVQuaReportInterval_S2C::value, IMORA_CONTEXT(GetClassAVQuaReportInterval_S2C));

// One quality report. Its command id is shared with no reply record here, and there is no result
// field to read back.
struct IMORA_API ClassAVQualityData : CSvcDataBase
{
    int64_t classId = 0;
    int32_t p2pRtt = 0;
    int32_t rtt = 0;
    // Counted in thousandths, not hundredths: 25 stands for 2.5 % lost, and 1000 for everything
    // lost. The record binds the plain integer and does not clamp it, so whoever fills it keeps
    // the range.
    int32_t lossPerMille = 0; // 0 .. 1000
    int32_t avEngineType = 0;
    std::wstring text;
};
IMORA_RECORD(ClassAVQualityData, "CClassAVQualityData", imora::kCmdClassAVQualityData,
             &ClassAVQualityData::classId, &ClassAVQualityData::p2pRtt, &ClassAVQualityData::rtt,
             &ClassAVQualityData::lossPerMille, &ClassAVQualityData::avEngineType, &ClassAVQualityData::text,
             IMORA_CONTEXT(ClassAVQualityData));

// No body: only the header's context travels.
struct IMORA_API GetClassAVQuaDataConf_C2S : CSvcDataBase
{
};
// With no member pointers the descriptor holds just the command id and the context, which is
// enough for a request that has no parameters.
IMORA_RECORD(GetClassAVQuaDataConf_C2S, "CGetClassAVQualityDataConf_C2S",
             imora::kCmdGetClassAVQualityDataConf, IMORA_CONTEXT(GetClassAVQuaDataConf_C2S));

struct IMORA_API GetClassAVQuaDataConf_S2C : CSvcDataBase
{
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};
IMORA_RECORD(GetClassAVQuaDataConf_S2C, "CGetClassAVQualityDataConf_S2C",
             imora::kCmdGetClassAVQualityDataConf, &GetClassAVQuaDataConf_S2C::value1,
             &GetClassAVQuaDataConf_S2C::value2, &GetClassAVQuaDataConf_S2C::value3,
             IMORA_CONTEXT(GetClassAVQuaDataConf_S2C));

// Has the same three 32-bit fields, in the same order, as the reply to the get request. All three
// are sent each time and the record has no mark for "unchanged", so a field left alone goes out as
// 0. To alter one value, fill in the other two as well.
struct IMORA_API SetClassAVQuaDataConf_C2S : CSvcDataBase
{
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};
IMORA_RECORD(SetClassAVQuaDataConf_C2S, "CSetClassAVQualityDataConf_C2S",
             imora::kCmdSetClassAVQualityDataConf, &SetClassAVQuaDataConf_C2S::value1,
             &SetClassAVQuaDataConf_C2S::value2, &SetClassAVQuaDataConf_C2S::value3,
             IMORA_CONTEXT(SetClassAVQuaDataConf_C2S));

struct IMORA_API SetClassAVQuaDataConf_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(SetClassAVQuaDataConf_S2C, "CSetClassAVQualityDataConf_S2C",
             imora::kCmdSetClassAVQualityDataConf, &SetClassAVQuaDataConf_S2C::result,
             IMORA_CONTEXT(SetClassAVQuaDataConf_S2C));

// ------------------------------------------------------------- class orders

struct IMORA_API GetClassOrderList_C2S : CSvcDataBase
{
    int8_t kind = 0;
    int32_t value = 0;
};
IMORA_RECORD(GetClassOrderList_C2S, "CGetClassOrderList_C2S", imora::kCmdGetClassOrderList,
             &GetClassOrderList_C2S::kind, &GetClassOrderList_C2S::value,
             IMORA_CONTEXT(GetClassOrderList_C2S));

// Unlike the replies about SDK room ids, this one has no result field; a sink has only kind, value
// and the list itself to go by, and the list may be empty.
struct IMORA_API GetClassOrderList_S2C : CSvcDataBase
{
    // A list element rather than a message: it does not derive from CSvcDataBase and so has no
    // context of its own.
    struct OrderInfo
    {
        int64_t id1 = 0;
        int8_t value1 = 0;
        int16_t value2 = 0;
        int64_t id2 = 0;
        int64_t id3 = 0;
        std::wstring text1;
        int8_t value3 = 0;
        int64_t id4 = 0;
        int64_t id5 = 0;
        int64_t id6 = 0;
        int32_t value4 = 0;
        std::wstring text2;
        std::wstring text3;
        std::wstring text4;
    };

    int8_t kind = 0;
    int32_t value = 0;
    std::vector<OrderInfo> orders;
};
// The command id is 0 because an order never travels alone, only inside the orders list of the
// reply. The fourteen pointers must stay in step with those of UpdateClassOrderNotify, which
// spells out the same layout separately.
IMORA_RECORD(GetClassOrderList_S2C::OrderInfo, "CGetClassOrderList_S2C::COrderInfo", 0,
             &GetClassOrderList_S2C::OrderInfo::id1, &GetClassOrderList_S2C::OrderInfo::value1,
             &GetClassOrderList_S2C::OrderInfo::value2, &GetClassOrderList_S2C::OrderInfo::id2,
             &GetClassOrderList_S2C::OrderInfo::id3, &GetClassOrderList_S2C::OrderInfo::text1,
             &GetClassOrderList_S2C::OrderInfo::value3, &GetClassOrderList_S2C::OrderInfo::id4,
             &GetClassOrderList_S2C::OrderInfo::id5, &GetClassOrderList_S2C::OrderInfo::id6,
             &GetClassOrderList_S2C::OrderInfo::value4, &GetClassOrderList_S2C::OrderInfo::text2,
             &GetClassOrderList_S2C::OrderInfo::text3, &GetClassOrderList_S2C::OrderInfo::text4);
// The 32-bit count goes just ahead of the elements and is not kept as a member: with two orders
// the body is kind, value, 2, then the two orders. Read orders.size() for the number.
IMORA_RECORD(GetClassOrderList_S2C, "CGetClassOrderList_S2C", imora::kCmdGetClassOrderList,
             &GetClassOrderList_S2C::kind, &GetClassOrderList_S2C::value, imora::Count<uint32_t>(),
             &GetClassOrderList_S2C::orders, IMORA_CONTEXT(GetClassOrderList_S2C));

// Carries four ids and a text instead of the whole order.
struct IMORA_API DelClassOrderNotify : CSvcDataBase
{
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int64_t id4 = 0;
    std::wstring text;
};
IMORA_RECORD(DelClassOrderNotify, "CDelClassOrderNotify", imora::kCmdDelClassOrderNotify,
             &DelClassOrderNotify::id1, &DelClassOrderNotify::id2, &DelClassOrderNotify::id3,
             &DelClassOrderNotify::id4, &DelClassOrderNotify::text);

// One order item's fourteen fields.
struct IMORA_API UpdateClassOrderNotify : CSvcDataBase
{
    int64_t id1 = 0;
    int8_t value1 = 0;
    int16_t value2 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    std::wstring text1;
    int8_t value3 = 0;
    int64_t id4 = 0;
    int64_t id5 = 0;
    int64_t id6 = 0;
    int32_t value4 = 0;
    std::wstring text2;
    std::wstring text3;
    std::wstring text4;
};
// Same types in the same order as GetClassOrderList_S2C::OrderInfo, but the two are unrelated C++
// types, so one is copied to the other member by member. A field added to the order has to be
// added in both structs and both descriptors.
IMORA_RECORD(UpdateClassOrderNotify, "CUpdateClassOrderNotify", imora::kCmdUpdateClassOrderNotify,
             &UpdateClassOrderNotify::id1, &UpdateClassOrderNotify::value1, &UpdateClassOrderNotify::value2,
             &UpdateClassOrderNotify::id2, &UpdateClassOrderNotify::id3, &UpdateClassOrderNotify::text1,
             &UpdateClassOrderNotify::value3, &UpdateClassOrderNotify::id4, &UpdateClassOrderNotify::id5,
             &UpdateClassOrderNotify::id6, &UpdateClassOrderNotify::value4, &UpdateClassOrderNotify::text2,
             &UpdateClassOrderNotify::text3, &UpdateClassOrderNotify::text4,
             IMORA_CONTEXT(UpdateClassOrderNotify));

// ------------------------------------------------------------ SDK room ids

// The order item's shape with one 64-bit value fewer in its second group.
struct IMORA_API GetSDKRoomID_C2S : CSvcDataBase
{
    int64_t id1 = 0;
    int8_t value1 = 0;
    int16_t value2 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    std::wstring text1;
    int8_t value3 = 0;
    int64_t id4 = 0;
    int64_t id5 = 0;
    int32_t value4 = 0;
    std::wstring text2;
    std::wstring text3;
    std::wstring text4;
};
// The struct says Get, but the command is the allocating one, so look for Alloc among the command
// ids. Here value4 comes straight after id5, where an order has id6 in between; an order's field
// list cannot be reused for this body.
IMORA_RECORD(GetSDKRoomID_C2S, "CAllocSDKRoomID_C2S", imora::kCmdAllocSDKRoomID, &GetSDKRoomID_C2S::id1,
             &GetSDKRoomID_C2S::value1, &GetSDKRoomID_C2S::value2, &GetSDKRoomID_C2S::id2,
             &GetSDKRoomID_C2S::id3, &GetSDKRoomID_C2S::text1, &GetSDKRoomID_C2S::value3,
             &GetSDKRoomID_C2S::id4, &GetSDKRoomID_C2S::id5, &GetSDKRoomID_C2S::value4,
             &GetSDKRoomID_C2S::text2, &GetSDKRoomID_C2S::text3, &GetSDKRoomID_C2S::text4,
             IMORA_CONTEXT(GetSDKRoomID_C2S));

// Check result first: the other fields start at 0, so a roomId of 0 says nothing by itself.
struct IMORA_API GetSDKRoomID_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t id = 0;
    int8_t value = 0;
    int64_t roomId = 0;
};
IMORA_RECORD(GetSDKRoomID_S2C, "CAllocSDKRoomID_S2C", imora::kCmdAllocSDKRoomID, &GetSDKRoomID_S2C::result,
             &GetSDKRoomID_S2C::id, &GetSDKRoomID_S2C::value, &GetSDKRoomID_S2C::roomId,
             IMORA_CONTEXT(GetSDKRoomID_S2C));

struct IMORA_API SDKRoomIDChangeNotify : CSvcDataBase
{
    int64_t id = 0;
    int8_t value = 0;
    int64_t roomId = 0;
};
IMORA_RECORD(SDKRoomIDChangeNotify, "CSDKRoomIDChangeNotify", imora::kCmdSDKRoomIDChangeNotify,
             &SDKRoomIDChangeNotify::id, &SDKRoomIDChangeNotify::value, &SDKRoomIDChangeNotify::roomId,
             IMORA_CONTEXT(SDKRoomIDChangeNotify));

// Same three body fields as SDKRoomIDChangeNotify. The command id tells a sink whether the room id
// was changed or released, so the two stay separate types.
struct IMORA_API FreeSDKRoomIDNotify : CSvcDataBase
{
    int64_t id = 0;
    int8_t value = 0;
    int64_t roomId = 0;
};
IMORA_RECORD(FreeSDKRoomIDNotify, "CSDKRoomIDFreeNotify", imora::kCmdSDKRoomIDFreeNotify,
             &FreeSDKRoomIDNotify::id, &FreeSDKRoomIDNotify::value, &FreeSDKRoomIDNotify::roomId);

struct IMORA_API SetSDKRoomIDs_C2S : CSvcDataBase
{
    int8_t value = 0;
    std::vector<int64_t> roomIds;
};
// The count is taken from the list, so the caller sets no number: room ids 7, 8 and 9 go out as
// value, 3, 7, 8, 9.
IMORA_RECORD(SetSDKRoomIDs_C2S, "CSetSDKRoomIDs_C2S", imora::kCmdSetSDKRoomIDs, &SetSDKRoomIDs_C2S::value,
             imora::Count<uint32_t>(), &SetSDKRoomIDs_C2S::roomIds, IMORA_CONTEXT(SetSDKRoomIDs_C2S));

// Does not return the room ids; a caller that needs them after the reply keeps its own copy of the
// list.
struct IMORA_API SetSDKRoomIDs_S2C : CSvcDataBase
{
    int32_t result = 0;
    int8_t value = 0;
};
IMORA_RECORD(SetSDKRoomIDs_S2C, "CSetSDKRoomIDs_S2C", imora::kCmdSetSDKRoomIDs, &SetSDKRoomIDs_S2C::result,
             &SetSDKRoomIDs_S2C::value, IMORA_CONTEXT(SetSDKRoomIDs_S2C));

// ----------------------------------------------------------- course notices

// The record keeps both bytes in front; the body has the second one last.
struct IMORA_API PurchaseCourseNotify : CSvcDataBase
{
    // Signed, like lastByte: a byte of 200 on the wire reads as -56 here. Cast to uint8_t before
    // comparing with values above 127.
    int8_t firstByte = 0;
    int8_t lastByte = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int64_t id4 = 0;
    std::wstring text1;
    std::wstring text2;
};
// The pointer list alone decides the layout. With firstByte 1 and lastByte 2 the body is 1, the
// four ids, the two texts, then 2. Moving the members in the struct leaves the message as it is;
// moving lastByte up in this list would shift every field after firstByte.
IMORA_RECORD(PurchaseCourseNotify, "CPurchaseCourseNotify", imora::kCmdPurchaseCourseNotify,
             &PurchaseCourseNotify::firstByte, &PurchaseCourseNotify::id1, &PurchaseCourseNotify::id2,
             &PurchaseCourseNotify::id3, &PurchaseCourseNotify::id4, &PurchaseCourseNotify::text1,
             &PurchaseCourseNotify::text2, &PurchaseCourseNotify::lastByte,
             IMORA_CONTEXT(PurchaseCourseNotify));

struct IMORA_API SubscribeNotify_S2C : CSvcDataBase
{
    int8_t firstByte = 0;
    int8_t lastByte = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int64_t id4 = 0;
    std::wstring text1;
    std::wstring text2;
};
// Laid out like PurchaseCourseNotify, with lastByte again sent after both texts although it is
// declared second.
IMORA_RECORD(SubscribeNotify_S2C, "CSubscribeNotify_S2C", imora::kCmdSubscribeNotify,
             &SubscribeNotify_S2C::firstByte, &SubscribeNotify_S2C::id1, &SubscribeNotify_S2C::id2,
             &SubscribeNotify_S2C::id3, &SubscribeNotify_S2C::id4, &SubscribeNotify_S2C::text1,
             &SubscribeNotify_S2C::text2, &SubscribeNotify_S2C::lastByte, IMORA_CONTEXT(SubscribeNotify_S2C));

struct IMORA_API CourseMsgNotify : CSvcDataBase
{
    int8_t kind = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    std::wstring text1;
    std::vector<int64_t> values;
    std::wstring text2;
};
// The list sits in the middle of the body, so the count also fixes where text2 begins: with two
// values, text2 follows the second one. The doubled Notify in the name string is not in the
// struct's name, so search for both spellings.
IMORA_RECORD(CourseMsgNotify, "CCourseMsgNotifyNotify", imora::kCmdCourseMsgNotify, &CourseMsgNotify::kind,
             &CourseMsgNotify::id1, &CourseMsgNotify::id2, &CourseMsgNotify::text1, imora::Count<uint32_t>(),
             &CourseMsgNotify::values, &CourseMsgNotify::text2, IMORA_CONTEXT(CourseMsgNotify));

struct IMORA_API RecommCourseNotifyTea_S2C : CSvcDataBase
{
    int64_t id = 0;
    int32_t value = 0;
};
IMORA_RECORD(RecommCourseNotifyTea_S2C, "CRecommCourseNotifyTea_S2C", imora::kCmdRecommCourseNotifyTea,
             &RecommCourseNotifyTea_S2C::id, &RecommCourseNotifyTea_S2C::value,
             IMORA_CONTEXT(RecommCourseNotifyTea_S2C));

// Same fields as the teacher's notice, yet a type of its own with its own command id, unlike the
// agreement below, where one struct serves both sides.
struct IMORA_API RecommCourseNotifyStu_S2C : CSvcDataBase
{
    int64_t id = 0;
    int32_t value = 0;
};
IMORA_RECORD(RecommCourseNotifyStu_S2C, "CRecommCourseNotifyStu_S2C", imora::kCmdRecommCourseNotifyStu,
             &RecommCourseNotifyStu_S2C::id, &RecommCourseNotifyStu_S2C::value,
             IMORA_CONTEXT(RecommCourseNotifyStu_S2C));

// Sent as kCmdTeaAgreeRecommCourse by the teacher and
// kCmdStuAgreeRecommCourse by the student.
struct IMORA_API AgreeRecommCourse_C2S : CSvcDataBase
{
    int8_t value1 = 0;
    int64_t id = 0;
    int32_t value2 = 0;
};
// The id given here is the teacher's; the IMORA_SECOND_ID line at the end adds the student's to
// the same struct. One field list therefore describes both messages, and a change to it alters
// both.
IMORA_RECORD(AgreeRecommCourse_C2S, "CTeaAgreeRecommCourse_C2S", imora::kCmdTeaAgreeRecommCourse,
             &AgreeRecommCourse_C2S::value1, &AgreeRecommCourse_C2S::id, &AgreeRecommCourse_C2S::value2,
             IMORA_CONTEXT(AgreeRecommCourse_C2S));

#undef IMORA_CONTEXT

namespace imora {
// The student's agreement travels in the teacher's shape.
IMORA_SECOND_ID(AgreeRecommCourse_C2S, kStuAgreeRecommCourse, kCmdStuAgreeRecommCourse);
} // namespace imora
