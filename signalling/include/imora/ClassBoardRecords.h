/*
 * Plain data structs for a shared book's position and for the items written on its pages, each
 * paired with an IMORA_RECORD that ties it to a command id and lists its members in the order they
 * travel. A change runs in three steps: a C2S request goes out, an S2C reply under the same id
 * answers with a result in front, and a notice under an id of its own reports the change. The two
 * get requests differ, being answered in the notice's struct. Nothing here holds state or logic,
 * so changing a struct means changing its list with it, and both must agree with what the peer
 * packs.
 */
#pragma once

// Books, whiteboard data and class data: the page and scroll position of the
// shared book, and two stores of items written on a page (the board and the
// class data), each with add, delete, edit, clear and get. Conventions:
// ClassRecordsFwd.h. None of these carries context: requests go out with
// header context 0 and events keep 0.
//
// Every record starts (after a reply's result) with the page address: class
// id, text-book id, text-book type, page number ("GHBH").

#include "imora/ClassRecordsFwd.h"
#include "imora/CommandIds.h"
#include "imora/ImoraExport.h"
#include "imora/Record.h"
#include "imora/SvcData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imora {
// What a board or class-data notice reports.
enum class PageItemsOperate : int8_t
{
    // The numbers travel in the one-byte operate member of both notices, so they are part of the
    // protocol: a new kind needs a new number, and existing ones must keep theirs.
    Added = 1,
    Removed = 2, // only the items' server ids mean something
    Edited = 3,
    Cleared = 4, // no items
    // The notice structs also carry the answer to a get, where nothing on the page has changed, so
    // a handler should look at operate before treating the items as news.
    Listed = 5,
};
} // namespace imora

// Expands to four member pointers separated by commas, for use inside an IMORA_RECORD list. T must
// name its members exactly classId, textBookId, textBookType and page. For GetClassData_C2S the
// list becomes these four and then beginId, which therefore follows the page number in the body.
// The order here is the wire order for every record that uses the macro, so swapping two entries
// would change all of them at once.
#define IMORA_PAGE_ADDRESS(T) &T::classId, &T::textBookId, &T::textBookType, &T::page

// ----------------------------------------------------------- book position

struct IMORA_API SetBookCurrentPage_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // Listed in the layout, so it takes its place in the body even when left empty; dropping it
    // would shorten the body the peer expects.
    std::wstring reserved;
};
IMORA_RECORD(SetBookCurrentPage_C2S, "CSetBookCurrentPage_C2S", imora::kCmdSetBookCurrentPage,
             IMORA_PAGE_ADDRESS(SetBookCurrentPage_C2S), &SetBookCurrentPage_C2S::reserved);

// Repeats the request's fields behind the result, so the answer itself tells which page it
// concerns and the caller need not remember what it asked.
struct IMORA_API SetBookCurrentPage_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::wstring reserved;
};
IMORA_RECORD(SetBookCurrentPage_S2C, "CSetBookCurrentPage_S2C", imora::kCmdSetBookCurrentPage,
             &SetBookCurrentPage_S2C::result, IMORA_PAGE_ADDRESS(SetBookCurrentPage_S2C),
             &SetBookCurrentPage_S2C::reserved);

// The same address under other member names, which is why its layout spells out the four pointers
// by hand instead of using IMORA_PAGE_ADDRESS. Order and widths still match the macro's: 64, 16, 8
// and 16 bits. Any change to the address has to be made here as well.
struct IMORA_API SetBookCurrentPageNotify_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int16_t text_book_id_ = 0;
    int8_t text_book_type_ = 0;
    int16_t cur_page_ = 0;
    std::wstring reserved;
};
IMORA_RECORD(SetBookCurrentPageNotify_S2C, "CSetBookCurrentPageNotify_S2C",
             imora::kCmdSetBookCurrentPageNotify, &SetBookCurrentPageNotify_S2C::classId,
             &SetBookCurrentPageNotify_S2C::text_book_id_, &SetBookCurrentPageNotify_S2C::text_book_type_,
             &SetBookCurrentPageNotify_S2C::cur_page_, &SetBookCurrentPageNotify_S2C::reserved);

struct IMORA_API SetBookScrollbarPos_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // Both scroll positions are text, not numbers. Nothing in the record parses them or limits
    // their range, so that is left to whoever fills or reads them.
    std::wstring horizontal;
    std::wstring vertical;
};
IMORA_RECORD(SetBookScrollbarPos_C2S, "CSetBookScrollbarPos_C2S", imora::kCmdSetBookScrollbarPos,
             IMORA_PAGE_ADDRESS(SetBookScrollbarPos_C2S), &SetBookScrollbarPos_C2S::horizontal,
             &SetBookScrollbarPos_C2S::vertical);

struct IMORA_API SetBookScrollbarPos_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::wstring horizontal;
    std::wstring vertical;
};
IMORA_RECORD(SetBookScrollbarPos_S2C, "CSetBookScrollbarPos_S2C", imora::kCmdSetBookScrollbarPos,
             &SetBookScrollbarPos_S2C::result, IMORA_PAGE_ADDRESS(SetBookScrollbarPos_S2C),
             &SetBookScrollbarPos_S2C::horizontal, &SetBookScrollbarPos_S2C::vertical);

// The request's fields without a result, under the notice's own command id; unlike the board and
// class-data notices it has no member for the packet's sender.
struct IMORA_API SetBookScrollbarPosNotify_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::wstring horizontal;
    std::wstring vertical;
};
IMORA_RECORD(SetBookScrollbarPosNotify_S2C, "CSetBookScrollbarPosNotify_S2C",
             imora::kCmdSetBookScrollbarPosNotify, IMORA_PAGE_ADDRESS(SetBookScrollbarPosNotify_S2C),
             &SetBookScrollbarPosNotify_S2C::horizontal, &SetBookScrollbarPosNotify_S2C::vertical);

// ------------------------------------------------------------ page items

// A new item as its writer sends it; value is the item's JSON text.
struct IMORA_API ClientGraphicInfo
{
    // Chosen by the writer, since the server's id does not exist yet. The add reply brings it back
    // next to the server's id, so it should differ between items of one request if the replies are
    // to be told apart.
    int32_t localId = 0;
    std::wstring value;
    std::vector<uint8_t> data;
};
// Command id 0 marks a record that is only an element of another record's list and is not sent by
// itself. The count stands directly before the vector it measures and is 16 bits wide, so an item
// has room for at most 65535 bytes of data.
IMORA_RECORD(ClientGraphicInfo, "ClientGraphicInfo", 0, &ClientGraphicInfo::localId,
             &ClientGraphicInfo::value, imora::Count<uint16_t>(), &ClientGraphicInfo::data);

// A changed item, by the id the server gave it.
struct IMORA_API ServerGraphicInfoLite
{
    // Edits and deletes name an item by this id; the writer's localId has no place in either
    // request.
    int32_t serverId = 0;
    std::wstring value;
    std::vector<uint8_t> data;
};
IMORA_RECORD(ServerGraphicInfoLite, "ServerGraphicInfoLite", 0, &ServerGraphicInfoLite::serverId,
             &ServerGraphicInfoLite::value, imora::Count<uint16_t>(), &ServerGraphicInfoLite::data);

// An added or edited item in the writer's reply: both ids, so the writer can
// pair them.
struct IMORA_API ServerGraphicInfoEx
{
    // An example of the pairing: an item added with localId 7 may come back as serverId 501,
    // localId 7. From then on the writer edits or deletes it as 501.
    int32_t serverId = 0;
    // An edit request holds no localId, so in an edit reply this value is not an echo of anything
    // in that request; match edited items by serverId.
    int32_t localId = 0;
    std::wstring value;
    std::vector<uint8_t> data;
};
IMORA_RECORD(ServerGraphicInfoEx, "ServerGraphicInfoEx", 0, &ServerGraphicInfoEx::serverId,
             &ServerGraphicInfoEx::localId, &ServerGraphicInfoEx::value, imora::Count<uint16_t>(),
             &ServerGraphicInfoEx::data);

// An item of a notice, with the member who wrote it.
struct IMORA_API ServerGraphicInfo
{
    int32_t serverId = 0;
    // Travels in the body with each item, so one notice can list items of several writers. It is
    // separate from the notice's senderId, which is a single value taken from the packet header.
    int64_t ownerId = 0;
    std::wstring value;
    std::vector<uint8_t> data;
};
IMORA_RECORD(ServerGraphicInfo, "ServerGraphicInfo", 0, &ServerGraphicInfo::serverId,
             &ServerGraphicInfo::ownerId, &ServerGraphicInfo::value, imora::Count<uint16_t>(),
             &ServerGraphicInfo::data);

// ------------------------------------------------------- written on board

struct IMORA_API WhiteboardDataNotify_S2C : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // Kept as the raw byte rather than the enum, so a number outside PageItemsOperate can arrive
    // here unchanged. Comparing it needs a cast, because a scoped enum does not convert by itself.
    int8_t operate = 0; // imora::PageItemsOperate
    std::vector<ServerGraphicInfo> items;
    int64_t senderId = 0; // from the header: who wrote (or asked for) the items
};
// The sender entry comes after the body's members and is filled from the header, so it adds
// nothing to the body. The 16-bit count allows at most 65535 items in one notice.
IMORA_RECORD(WhiteboardDataNotify_S2C, "CWhiteboardDataNotify_S2C", imora::kCmdWhiteboardDataNotify,
             IMORA_PAGE_ADDRESS(WhiteboardDataNotify_S2C), &WhiteboardDataNotify_S2C::operate,
             imora::Count<uint16_t>(), &WhiteboardDataNotify_S2C::items,
             IMORA_SENDER(WhiteboardDataNotify_S2C));

// Has no reply struct of its own: the answer is read into WhiteboardDataNotify_S2C, through the
// second id given at the end of the file.
struct IMORA_API GetInfoWriteOnBoard_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    int32_t beginId = 0;
};
IMORA_RECORD(GetInfoWriteOnBoard_C2S, "CGetInfoWriteOnBoard_C2S", imora::kCmdGetInfoWriteOnBoard,
             IMORA_PAGE_ADDRESS(GetInfoWriteOnBoard_C2S), &GetInfoWriteOnBoard_C2S::beginId);

struct IMORA_API AddInfoWriteOnBoard_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<ClientGraphicInfo> items;
};
// The items are nested records, each with its own 16-bit data count, inside a list with another
// 16-bit count. The outer count limits the number of items and the inner one the bytes of a single
// item.
IMORA_RECORD(AddInfoWriteOnBoard_C2S, "CAddInfoWriteOnBoard_C2S", imora::kCmdAddInfoWriteOnBoard,
             IMORA_PAGE_ADDRESS(AddInfoWriteOnBoard_C2S), imora::Count<uint16_t>(),
             &AddInfoWriteOnBoard_C2S::items);

struct IMORA_API AddInfoWriteOnBoard_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<ServerGraphicInfoEx> items;
};
// The result comes before the page address, so this layout cannot read a request's body although
// both share one command id; the direction of the packet decides which struct applies.
IMORA_RECORD(AddInfoWriteOnBoard_S2C, "CAddInfoWriteOnBoard_S2C", imora::kCmdAddInfoWriteOnBoard,
             &AddInfoWriteOnBoard_S2C::result, IMORA_PAGE_ADDRESS(AddInfoWriteOnBoard_S2C),
             imora::Count<uint16_t>(), &AddInfoWriteOnBoard_S2C::items);

struct IMORA_API DelInfoWriteOnBoard_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // Bare server ids instead of item records, as nothing else is needed to name an item. An item
    // just added can be deleted only once the add reply or a notice has given its id.
    std::vector<int32_t> serverIds;
};
IMORA_RECORD(DelInfoWriteOnBoard_C2S, "CDelInfoWriteOnBoard_C2S", imora::kCmdDelInfoWriteOnBoard,
             IMORA_PAGE_ADDRESS(DelInfoWriteOnBoard_C2S), imora::Count<uint16_t>(),
             &DelInfoWriteOnBoard_C2S::serverIds);

struct IMORA_API DelInfoWriteOnBoard_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<int32_t> serverIds;
};
IMORA_RECORD(DelInfoWriteOnBoard_S2C, "CDelInfoWriteOnBoard_S2C", imora::kCmdDelInfoWriteOnBoard,
             &DelInfoWriteOnBoard_S2C::result, IMORA_PAGE_ADDRESS(DelInfoWriteOnBoard_S2C),
             imora::Count<uint16_t>(), &DelInfoWriteOnBoard_S2C::serverIds);

struct IMORA_API EditInfoWriteOnBoard_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // Each entry holds the item's text and data along with its id, and the layout has no mark for
    // a part left unchanged, so fill in both when editing only one.
    std::vector<ServerGraphicInfoLite> items;
};
IMORA_RECORD(EditInfoWriteOnBoard_C2S, "CEditInfoWriteOnBoard_C2S", imora::kCmdEditInfoWriteOnBoard,
             IMORA_PAGE_ADDRESS(EditInfoWriteOnBoard_C2S), imora::Count<uint16_t>(),
             &EditInfoWriteOnBoard_C2S::items);

struct IMORA_API EditInfoWriteOnBoard_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<ServerGraphicInfoEx> items;
};
IMORA_RECORD(EditInfoWriteOnBoard_S2C, "CEditInfoWriteOnBoard_S2C", imora::kCmdEditInfoWriteOnBoard,
             &EditInfoWriteOnBoard_S2C::result, IMORA_PAGE_ADDRESS(EditInfoWriteOnBoard_S2C),
             imora::Count<uint16_t>(), &EditInfoWriteOnBoard_S2C::items);

// No item list: the page address alone says what is to be cleared, so a wrong page number here
// concerns a whole page rather than one item.
struct IMORA_API ClearInfoWriteOnBoard_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
};
IMORA_RECORD(ClearInfoWriteOnBoard_C2S, "CClearInfoWriteOnBoard_C2S", imora::kCmdClearInfoWriteOnBoard,
             IMORA_PAGE_ADDRESS(ClearInfoWriteOnBoard_C2S));

// Returns no ids of the items removed; a caller that keeps its own copy of the page has to drop it
// by the address.
struct IMORA_API ClearInfoWriteOnBoard_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
};
IMORA_RECORD(ClearInfoWriteOnBoard_S2C, "CClearInfoWriteOnBoard_S2C", imora::kCmdClearInfoWriteOnBoard,
             &ClearInfoWriteOnBoard_S2C::result, IMORA_PAGE_ADDRESS(ClearInfoWriteOnBoard_S2C));

// -------------------------------------------------------------- class data
// The same shapes as the board's, under their own commands.

struct IMORA_API ClassDataNotify_S2C : CSvcDataBase
{
    // The layout matches WhiteboardDataNotify_S2C member for member. Nothing in the body says
    // which of the two stores is meant; only the command id does.
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    int8_t operate = 0; // imora::PageItemsOperate
    std::vector<ServerGraphicInfo> items;
    int64_t senderId = 0; // from the header: who wrote (or asked for) the items
};
IMORA_RECORD(ClassDataNotify_S2C, "CClassDataNotify_S2C", imora::kCmdClassDataNotify,
             IMORA_PAGE_ADDRESS(ClassDataNotify_S2C), &ClassDataNotify_S2C::operate, imora::Count<uint16_t>(),
             &ClassDataNotify_S2C::items, IMORA_SENDER(ClassDataNotify_S2C));

struct IMORA_API GetClassData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // Follows the page address in the body, as in the board's get request, and has the same 32-bit
    // width as the items' server ids.
    int32_t beginId = 0;
};
IMORA_RECORD(GetClassData_C2S, "CGetClassData_C2S", imora::kCmdGetClassData,
             IMORA_PAGE_ADDRESS(GetClassData_C2S), &GetClassData_C2S::beginId);

struct IMORA_API AddClassData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<ClientGraphicInfo> items;
};
IMORA_RECORD(AddClassData_C2S, "CAddClassData_C2S", imora::kCmdAddClassData,
             IMORA_PAGE_ADDRESS(AddClassData_C2S), imora::Count<uint16_t>(), &AddClassData_C2S::items);

struct IMORA_API AddClassData_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // The same item type as in the board's reply, so a change to ServerGraphicInfoEx alters the
    // add and edit replies of both stores together.
    std::vector<ServerGraphicInfoEx> items;
};
IMORA_RECORD(AddClassData_S2C, "CAddClassData_S2C", imora::kCmdAddClassData, &AddClassData_S2C::result,
             IMORA_PAGE_ADDRESS(AddClassData_S2C), imora::Count<uint16_t>(), &AddClassData_S2C::items);

struct IMORA_API DelClassData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<int32_t> serverIds;
};
IMORA_RECORD(DelClassData_C2S, "CDelClassData_C2S", imora::kCmdDelClassData,
             IMORA_PAGE_ADDRESS(DelClassData_C2S), imora::Count<uint16_t>(), &DelClassData_C2S::serverIds);

struct IMORA_API DelClassData_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    // The ids stand next to a single result for the whole request; there is no separate result for
    // each id.
    std::vector<int32_t> serverIds;
};
IMORA_RECORD(DelClassData_S2C, "CDelClassData_S2C", imora::kCmdDelClassData, &DelClassData_S2C::result,
             IMORA_PAGE_ADDRESS(DelClassData_S2C), imora::Count<uint16_t>(), &DelClassData_S2C::serverIds);

struct IMORA_API EditClassData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<ServerGraphicInfoLite> items;
};
IMORA_RECORD(EditClassData_C2S, "CEditClassData_C2S", imora::kCmdEditClassData,
             IMORA_PAGE_ADDRESS(EditClassData_C2S), imora::Count<uint16_t>(), &EditClassData_C2S::items);

struct IMORA_API EditClassData_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
    std::vector<ServerGraphicInfoEx> items;
};
IMORA_RECORD(EditClassData_S2C, "CEditClassData_S2C", imora::kCmdEditClassData, &EditClassData_S2C::result,
             IMORA_PAGE_ADDRESS(EditClassData_S2C), imora::Count<uint16_t>(), &EditClassData_S2C::items);

struct IMORA_API ClearClassData_C2S : CSvcDataBase
{
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
};
IMORA_RECORD(ClearClassData_C2S, "CClearClassData_C2S", imora::kCmdClearClassData,
             IMORA_PAGE_ADDRESS(ClearClassData_C2S));

struct IMORA_API ClearClassData_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t classId = 0;
    int16_t textBookId = 0;
    int8_t textBookType = 0;
    int16_t page = 0;
};
IMORA_RECORD(ClearClassData_S2C, "CClearClassData_S2C", imora::kCmdClearClassData,
             &ClearClassData_S2C::result, IMORA_PAGE_ADDRESS(ClearClassData_S2C));

#undef IMORA_PAGE_ADDRESS

namespace imora {
// A page's items are answered in the shape of their change notice.
IMORA_SECOND_ID(WhiteboardDataNotify_S2C, kGetInfoWriteOnBoardReply, kCmdGetInfoWriteOnBoard);
// Lets the record be received under the get command as well as under its own notice id. Such an
// answer has no result in front: its body begins with classId, so a handler cannot read a failure
// code from it as it does from the other replies.
IMORA_SECOND_ID(ClassDataNotify_S2C, kGetClassDataReply, kCmdGetClassData);
} // namespace imora
