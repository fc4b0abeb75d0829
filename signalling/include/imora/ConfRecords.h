#pragma once

// Records of the configuration band and of the contacts band.

#include "imora/CommandIds.h"
#include "imora/ContextBinding.h"
#include "imora/ImoraExport.h"

#include <cstdint>
#include <string>
#include <vector>

// ------------------------------------------------------------ configuration

struct IMORA_API SetClientUpgradeInfo_C2S : CSvcDataBase
{
    int32_t value1 = 0;
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
    int32_t value2 = 0;
    std::wstring text4;
};

// The wire form: three leading fields without a counterpart in the request.
struct IMORA_API CSetClientUpgradeInfo_C2S
{
    int64_t zero = 0;
    std::vector<uint8_t> bytes; // always empty
    int32_t value1 = 0;
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
    int32_t value2 = 0;
    std::wstring text4;
    uint32_t context = 0;
};
IMORA_RECORD(CSetClientUpgradeInfo_C2S, "CSetClientUpgradeInfo_C2S", imora::kCmdSetClientUpgradeInfo,
             &CSetClientUpgradeInfo_C2S::zero, imora::Count<int32_t>(),
             imora::As<int8_t>(&CSetClientUpgradeInfo_C2S::bytes), &CSetClientUpgradeInfo_C2S::value1,
             &CSetClientUpgradeInfo_C2S::text1, &CSetClientUpgradeInfo_C2S::text2,
             &CSetClientUpgradeInfo_C2S::text3, &CSetClientUpgradeInfo_C2S::value2,
             &CSetClientUpgradeInfo_C2S::text4, IMORA_CONTEXT_OUT(CSetClientUpgradeInfo_C2S));

struct IMORA_API SetClientUpgradeInfo_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(SetClientUpgradeInfo_S2C, "CSetClientUpgradeInfo_S2C", imora::kCmdSetClientUpgradeInfo,
             &SetClientUpgradeInfo_S2C::result, IMORA_CONTEXT_IN(SetClientUpgradeInfo_S2C));

struct IMORA_API ClientTypeItem
{
    int8_t value1 = 0;
    int8_t value2 = 0;
};
IMORA_RECORD(ClientTypeItem, "CSetAllowClientType_C2S::ClientItem", 0, &ClientTypeItem::value1,
             &ClientTypeItem::value2);

struct IMORA_API SetAllowClientType_C2S : CSvcDataBase
{
    int32_t value = 0;
    std::vector<ClientTypeItem> items;
};
IMORA_RECORD(SetAllowClientType_C2S, "CSetAllowClientType_C2S", imora::kCmdSetAllowClientType,
             &SetAllowClientType_C2S::value, imora::Count<uint32_t>(), &SetAllowClientType_C2S::items,
             IMORA_CONTEXT_OUT(SetAllowClientType_C2S));

struct IMORA_API SetAllowClientType_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t value = 0;
};
IMORA_RECORD(SetAllowClientType_S2C, "CSetAllowClientType_S2C", imora::kCmdSetAllowClientType,
             &SetAllowClientType_S2C::result, &SetAllowClientType_S2C::value,
             IMORA_CONTEXT_IN(SetAllowClientType_S2C));

struct IMORA_API LogMsgTaskMsgCount_C2S : CSvcDataBase
{
    uint32_t value1 = 0;
    int32_t value2 = 0;
};
IMORA_RECORD(LogMsgTaskMsgCount_C2S, "CLogMsgTaskMsgCount_C2S", imora::kCmdLogMsgTaskMsgCount,
             imora::As<int32_t>(&LogMsgTaskMsgCount_C2S::value1), &LogMsgTaskMsgCount_C2S::value2,
             IMORA_CONTEXT_OUT(LogMsgTaskMsgCount_C2S));

struct IMORA_API LogMsgTaskMsgCount_S2C : CSvcDataBase
{
    int32_t result = 0;
    uint32_t value1 = 0;
    int32_t value2 = 0;
};
IMORA_RECORD(LogMsgTaskMsgCount_S2C, "CLogMsgTaskMsgCount_S2C", imora::kCmdLogMsgTaskMsgCount,
             &LogMsgTaskMsgCount_S2C::result, imora::As<int32_t>(&LogMsgTaskMsgCount_S2C::value1),
             &LogMsgTaskMsgCount_S2C::value2, IMORA_CONTEXT_IN(LogMsgTaskMsgCount_S2C));

// ----------------------------------------------------------------- contacts

// Context is never sent.
struct IMORA_API GetContactsOnlineState_C2S : CSvcDataBase
{
    std::vector<int64_t> userIds;
};
IMORA_RECORD(GetContactsOnlineState_C2S, "CGetContactsOnlineState_C2S", imora::kCmdGetContactsOnlineState,
             imora::Count<uint32_t>(), &GetContactsOnlineState_C2S::userIds);

struct IMORA_API ContactsStateItem
{
    int64_t userId = 0;
    int8_t state1 = 0;
    int8_t state2 = 0;
    int8_t state3 = 0;
};
IMORA_RECORD(ContactsStateItem, "CGetContactsOnlineState_S2C::ContactsState", 0, &ContactsStateItem::userId,
             &ContactsStateItem::state1, &ContactsStateItem::state2, &ContactsStateItem::state3);

struct IMORA_API ContactsStateInfoList : CSvcDataBase
{
    std::vector<ContactsStateItem> items;
};
IMORA_RECORD(ContactsStateInfoList, "CGetContactsOnlineState_S2C", imora::kCmdGetContactsOnlineState,
             imora::Count<uint32_t>(), &ContactsStateInfoList::items,
             IMORA_CONTEXT_IN(ContactsStateInfoList));
