#include "ClassLimits.h"

#include "imora/ChatRecords.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "imora/SubClassRecords.h"

#include <vector>

namespace backend {
namespace {

std::string Over(const char* what, size_t size, uint32_t bound, const char* unit)
{
    if (size <= bound) {
        return std::string();
    }
    return std::string(what) + " of " + std::to_string(size) + " " + unit + " is over the bound of " +
           std::to_string(bound);
}

std::string Texts(const char* what, size_t bytes, uint32_t bound)
{
    return Over(what, bytes, bound, "bytes");
}

template <class Item> std::string Entries(const ClassLimits& limits, const std::vector<Item>& items)
{
    std::string why = Over("a store request", items.size(), limits.storageKeys, "keys");
    for (size_t i = 0; why.empty() && i < items.size(); ++i) {
        why = Texts("a store entry", Utf8Bytes(items[i].key) + Utf8Bytes(items[i].value),
                    limits.storageValueBytes);
    }
    return why;
}

std::string Keys(const ClassLimits& limits, const std::vector<std::wstring>& keys)
{
    std::string why = Over("a store request", keys.size(), limits.storageKeys, "keys");
    for (size_t i = 0; why.empty() && i < keys.size(); ++i) {
        why = Texts("a store key", Utf8Bytes(keys[i]), limits.storageValueBytes);
    }
    return why;
}

template <class Item> std::string Items(const ClassLimits& limits, const std::vector<Item>& items)
{
    size_t bytes = 0;
    for (const Item& item : items) {
        bytes += Utf8Bytes(item.value) + item.data.size();
    }
    return Texts("board data", bytes, limits.boardDataBytes);
}

} // namespace

size_t Utf8Bytes(const std::wstring& text)
{
    size_t bytes = 0;
    for (wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return bytes;
}

std::string OverBound(const ClassLimits& limits, const ClassChatMsg& request)
{
    return Texts("a chat message", Utf8Bytes(request.chatText) + Utf8Bytes(request.dataText),
                 limits.chatTextBytes);
}

std::string OverBound(const ClassLimits& limits, const SubClassChatMsg& request)
{
    return Texts("a group chat message",
                 Utf8Bytes(request.nickName) + Utf8Bytes(request.fontOption) + Utf8Bytes(request.text),
                 limits.chatTextBytes);
}

std::string OverBound(const ClassLimits& limits, const CChatMsg& request)
{
    return Texts("a private chat message", request.text1.size() + request.text2.size(), limits.chatTextBytes);
}

std::string OverBound(const ClassLimits& limits, const ClassUserDefineData_C2S& request)
{
    return Texts("a user data value", Utf8Bytes(request.value), limits.userDataBytes);
}

std::string OverBound(const ClassLimits& limits, const AddConsistentStorage_C2S& request)
{
    return Entries(limits, request.items);
}

std::string OverBound(const ClassLimits& limits, const AddGeneralStorage_C2S& request)
{
    return Entries(limits, request.items);
}

std::string OverBound(const ClassLimits& limits, const DelConsistentStorage_C2S& request)
{
    return Keys(limits, request.keys);
}

std::string OverBound(const ClassLimits& limits, const DelGeneralStorage_C2S& request)
{
    return Keys(limits, request.keys);
}

std::string OverBound(const ClassLimits& limits, const GetConsistentStorage_C2S& request)
{
    return Keys(limits, request.keys);
}

std::string OverBound(const ClassLimits& limits, const GetGeneralStorage_C2S& request)
{
    return Keys(limits, request.keys);
}

std::string OverBound(const ClassLimits& limits, const AddInfoWriteOnBoard_C2S& request)
{
    return Items(limits, request.items);
}

std::string OverBound(const ClassLimits& limits, const EditInfoWriteOnBoard_C2S& request)
{
    return Items(limits, request.items);
}

std::string OverBound(const ClassLimits& limits, const AddClassData_C2S& request)
{
    return Items(limits, request.items);
}

std::string OverBound(const ClassLimits& limits, const EditClassData_C2S& request)
{
    return Items(limits, request.items);
}

std::string OverBound(const ClassLimits& limits, const ClassPrelectBoardData& request)
{
    size_t bytes = request.data.size();
    for (const ClassPrelectBoardData::BoardItem& item : request.items) {
        bytes += item.data.size();
    }
    return Texts("board strokes", bytes, limits.boardDataBytes);
}

} // namespace backend
