#pragma once

// Class settings and AV engine control: the class's settings word, live-user
// and alive-class counts, the media configuration, the engine ratio table,
// the engine list and the engine switch between two members. GetCommSet,
// GetMediaConfig and GetAVSDKType send header context 0, and the media
// configuration and engine type replies keep 0; everything else carries
// context both ways. Conventions: ClassRecordsFwd.h.

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

#define IMORA_CONTEXT(T) imora::Header(&T::context, imora::HeaderField::Context, imora::HeaderFlow::Both)

// --------------------------------------------------------- settings word

// The request of GetCommSet, which takes the class id itself.
struct IMORA_API CClassGetCommSet_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(CClassGetCommSet_C2S, "CClassGetCommSet_C2S", imora::kCmdGetCommSet,
             &CClassGetCommSet_C2S::classId);

// The request of SetCommSet and the notice of a change.
struct IMORA_API ClassCommSet : CSvcDataBase
{
    int64_t classId = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t set_ = 0; // bit 0x10: text chat off for the whole class
    std::vector<int32_t> values;
};
IMORA_RECORD(ClassCommSet, "CClassSetCommSet_C2S", imora::kCmdSetCommSet, &ClassCommSet::classId,
             &ClassCommSet::value1, &ClassCommSet::value2, &ClassCommSet::set_, imora::Count<int32_t>(),
             &ClassCommSet::values, IMORA_CONTEXT(ClassCommSet));

// The reply to GetCommSet and to SetCommSet.
struct IMORA_API ClassCommSet_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t set_ = 0; // bit 0x10: text chat off for the whole class
    std::vector<int32_t> values;
};
IMORA_RECORD(ClassCommSet_S2C, "CClassGetCommSet_S2C", imora::kCmdGetCommSet, &ClassCommSet_S2C::result,
             &ClassCommSet_S2C::classId, &ClassCommSet_S2C::value1, &ClassCommSet_S2C::value2,
             &ClassCommSet_S2C::set_, imora::Count<int32_t>(), &ClassCommSet_S2C::values,
             IMORA_CONTEXT(ClassCommSet_S2C));

// ------------------------------------------------------ counts and media

struct IMORA_API GetMediaConfig_C2S : CSvcDataBase
{
    int64_t classId = 0;
};
IMORA_RECORD(GetMediaConfig_C2S, "CGetMediaConfig_C2S", imora::kCmdGetMediaConfig,
             &GetMediaConfig_C2S::classId);

struct IMORA_API GetMediaConfig_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t id = 0;
    int32_t value = 0;
    uint8_t count = 0; // as received
    std::vector<int32_t> values;
};
IMORA_RECORD(GetMediaConfig_S2C, "CGetMediaConfig_S2C", imora::kCmdGetMediaConfig,
             &GetMediaConfig_S2C::result, &GetMediaConfig_S2C::id, &GetMediaConfig_S2C::value,
             &GetMediaConfig_S2C::count, &GetMediaConfig_S2C::values);

struct IMORA_API GetClassMaxLiveUserNum_C2S : CSvcDataBase
{
    int64_t id = 0;
    int32_t value = 0;
};
IMORA_RECORD(GetClassMaxLiveUserNum_C2S, "CGetClassMaxLiveUserNum_C2S", imora::kCmdGetClassMaxLiveUserNum,
             &GetClassMaxLiveUserNum_C2S::id, &GetClassMaxLiveUserNum_C2S::value,
             IMORA_CONTEXT(GetClassMaxLiveUserNum_C2S));

struct IMORA_API GetClassMaxLiveUserNum_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t id = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
};
IMORA_RECORD(GetClassMaxLiveUserNum_S2C, "CGetClassMaxLiveUserNum_S2C", imora::kCmdGetClassMaxLiveUserNum,
             &GetClassMaxLiveUserNum_S2C::result, &GetClassMaxLiveUserNum_S2C::id,
             &GetClassMaxLiveUserNum_S2C::value1, &GetClassMaxLiveUserNum_S2C::value2,
             &GetClassMaxLiveUserNum_S2C::value3, IMORA_CONTEXT(GetClassMaxLiveUserNum_S2C));

struct IMORA_API GetAliveClassNum_C2S : CSvcDataBase
{
    int32_t value = 0;
};
IMORA_RECORD(GetAliveClassNum_C2S, "CGetAliveClassNum_C2S", imora::kCmdGetAliveClassNum,
             &GetAliveClassNum_C2S::value, IMORA_CONTEXT(GetAliveClassNum_C2S));

struct IMORA_API GetAliveClassNum_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t value = 0;
};
IMORA_RECORD(GetAliveClassNum_S2C, "CGetAliveClassNum_S2C", imora::kCmdGetAliveClassNum,
             &GetAliveClassNum_S2C::result, &GetAliveClassNum_S2C::value,
             IMORA_CONTEXT(GetAliveClassNum_S2C));

// ------------------------------------------------------------ engine ratio

struct IMORA_API SetAVSDKRatio_C2S : CSvcDataBase
{
    struct SDKRatio
    {
        int8_t sdkType = 0;
        int16_t value1 = 0;
        int32_t value2 = 0;
    };

    int8_t value = 0;
    std::vector<SDKRatio> ratios;
};
IMORA_RECORD(SetAVSDKRatio_C2S::SDKRatio, "CSetAVSDKRatio_C2S::SDKRatio", 0,
             &SetAVSDKRatio_C2S::SDKRatio::sdkType, &SetAVSDKRatio_C2S::SDKRatio::value1,
             &SetAVSDKRatio_C2S::SDKRatio::value2);
IMORA_RECORD(SetAVSDKRatio_C2S, "CSetAVSDKRatio_C2S", imora::kCmdSetAVSDKRatio, &SetAVSDKRatio_C2S::value,
             imora::Count<uint32_t>(), &SetAVSDKRatio_C2S::ratios, IMORA_CONTEXT(SetAVSDKRatio_C2S));

struct IMORA_API SetAVSDKRatio_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(SetAVSDKRatio_S2C, "CSetAVSDKRatio_S2C", imora::kCmdSetAVSDKRatio, &SetAVSDKRatio_S2C::result,
             IMORA_CONTEXT(SetAVSDKRatio_S2C));

// No body.
struct IMORA_API GetAVSDKRatio_C2S : CSvcDataBase
{
};
IMORA_RECORD(GetAVSDKRatio_C2S, "CGetAVSDKRatio_C2S", imora::kCmdGetAVSDKRatio,
             IMORA_CONTEXT(GetAVSDKRatio_C2S));

struct IMORA_API GetAVSDKRatio_S2C : CSvcDataBase
{
    struct SDKRatio
    {
        int8_t sdkType = 0;
        int16_t value1 = 0;
        int32_t value2 = 0;
        int32_t value3 = 0;
    };

    int32_t result = 0;
    std::vector<SDKRatio> ratios;
};
IMORA_RECORD(GetAVSDKRatio_S2C::SDKRatio, "CGetAVSDKRatio_S2C::SDKRatio", 0,
             &GetAVSDKRatio_S2C::SDKRatio::sdkType, &GetAVSDKRatio_S2C::SDKRatio::value1,
             &GetAVSDKRatio_S2C::SDKRatio::value2, &GetAVSDKRatio_S2C::SDKRatio::value3);
IMORA_RECORD(GetAVSDKRatio_S2C, "CGetAVSDKRatio_S2C", imora::kCmdGetAVSDKRatio, &GetAVSDKRatio_S2C::result,
             imora::Count<uint32_t>(), &GetAVSDKRatio_S2C::ratios, IMORA_CONTEXT(GetAVSDKRatio_S2C));

struct IMORA_API GetAVSDKType_C2S : CSvcDataBase
{
    int8_t value = 0;
};
IMORA_RECORD(GetAVSDKType_C2S, "CGetAVSDKType_C2S", imora::kCmdGetAVSDKType, &GetAVSDKType_C2S::value);

struct IMORA_API GetAVSDKType_S2C : CSvcDataBase
{
    int32_t result = 0;
    int8_t value1 = 0;
    int8_t value2 = 0;
};
IMORA_RECORD(GetAVSDKType_S2C, "CGetAVSDKType_S2C", imora::kCmdGetAVSDKType, &GetAVSDKType_S2C::result,
             &GetAVSDKType_S2C::value1, &GetAVSDKType_S2C::value2);

// ------------------------------------------------------- engine list, switch

// Its i8 travels as a field of its own; the list count is a 32-bit field.
struct IMORA_API ConfirmAVSDKList_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int8_t value = 0;
    std::vector<int8_t> sdkTypes;
};
IMORA_RECORD(ConfirmAVSDKList_C2S, "CConfirmAVSDKList_C2S", imora::kCmdConfirmAVSDKList,
             &ConfirmAVSDKList_C2S::classId, &ConfirmAVSDKList_C2S::value, imora::Count<uint32_t>(),
             &ConfirmAVSDKList_C2S::sdkTypes, IMORA_CONTEXT(ConfirmAVSDKList_C2S));

// The engine a member asks the other to switch to (flag 1), or answers with
// (flag 0); sent as kCmdReqChangeAVSDK or kCmdRspChangeAVSDK.
struct IMORA_API SwitchAVSDK_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int8_t sdkType = 0;
    int8_t requestFlag = 0;
};
IMORA_RECORD(SwitchAVSDK_C2S, "CReqChangeAVSDK_C2S", imora::kCmdReqChangeAVSDK, &SwitchAVSDK_C2S::classId,
             &SwitchAVSDK_C2S::sdkType, &SwitchAVSDK_C2S::requestFlag, IMORA_CONTEXT(SwitchAVSDK_C2S));

// A switch request (kCmdReqChangeAVSDKNotify) or response
// (kCmdRspChangeAVSDKNotify) from another member.
struct IMORA_API SwitchAVSDKNotify : CSvcDataBase
{
    int64_t classId = 0;
    int64_t senderUid = 0; // the member who asked or answered
    int8_t sdkType = 0;
    int8_t flag = 0;
};
IMORA_RECORD(SwitchAVSDKNotify, "CReqChangeAVSDKNotify", imora::kCmdReqChangeAVSDKNotify,
             &SwitchAVSDKNotify::classId, &SwitchAVSDKNotify::senderUid, &SwitchAVSDKNotify::sdkType,
             &SwitchAVSDKNotify::flag, IMORA_CONTEXT(SwitchAVSDKNotify));

// The count member is the caller's; the wire carries the list's size.
struct IMORA_API ChangeAVSDKList_C2S : CSvcDataBase
{
    int64_t classId = 0;
    uint8_t sdkCount = 0;
    std::vector<int8_t> sdkTypes; // the engine to use first
};
IMORA_RECORD(ChangeAVSDKList_C2S, "CChangeAVSDKList_C2S", imora::kCmdChangeAVSDKList,
             &ChangeAVSDKList_C2S::classId, &ChangeAVSDKList_C2S::sdkCount, &ChangeAVSDKList_C2S::sdkTypes,
             IMORA_CONTEXT(ChangeAVSDKList_C2S));

struct IMORA_API ChangeAVSDKList_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t id = 0;
};
IMORA_RECORD(ChangeAVSDKList_S2C, "CChangeAVSDKList_S2C", imora::kCmdChangeAVSDKList,
             &ChangeAVSDKList_S2C::result, &ChangeAVSDKList_S2C::id, IMORA_CONTEXT(ChangeAVSDKList_S2C));

// The class's engine list; element 0 is the engine to use.
struct IMORA_API QZSDKListChangeNotify_New : CSvcDataBase
{
    int64_t cid_ = 0;
    int64_t source_uid_ = 0;
    uint8_t sdk_num_ = 0; // as received
    std::vector<int8_t> vec_sdk_;
};
IMORA_RECORD(QZSDKListChangeNotify_New, "CQZSDKListChangeNotify_New", imora::kCmdQZSDKListChangeNotifyNew,
             &QZSDKListChangeNotify_New::cid_, &QZSDKListChangeNotify_New::source_uid_,
             &QZSDKListChangeNotify_New::sdk_num_, &QZSDKListChangeNotify_New::vec_sdk_,
             IMORA_CONTEXT(QZSDKListChangeNotify_New));

#undef IMORA_CONTEXT

namespace imora {
// The settings reply doubles as SetCommSet's reply and the request as the
// change notice; the engine switch's response and its notice reuse the
// request's shapes.
IMORA_SECOND_ID(ClassCommSet_S2C, kSetCommSetReply, kCmdSetCommSet);
IMORA_SECOND_ID(ClassCommSet, kCommSetNotify, kCmdCommSetNotify);
IMORA_SECOND_ID(SwitchAVSDK_C2S, kRspChangeAVSDK, kCmdRspChangeAVSDK);
IMORA_SECOND_ID(SwitchAVSDKNotify, kRspChangeAVSDKNotify, kCmdRspChangeAVSDKNotify);
} // namespace imora
