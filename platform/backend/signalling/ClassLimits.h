#pragma once

// Size bounds of what members send for the others, per kind of record, and
// caps on what one class keeps. A request over its kind's bound is refused
// to its sender and relays nothing; a class store at its cap takes no new
// entries. The defaults sit well above what the client sends in normal use
// (its own limits are 1 KiB of entry user data and 1 KiB of group entry
// text; chat lines, stored state and strokes are small texts and points).
//
// Threads: the figures are set before the server starts and read only.

#include <cstdint>
#include <string>

struct AddConsistentStorage_C2S;
struct AddGeneralStorage_C2S;
struct AddClassData_C2S;
struct AddInfoWriteOnBoard_C2S;
struct CChatMsg;
struct ClassChatMsg;
struct ClassPrelectBoardData;
struct ClassUserDefineData_C2S;
struct DelConsistentStorage_C2S;
struct DelGeneralStorage_C2S;
struct EditClassData_C2S;
struct EditInfoWriteOnBoard_C2S;
struct GetConsistentStorage_C2S;
struct GetGeneralStorage_C2S;
struct SubClassChatMsg;

namespace backend {

struct ClassLimits
{
    // Class, group and private chat: the texts of one message together,
    // UTF-8 bytes.
    uint32_t chatTextBytes = 64u << 10;
    // One user-defined data value, UTF-8 bytes.
    uint32_t userDataBytes = 16u << 10;
    // One entry of either class store (key and value), UTF-8 bytes, and the
    // keys one store request names.
    uint32_t storageValueBytes = 64u << 10;
    uint32_t storageKeys = 256;
    // Strokes or board items of one request (texts and data), bytes.
    uint32_t boardDataBytes = 1u << 20;
    // What one class keeps: keys per store; items and their bytes per page
    // store (the board and the class data each).
    uint32_t classStorageKeys = 16384;
    uint32_t classBoardItems = 65536;
    uint32_t classBoardBytes = 64u << 20;
};

// UTF-8 bytes of a wide text, as it travels.
size_t Utf8Bytes(const std::wstring& text);

// Why the request is over its kind's bound; empty when it is within it (and
// for kinds without a bound of their own).
template <class Req> std::string OverBound(const ClassLimits&, const Req&)
{
    return std::string();
}
std::string OverBound(const ClassLimits& limits, const ClassChatMsg& request);
std::string OverBound(const ClassLimits& limits, const SubClassChatMsg& request);
std::string OverBound(const ClassLimits& limits, const CChatMsg& request);
std::string OverBound(const ClassLimits& limits, const ClassUserDefineData_C2S& request);
std::string OverBound(const ClassLimits& limits, const AddConsistentStorage_C2S& request);
std::string OverBound(const ClassLimits& limits, const AddGeneralStorage_C2S& request);
std::string OverBound(const ClassLimits& limits, const DelConsistentStorage_C2S& request);
std::string OverBound(const ClassLimits& limits, const DelGeneralStorage_C2S& request);
std::string OverBound(const ClassLimits& limits, const GetConsistentStorage_C2S& request);
std::string OverBound(const ClassLimits& limits, const GetGeneralStorage_C2S& request);
std::string OverBound(const ClassLimits& limits, const AddInfoWriteOnBoard_C2S& request);
std::string OverBound(const ClassLimits& limits, const EditInfoWriteOnBoard_C2S& request);
std::string OverBound(const ClassLimits& limits, const AddClassData_C2S& request);
std::string OverBound(const ClassLimits& limits, const EditClassData_C2S& request);
std::string OverBound(const ClassLimits& limits, const ClassPrelectBoardData& request);

} // namespace backend
