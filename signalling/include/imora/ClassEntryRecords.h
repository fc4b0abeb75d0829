#pragma once

// Class entry, leave and membership: the requests of EnterClass, EnterClass3,
// EnterClassComplete and LeaveClass and the replies and notices that reach
// OnEnterClass, OnEnterClassNotify, OnLeaveClassRsp, OnLeaveClassNotify,
// OnCloseClassNotify and OnKickOffNotify. Conventions: ClassRecordsFwd.h.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imora {
// The user data text of EnterClass3, in UTF-8 bytes.
constexpr size_t kMaxEnterUserDataBytes = 1024;
} // namespace imora

struct IMORA_API ClassEnter2_C2S : CSvcDataBase
{
    int64_t firstId = 0;
    int64_t classId = 0;
    int64_t thirdId = 0;
    int32_t value = 0;
    std::wstring text;
    std::vector<int8_t> values;
};
IMORA_RECORD(ClassEnter2_C2S, "CClassEnter2_C2S", imora::kCmdClassEnter2, &ClassEnter2_C2S::firstId,
             &ClassEnter2_C2S::classId, &ClassEnter2_C2S::thirdId, &ClassEnter2_C2S::value,
             &ClassEnter2_C2S::text, imora::Count<uint32_t>(), &ClassEnter2_C2S::values,
             imora::Header(&ClassEnter2_C2S::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

struct IMORA_API ClassEnter3_C2S : CSvcDataBase
{
    int64_t firstId = 0;
    int64_t classId = 0;
    int32_t value = 0;
    int8_t courseValue = 0; // the course's value under key 1007
    int8_t classRole = 0;   // 176, 1 (teacher roles) or 0; style-26 courses only
    int8_t reserved1 = 0;
    int8_t reserved2 = 0;
    int32_t roleGroup = 0; // 1 teachers, 2 students, 15 role 240, else 0
    std::wstring nickName;
    std::vector<int8_t> avsdkTypes;
    std::wstring userData; // JSON client information, at most 1,024 UTF-8 bytes
};
IMORA_RECORD(ClassEnter3_C2S, "CClassEnter3_C2S", imora::kCmdClassEnter3, &ClassEnter3_C2S::firstId,
             &ClassEnter3_C2S::classId, &ClassEnter3_C2S::value, &ClassEnter3_C2S::courseValue,
             &ClassEnter3_C2S::classRole, &ClassEnter3_C2S::reserved1, &ClassEnter3_C2S::reserved2,
             &ClassEnter3_C2S::roleGroup, &ClassEnter3_C2S::nickName, imora::Count<uint32_t>(),
             &ClassEnter3_C2S::avsdkTypes,
             imora::Field(&ClassEnter3_C2S::userData).MaxBytes(imora::kMaxEnterUserDataBytes),
             imora::Header(&ClassEnter3_C2S::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

// One member of the enter reply; order number and information text come from
// the reply's third and fourth lists.
struct IMORA_API ClassEnterMember
{
    int64_t uid = 0;
    std::wstring name;
    int8_t attr1 = 0;
    int8_t stateBits = 0; // 0x01, 0x02, 0x04, 0x08, 0x10
    int8_t attr3 = 0;
    int8_t attr4 = 0;
    int8_t attr5 = 0;
    int32_t orderNo = 0;
    std::wstring info; // JSON text; "user2" holds the member's details
};

struct IMORA_API ClassEnter_S2C : CSvcDataBase
{
    int32_t result = 0; // 0: in the class; else refused
    int64_t firstId = 0;
    int64_t classId = 0;
    int64_t thirdId = 0;
    std::wstring text1;
    std::wstring text2;
    int32_t value1 = 0;
    int8_t value2 = 0;
    int8_t value3 = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int8_t value4 = 0;
    std::wstring text3;
    int64_t id4 = 0;
    int8_t value5 = 0;
    std::wstring text4;
    std::vector<ClassEnterMember> memberList1; // order number 0, no information
    std::vector<ClassEnterMember> memberList2; // the class's members
};

// The enter reply as it travels; the class manager turns it into
// ClassEnter_S2C. The third and fourth lists complete the second member list
// only when their lengths match it.
struct IMORA_API CClassEnter2_S2C
{
    struct MemInfo
    {
        int64_t uid = 0;
        std::wstring name;
        int8_t attr1 = 0;
        int8_t stateBits = 0;
        int8_t attr3 = 0;
        int8_t attr4 = 0;
        int8_t attr5 = 0;
    };

    uint32_t context = 0;
    int32_t result = 0;
    int64_t firstId = 0;
    int64_t classId = 0;
    int64_t thirdId = 0;
    std::wstring text1;
    std::wstring text2;
    int32_t value1 = 0;
    int8_t value2 = 0;
    int8_t value3 = 0;
    int64_t id1 = 0;
    int64_t id2 = 0;
    int64_t id3 = 0;
    int8_t value4 = 0;
    std::wstring text3;
    int64_t id4 = 0;
    int8_t value5 = 0;
    std::wstring text4;
    std::vector<MemInfo> memberList1;
    std::vector<MemInfo> memberList2;
    std::vector<int32_t> orderNos;
    std::vector<std::wstring> infos;
};
IMORA_RECORD(CClassEnter2_S2C::MemInfo, "CClassEnter2_S2C::MemInfo", 0, &CClassEnter2_S2C::MemInfo::uid,
             &CClassEnter2_S2C::MemInfo::name, &CClassEnter2_S2C::MemInfo::attr1,
             &CClassEnter2_S2C::MemInfo::stateBits, &CClassEnter2_S2C::MemInfo::attr3,
             &CClassEnter2_S2C::MemInfo::attr4, &CClassEnter2_S2C::MemInfo::attr5);
IMORA_RECORD(CClassEnter2_S2C, "CClassEnter2_S2C", imora::kCmdClassEnter2, &CClassEnter2_S2C::result,
             &CClassEnter2_S2C::firstId, &CClassEnter2_S2C::classId, &CClassEnter2_S2C::thirdId,
             &CClassEnter2_S2C::text1, &CClassEnter2_S2C::text2, &CClassEnter2_S2C::value1,
             &CClassEnter2_S2C::value2, &CClassEnter2_S2C::value3, &CClassEnter2_S2C::id1,
             &CClassEnter2_S2C::id2, &CClassEnter2_S2C::id3, &CClassEnter2_S2C::value4,
             &CClassEnter2_S2C::text3, &CClassEnter2_S2C::id4, &CClassEnter2_S2C::value5,
             &CClassEnter2_S2C::text4, imora::Count<uint32_t>(), &CClassEnter2_S2C::memberList1,
             imora::Count<uint32_t>(), &CClassEnter2_S2C::memberList2, imora::Count<uint32_t>(),
             &CClassEnter2_S2C::orderNos, imora::Count<uint32_t>(), &CClassEnter2_S2C::infos,
             imora::Header(&CClassEnter2_S2C::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

namespace imora {
// The decoder's step from the wire form to the delivered record; false when
// the third or fourth list was ignored for a length that does not match.
IMORA_API bool ToClassEnter(const CClassEnter2_S2C& wire, ClassEnter_S2C& out);
} // namespace imora

struct IMORA_API ClassEnterComplete : CSvcDataBase
{
    uint64_t firstId = 0;
    uint64_t classId = 0;
    uint64_t thirdId = 0;
};
IMORA_RECORD(ClassEnterComplete, "CClassEnterComplete", imora::kCmdClassEnterComplete,
             imora::As<int64_t>(&ClassEnterComplete::firstId),
             imora::As<int64_t>(&ClassEnterComplete::classId),
             imora::As<int64_t>(&ClassEnterComplete::thirdId),
             imora::Header(&ClassEnterComplete::context, imora::HeaderField::Context,
                           imora::HeaderFlow::Both));

struct IMORA_API ClassEnterNotify : CSvcDataBase
{
    uint64_t firstId = 0;
    uint64_t classId = 0;
    uint64_t thirdId = 0;
    uint64_t uid = 0;
    std::wstring name;
    int8_t attr1 = 0;
    int8_t stateBits = 0;
    uint64_t attr3 = 0; // the room keeps the low 8 bits
    int8_t attr4 = 0;
    int8_t value1 = 0;
    int32_t orderNo = 0;
    std::wstring info;
    uint64_t value2 = 0;
};
IMORA_RECORD(ClassEnterNotify, "CClassEnterNotify", imora::kCmdClassEnterNotify,
             imora::As<int64_t>(&ClassEnterNotify::firstId), imora::As<int64_t>(&ClassEnterNotify::classId),
             imora::As<int64_t>(&ClassEnterNotify::thirdId), imora::As<int64_t>(&ClassEnterNotify::uid),
             &ClassEnterNotify::name, &ClassEnterNotify::attr1, &ClassEnterNotify::stateBits,
             imora::As<int64_t>(&ClassEnterNotify::attr3), &ClassEnterNotify::attr4,
             &ClassEnterNotify::value1, &ClassEnterNotify::orderNo, &ClassEnterNotify::info,
             imora::As<int64_t>(&ClassEnterNotify::value2),
             imora::Header(&ClassEnterNotify::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

struct IMORA_API ClassLeave_C2S : CSvcDataBase
{
    uint64_t firstId = 0;
    uint64_t classId = 0;
    uint64_t thirdId = 0;
};
IMORA_RECORD(ClassLeave_C2S, "CClassLeave_C2S", imora::kCmdClassLeave,
             imora::As<int64_t>(&ClassLeave_C2S::firstId), imora::As<int64_t>(&ClassLeave_C2S::classId),
             imora::As<int64_t>(&ClassLeave_C2S::thirdId),
             imora::Header(&ClassLeave_C2S::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

// The leave reply keeps context 0.
struct IMORA_API ClassLeave_S2C : CSvcDataBase
{
    uint64_t firstId = 0;
    uint64_t classId = 0;
    uint64_t thirdId = 0;
};
IMORA_RECORD(ClassLeave_S2C, "CClassLeave_S2C", imora::kCmdClassLeave,
             imora::As<int64_t>(&ClassLeave_S2C::firstId), imora::As<int64_t>(&ClassLeave_S2C::classId),
             imora::As<int64_t>(&ClassLeave_S2C::thirdId));

struct IMORA_API ClassLeaveNotify : CSvcDataBase
{
    uint64_t firstId = 0;
    uint64_t classId = 0;
    uint64_t thirdId = 0;
    uint64_t uid = 0;
    std::wstring text;
    int8_t value1 = 0;
    uint64_t value2 = 0;
    uint64_t value3 = 0;
};
IMORA_RECORD(ClassLeaveNotify, "CClassLeaveNotify", imora::kCmdClassLeaveNotify,
             imora::As<int64_t>(&ClassLeaveNotify::firstId), imora::As<int64_t>(&ClassLeaveNotify::classId),
             imora::As<int64_t>(&ClassLeaveNotify::thirdId), imora::As<int64_t>(&ClassLeaveNotify::uid),
             &ClassLeaveNotify::text, &ClassLeaveNotify::value1,
             imora::As<int64_t>(&ClassLeaveNotify::value2), imora::As<int64_t>(&ClassLeaveNotify::value3),
             imora::Header(&ClassLeaveNotify::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

struct IMORA_API ClassClose : CSvcDataBase
{
    uint64_t firstId = 0;
    uint64_t classId = 0;
    uint64_t thirdId = 0;
    uint16_t value = 0;
};
IMORA_RECORD(ClassClose, "CClassClose", imora::kCmdClassClose, imora::As<int64_t>(&ClassClose::firstId),
             imora::As<int64_t>(&ClassClose::classId), imora::As<int64_t>(&ClassClose::thirdId),
             imora::As<int16_t>(&ClassClose::value),
             imora::Header(&ClassClose::context, imora::HeaderField::Context, imora::HeaderFlow::Both));

struct IMORA_API ClassKickOffNotify_S2C : CSvcDataBase
{
    int64_t classId = 0;
    uint8_t m_uReason = 0;
    std::wstring message;
};
IMORA_RECORD(ClassKickOffNotify_S2C, "CClassKickOffNotify_S2C", imora::kCmdClassKickOffNotify,
             &ClassKickOffNotify_S2C::classId, &ClassKickOffNotify_S2C::m_uReason,
             &ClassKickOffNotify_S2C::message,
             imora::Header(&ClassKickOffNotify_S2C::context, imora::HeaderField::Context,
                           imora::HeaderFlow::Both));
