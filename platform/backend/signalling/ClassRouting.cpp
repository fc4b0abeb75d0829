#include "ClassRouting.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "ClassAuthority.h"
#include "ClassCommand.h"
#include "ClassRooms.h"
#include "SignallingServer.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "roles/ClassRoles.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <type_traits>

namespace backend {
namespace {

using Access = SignallingServer::Access;

// The rights bit a member's client sets for itself: it has paid.
constexpr uint8_t kRightPaid = 0x02;
// Operate codes of the consistent-storage notice.
constexpr int8_t kStorageAdded = 1;
constexpr int8_t kStorageRemoved = 2;
constexpr int8_t kStorageSnapshot = 3;
// How often members report their AV quality.
constexpr int32_t kAVQualityIntervalSec = 10;
// The class's latest lines an entrant gets: enough for a member away
// through a minute or two of lively chat (a relay into its lost connection
// reached nobody), so that what it missed comes with its entry.
constexpr size_t kLatestChatKept = 100;
// Pen colours handed out in turn, 0xRRGGBB.
constexpr int32_t kPenColors[] = {0xE53935, 0x1E88E5, 0x43A047, 0xFB8C00, 0x8E24AA, 0x00ACC1};

// ------------------------------------------------------- state of a class

struct StoredValue
{
    std::wstring value;
    int64_t ownerId = 0;
};

struct StoredItem
{
    int64_t ownerId = 0;
    std::wstring value;
    std::vector<uint8_t> data;
};

using PageKey = std::tuple<int64_t, int16_t, int8_t, int16_t>;

// Items written on pages, by server id, with what they hold together.
struct PageStore
{
    std::map<PageKey, std::map<int32_t, StoredItem>> pages;
    int32_t nextServerId = 1;
    size_t items = 0;
    size_t bytes = 0;
};

size_t BytesOf(const std::wstring& value, const std::vector<uint8_t>& data)
{
    return Utf8Bytes(value) + data.size();
}

struct ClassState
{
    std::mutex lock;
    std::map<std::wstring, StoredValue> general;
    std::map<std::wstring, StoredValue> consistent;
    PageStore board;
    PageStore classData;
    std::vector<uint64_t> speakers; // hold the microphone
    std::vector<uint64_t> hands;    // raised, in order
    std::map<uint64_t, uint8_t> rights;
    ClassCommSet settings;
    std::map<uint64_t, int32_t> penColors;
    std::vector<int32_t> mediaValues;
    std::vector<GetClassOrderList_S2C::OrderInfo> orders;
    // The last page turn and the strokes on that page since it or the
    // last clear, for members who enter afterwards.
    std::optional<ClassDocPage> docPage;
    std::vector<ClassPrelectBoardData> pageStrokes;
    size_t pageStrokeBytes = 0;
    // Who drew or cleared last: an entrant's board obeys the clear before
    // the replayed strokes only from one who may draw.
    uint64_t boardWriter = 0;
    // The web boards' last page turn, for the same.
    std::optional<SetBookCurrentPageNotify_S2C> bookPage;
    // The class's latest chat lines, which an entrant gets as one batch.
    std::deque<ClassLatestChatMsg::MsgItem> latestChat;
    bool pageStrokesCapped = false;
};

class ClassStates
{
public:
    std::shared_ptr<ClassState> Of(int64_t classId)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto& state = m_states[classId];
        if (!state) {
            state = std::make_shared<ClassState>();
            state->settings.classId = classId;
        }
        return state;
    }

private:
    std::mutex m_lock;
    std::map<int64_t, std::shared_ptr<ClassState>> m_states;
};

// ------------------------------------------------------------ one request

enum class Audience
{
    Others = 1, // every member but the sender
    All,
};

// A request of a signed-in member of a class, with that class's state held
// under its lock.
struct ClassCall
{
    SignallingServer& server;
    SignallingSession& session;
    const SPacketHead& head;
    const ClassRoster& roster;
    int64_t classId;
    ClassState& state;

    uint64_t Sender() const { return session.Uid(); }

    bool IsMember(uint64_t uid) const
    {
        const auto members = roster.MembersOf(classId);
        return std::find(members.begin(), members.end(), uid) != members.end();
    }

    // To the sender, from the server, with the request's context.
    template <class T> void Reply(T record, imora::CmdId<T> cmdId = imora::IdOf<T>())
    {
        record.context = head.context;
        imora::RecordRef<T> body(record, cmdId);
        session.SendBody(body, head.context, 0, Sender());
    }

    // To one member, every session of it, from the sender: a live record,
    // whatever context the request came with.
    template <class T> void Deliver(uint64_t uid, T record, imora::CmdId<T> cmdId = imora::IdOf<T>())
    {
        record.context = kLiveContext;
        for (auto& target : server.SessionsOf(uid)) {
            imora::RecordRef<T> body(record, cmdId);
            target->SendBody(body, kLiveContext, Sender(), uid);
        }
    }

    template <class T>
    void Notify(const T& record, Audience audience, imora::CmdId<T> cmdId = imora::IdOf<T>())
    {
        for (uint64_t uid : roster.MembersOf(classId)) {
            if (audience == Audience::All || uid != Sender()) {
                Deliver(uid, record, cmdId);
            }
        }
    }

    void Refuse(const std::string& why) const { SignallingServer::Refuse(session, head.cmd_id, why); }
};

// Decodes the request, checks that it names the sender's own class, keeps
// to its kind's bound and is the sender's to send.
template <class Req, void (*Act)(ClassCall&, Req&)> void Decoded(ClassCall& call, SPacket& packet)
{
    Req request{};
    const auto classId = static_cast<uint64_t>(call.classId);
    if (DecodeClassRequest(call.session, packet, classId, request) &&
        AdmitOrRefuse(call.session, call.head, classId, request)) {
        Act(call, request);
    }
}

// ------------------------------------------------------------------ relays

template <class T, class = void> struct HasSenderId : std::false_type
{
};
template <class T> struct HasSenderId<T, std::void_t<decltype(&T::senderId)>> : std::true_type
{
};

// The others read the sender from the header, and a quiz answer's body
// names its answerer too: both are the session's, whatever the request said.
template <class T> void Relay(ClassCall& call, T& record)
{
    if constexpr (HasSenderId<T>::value) {
        record.senderId = static_cast<int64_t>(call.Sender());
    }
    call.Notify(record, Audience::Others);
}

// Lines only: a command (no chat text) is the moment's, not history.
void Chat(ClassCall& call, ClassChatMsg& record)
{
    if (!record.chatText.empty()) {
        ClassLatestChatMsg::MsgItem kept;
        kept.senderId = static_cast<int64_t>(call.Sender());
        kept.sendTimeSec = record.sendTimeSec;
        kept.chatText = record.chatText;
        kept.dataText = record.dataText;
        call.state.latestChat.push_back(std::move(kept));
        if (call.state.latestChat.size() > kLatestChatKept) {
            call.state.latestChat.pop_front();
        }
    }
    Relay(call, record);
}

// Every board clears its drawings when the class turns to another page
// (the first page counts as the one before any turn) or another book.
void DocPage(ClassCall& call, ClassDocPage& record)
{
    record.senderId = static_cast<int64_t>(call.Sender());
    const ClassDocPage before = call.state.docPage.value_or(ClassDocPage{});
    if (before.curPage != record.curPage || (call.state.docPage && before.pageText != record.pageText)) {
        call.state.pageStrokes.clear();
        call.state.pageStrokeBytes = 0;
        call.state.pageStrokesCapped = false;
    }
    call.state.docPage = record;
    Relay(call, record);
}

constexpr int8_t kBoardClear = 4;

size_t StrokeBytes(const ClassPrelectBoardData& record)
{
    size_t bytes = record.data.size();
    for (const ClassPrelectBoardData::BoardItem& item : record.items) {
        bytes += item.data.size();
    }
    return bytes;
}

// Strokes, undos and changes are kept in order, so that an entrant's board
// replays them to the same picture; past the class's cap they still reach
// the members in the class, and the cap is logged once.
void BoardData(ClassCall& call, ClassPrelectBoardData& record)
{
    ClassState& state = call.state;
    // The kept copy names its writer, which an entrant's board checks.
    record.senderId = static_cast<int64_t>(call.Sender());
    state.boardWriter = call.Sender();
    if (record.operation == kBoardClear) {
        state.pageStrokes.clear();
        state.pageStrokeBytes = 0;
        state.pageStrokesCapped = false;
    } else {
        const ClassLimits& limits = call.server.Options().limits;
        const size_t bytes = StrokeBytes(record);
        if (state.pageStrokes.size() < limits.classBoardItems &&
            state.pageStrokeBytes + bytes <= limits.classBoardBytes) {
            state.pageStrokes.push_back(record);
            state.pageStrokeBytes += bytes;
        } else if (!state.pageStrokesCapped) {
            state.pageStrokesCapped = true;
            Log("ClassRouting", "class " + std::to_string(call.classId) + " keeps " +
                                    std::to_string(state.pageStrokes.size()) +
                                    " strokes of its page, at its cap; entrants miss later ones");
        }
    }
    Relay(call, record);
}

void InteractMaterialPage(ClassCall& call, ClassInteractMaterialPage_C2S& request)
{
    ClassInteractMaterialPage_S2C reply;
    reply.id = request.id;
    reply.value = request.value;
    reply.value1 = request.value1;
    reply.value2 = request.value2;
    call.Reply(reply);
    ClassInteractMaterialPageNotify notice;
    notice.id1 = request.id;
    notice.id2 = static_cast<int64_t>(call.Sender());
    notice.value = request.value;
    notice.value1 = request.value1;
    notice.value2 = request.value2;
    call.Notify(notice, Audience::Others);
}

// ---------------------------------------------------------- book position

template <class Dst, class Src> void CopyPage(Dst& dst, const Src& src)
{
    dst.classId = src.classId;
    dst.textBookId = src.textBookId;
    dst.textBookType = src.textBookType;
    dst.page = src.page;
}

template <class R> PageKey KeyOf(const R& r)
{
    return PageKey{r.classId, r.textBookId, r.textBookType, r.page};
}

void BookPage(ClassCall& call, SetBookCurrentPage_C2S& request)
{
    SetBookCurrentPage_S2C reply;
    CopyPage(reply, request);
    reply.reserved = request.reserved;
    call.Reply(reply);
    SetBookCurrentPageNotify_S2C notice;
    notice.classId = request.classId;
    notice.text_book_id_ = request.textBookId;
    notice.text_book_type_ = request.textBookType;
    notice.cur_page_ = request.page;
    notice.reserved = request.reserved;
    call.state.bookPage = notice;
    call.Notify(notice, Audience::Others);
}

void BookScroll(ClassCall& call, SetBookScrollbarPos_C2S& request)
{
    SetBookScrollbarPos_S2C reply;
    CopyPage(reply, request);
    reply.horizontal = request.horizontal;
    reply.vertical = request.vertical;
    call.Reply(reply);
    SetBookScrollbarPosNotify_S2C notice;
    CopyPage(notice, request);
    notice.horizontal = request.horizontal;
    notice.vertical = request.vertical;
    call.Notify(notice, Audience::Others);
}

// -------------------------------------------- items on pages (two stores)

template <class Notice> Notice PageNotice(const PageKey& key, imora::PageItemsOperate operate)
{
    Notice notice;
    std::tie(notice.classId, notice.textBookId, notice.textBookType, notice.page) = key;
    notice.operate = static_cast<int8_t>(operate);
    return notice;
}

ServerGraphicInfo NoticeItem(int32_t serverId, const StoredItem& item)
{
    ServerGraphicInfo out;
    out.serverId = serverId;
    out.ownerId = item.ownerId;
    out.value = item.value;
    out.data = item.data;
    return out;
}

template <class Req, class Rep, class Notice, PageStore ClassState::*Store>
void PageAdd(ClassCall& call, Req& request)
{
    PageStore& store = call.state.*Store;
    const ClassLimits& limits = call.server.Options().limits;
    size_t added = 0;
    for (const ClientGraphicInfo& in : request.items) {
        added += BytesOf(in.value, in.data);
    }
    if (store.items + request.items.size() > limits.classBoardItems ||
        store.bytes + added > limits.classBoardBytes) {
        call.Refuse("the class keeps " + std::to_string(store.items) + " items of " +
                    std::to_string(store.bytes) + " bytes, at its cap; nothing added");
        SendRefusal(call.session, call.head, kResultTooLarge);
        return;
    }
    if (request.items.empty()) {
        Rep reply;
        CopyPage(reply, request);
        call.Reply(reply);
        return;
    }
    store.items += request.items.size();
    store.bytes += added;
    auto& items = store.pages[KeyOf(request)];
    Rep reply;
    CopyPage(reply, request);
    auto notice = PageNotice<Notice>(KeyOf(request), imora::PageItemsOperate::Added);
    for (const ClientGraphicInfo& in : request.items) {
        const int32_t serverId = store.nextServerId++;
        StoredItem& item = items[serverId];
        item.ownerId = static_cast<int64_t>(call.Sender());
        item.value = in.value;
        item.data = in.data;
        ServerGraphicInfoEx added;
        added.serverId = serverId;
        added.localId = in.localId;
        added.value = in.value;
        added.data = in.data;
        reply.items.push_back(std::move(added));
        notice.items.push_back(NoticeItem(serverId, item));
    }
    call.Reply(reply);
    call.Notify(notice, Audience::Others);
}

template <class Req, class Rep, class Notice, PageStore ClassState::*Store>
void PageDel(ClassCall& call, Req& request)
{
    PageStore& store = call.state.*Store;
    const auto page = store.pages.find(KeyOf(request));
    Rep reply;
    CopyPage(reply, request);
    auto notice = PageNotice<Notice>(KeyOf(request), imora::PageItemsOperate::Removed);
    for (int32_t serverId : request.serverIds) {
        const auto found = page != store.pages.end() ? page->second.find(serverId)
                                                     : std::map<int32_t, StoredItem>::iterator();
        if (page == store.pages.end() || found == page->second.end()) {
            call.Refuse("no item " + std::to_string(serverId) + " on the page; left out");
            continue;
        }
        store.items -= 1;
        store.bytes -= BytesOf(found->second.value, found->second.data);
        page->second.erase(found);
        reply.serverIds.push_back(serverId);
        ServerGraphicInfo removed;
        removed.serverId = serverId;
        notice.items.push_back(std::move(removed));
    }
    if (page != store.pages.end() && page->second.empty()) {
        store.pages.erase(page);
    }
    call.Reply(reply);
    call.Notify(notice, Audience::Others);
}

template <class Req, class Rep, class Notice, PageStore ClassState::*Store>
void PageEdit(ClassCall& call, Req& request)
{
    PageStore& store = call.state.*Store;
    const auto page = store.pages.find(KeyOf(request));
    const size_t capBytes = call.server.Options().limits.classBoardBytes;
    Rep reply;
    CopyPage(reply, request);
    auto notice = PageNotice<Notice>(KeyOf(request), imora::PageItemsOperate::Edited);
    for (const ServerGraphicInfoLite& in : request.items) {
        if (page == store.pages.end() || page->second.count(in.serverId) == 0) {
            call.Refuse("no item " + std::to_string(in.serverId) + " on the page; left out");
            continue;
        }
        const auto found = page->second.find(in.serverId);
        const size_t before = BytesOf(found->second.value, found->second.data);
        const size_t after = BytesOf(in.value, in.data);
        if (store.bytes - before + after > capBytes) {
            call.Refuse("the class keeps " + std::to_string(store.bytes) + " bytes, at its cap; item " +
                        std::to_string(in.serverId) + " left as it was");
            continue;
        }
        store.bytes = store.bytes - before + after;
        found->second.value = in.value;
        found->second.data = in.data;
        ServerGraphicInfoEx edited;
        edited.serverId = in.serverId;
        edited.value = in.value;
        edited.data = in.data;
        reply.items.push_back(std::move(edited));
        notice.items.push_back(NoticeItem(in.serverId, found->second));
    }
    call.Reply(reply);
    call.Notify(notice, Audience::Others);
}

template <class Req, class Rep, class Notice, PageStore ClassState::*Store>
void PageClear(ClassCall& call, Req& request)
{
    PageStore& store = call.state.*Store;
    const auto page = store.pages.find(KeyOf(request));
    if (page != store.pages.end()) {
        for (const auto& item : page->second) {
            store.items -= 1;
            store.bytes -= BytesOf(item.second.value, item.second.data);
        }
        store.pages.erase(page);
    }
    Rep reply;
    CopyPage(reply, request);
    call.Reply(reply);
    call.Notify(PageNotice<Notice>(KeyOf(request), imora::PageItemsOperate::Cleared), Audience::Others);
}

// The items of the page from the begin id on, in the notice's form under
// the get's own id.
template <class Req, class Notice, PageStore ClassState::*Store, const imora::CmdId<Notice>& GetId>
void PageGet(ClassCall& call, Req& request)
{
    auto notice = PageNotice<Notice>(KeyOf(request), imora::PageItemsOperate::Listed);
    const auto& pages = (call.state.*Store).pages;
    const auto page = pages.find(KeyOf(request));
    if (page != pages.end()) {
        for (auto it = page->second.lower_bound(request.beginId); it != page->second.end(); ++it) {
            notice.items.push_back(NoticeItem(it->first, it->second));
        }
    }
    call.Reply(notice, GetId);
}

// ------------------------------------------------------- notices, storage

void GeneralNotice(ClassCall& call, GeneralNotice_C2S& request)
{
    GeneralNotice_S2C reply;
    reply.cid_ = request.classId;
    reply.text = request.text;
    reply.targetUserIds = request.targetUserIds;
    call.Reply(reply);
    GeneralNoticeNotify_S2C notice;
    notice.cid_ = request.classId;
    notice.ownerId = static_cast<int64_t>(call.Sender());
    notice.text = request.text;
    if (request.targetUserIds.empty()) {
        call.Notify(notice, Audience::Others);
        return;
    }
    for (int64_t target : request.targetUserIds) {
        if (call.IsMember(static_cast<uint64_t>(target))) {
            call.Deliver(static_cast<uint64_t>(target), notice);
        } else {
            call.Refuse("notice target " + std::to_string(target) + " is not in the class; left out");
        }
    }
}

// False, with the sender told, when the request would take the store past
// the class's cap; keys it holds already may always change.
template <class Req, std::map<std::wstring, StoredValue> ClassState::*Store>
bool StorageFits(ClassCall& call, const Req& request)
{
    const auto& store = call.state.*Store;
    std::set<std::wstring> fresh;
    for (const KeyValue& item : request.items) {
        if (store.count(item.key) == 0) {
            fresh.insert(item.key);
        }
    }
    const uint32_t cap = call.server.Options().limits.classStorageKeys;
    if (store.size() + fresh.size() <= cap) {
        return true;
    }
    call.Refuse("the class store holds " + std::to_string(store.size()) + " keys, its cap is " +
                std::to_string(cap) + "; nothing stored");
    SendRefusal(call.session, call.head, kResultTooLarge);
    return false;
}

template <class Req, class Rep, std::map<std::wstring, StoredValue> ClassState::*Store>
void StorageAdd(ClassCall& call, Req& request)
{
    if (!StorageFits<Req, Store>(call, request)) {
        return;
    }
    auto& store = call.state.*Store;
    for (const KeyValue& item : request.items) {
        store[item.key] = StoredValue{item.value, static_cast<int64_t>(call.Sender())};
    }
    Rep reply;
    reply.classId = request.classId;
    reply.items = request.items;
    call.Reply(reply);
}

template <class Req, class Rep, std::map<std::wstring, StoredValue> ClassState::*Store>
void StorageDel(ClassCall& call, Req& request)
{
    auto& store = call.state.*Store;
    for (const std::wstring& key : request.keys) {
        store.erase(key);
    }
    Rep reply;
    reply.classId = request.classId;
    reply.keys = request.keys;
    call.Reply(reply);
}

// The entries asked for (every entry when no key is named), with owners.
std::vector<KeyValueEx> Entries(const std::map<std::wstring, StoredValue>& store,
                                const std::vector<std::wstring>& keys)
{
    std::vector<KeyValueEx> out;
    auto add = [&out](const std::wstring& key, const StoredValue& stored) {
        KeyValueEx item;
        item.key = key;
        item.value = stored.value;
        item.ownerId = stored.ownerId;
        out.push_back(std::move(item));
    };
    if (keys.empty()) {
        for (const auto& entry : store) {
            add(entry.first, entry.second);
        }
        return out;
    }
    for (const std::wstring& key : keys) {
        const auto found = store.find(key);
        if (found != store.end()) {
            add(found->first, found->second);
        }
    }
    return out;
}

void GeneralGet(ClassCall& call, GetGeneralStorage_C2S& request)
{
    GetGeneralStorage_S2C reply;
    reply.classId = request.classId;
    reply.items = Entries(call.state.general, request.keys);
    call.Reply(reply);
}

void ConsistentAdd(ClassCall& call, AddConsistentStorage_C2S& request)
{
    if (!StorageFits<AddConsistentStorage_C2S, &ClassState::consistent>(call, request)) {
        return;
    }
    StorageAdd<AddConsistentStorage_C2S, AddConsistentStorage_S2C, &ClassState::consistent>(call, request);
    ConsistentStorageNotify_S2C notice;
    notice.classId = request.classId;
    notice.operate = kStorageAdded;
    for (const KeyValue& item : request.items) {
        KeyValueEx changed;
        changed.key = item.key;
        changed.value = item.value;
        changed.ownerId = static_cast<int64_t>(call.Sender());
        notice.items.push_back(std::move(changed));
    }
    // The sender too: its room applies its own entries when they come back.
    call.Notify(notice, Audience::All);
}

void ConsistentDel(ClassCall& call, DelConsistentStorage_C2S& request)
{
    StorageDel<DelConsistentStorage_C2S, DelConsistentStorage_S2C, &ClassState::consistent>(call, request);
    ConsistentStorageNotify_S2C notice;
    notice.classId = request.classId;
    notice.operate = kStorageRemoved;
    for (const std::wstring& key : request.keys) {
        KeyValueEx removed;
        removed.key = key;
        removed.ownerId = static_cast<int64_t>(call.Sender());
        notice.items.push_back(std::move(removed));
    }
    call.Notify(notice, Audience::All);
}

void ConsistentGet(ClassCall& call, GetConsistentStorage_C2S& request)
{
    ConsistentStorageNotify_S2C answer;
    answer.classId = request.classId;
    answer.operate = kStorageSnapshot;
    answer.items = Entries(call.state.consistent, request.keys);
    call.Reply(answer, imora::kGetConsistentStorageReply);
}

// ------------------------------------------------ transfer data, playback

template <class Req, class Rep, class Notice> void Transfer(ClassCall& call, Req& request)
{
    Rep reply;
    std::vector<uint64_t> targets;
    if (request.broadcastType == static_cast<int8_t>(imora::BroadcastType::Class)) {
        for (uint64_t uid : call.roster.MembersOf(call.classId)) {
            if (uid != call.Sender()) {
                targets.push_back(uid);
            }
        }
    } else if (request.broadcastType == static_cast<int8_t>(imora::BroadcastType::User)) {
        for (int64_t target : request.targetUserIds) {
            if (call.IsMember(static_cast<uint64_t>(target))) {
                targets.push_back(static_cast<uint64_t>(target));
            } else {
                call.Refuse("target " + std::to_string(target) + " is not in the class; left out");
            }
        }
    } else {
        call.Refuse("unknown broadcast type " + std::to_string(request.broadcastType) + "; ignored");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    call.Reply(reply);
    Notice notice;
    notice.sourcetype_ = request.transferTypes.empty() ? 0 : request.transferTypes.front();
    notice.srcSubClassId = request.srcSubClassId;
    notice.srcUserId = static_cast<int64_t>(call.Sender());
    notice.broadcastType = request.broadcastType;
    notice.classId = request.classId;
    notice.subClassId =
        request.targetSubClassIds.empty() ? request.srcSubClassId : request.targetSubClassIds.front();
    notice.key = request.key;
    notice.value = request.value;
    for (uint64_t uid : targets) {
        call.Deliver(uid, notice);
    }
}

// ------------------------------------------------- hand-up, mic queue

bool Remove(std::vector<uint64_t>& list, uint64_t uid)
{
    const auto it = std::find(list.begin(), list.end(), uid);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

void AddOnce(std::vector<uint64_t>& list, uint64_t uid)
{
    if (std::find(list.begin(), list.end(), uid) == list.end()) {
        list.push_back(uid);
    }
}

struct QueueRecords
{
    MicQueueChangeNotify plain;
    MicQueueChangeNotify3 named;
};

// The queue as every member rebuilds it: speakers first, then raised hands.
QueueRecords QueueOf(const ClassState& state, const ClassRoster& roster, int64_t classId,
                     imora::MicOperation operation, uint64_t userId)
{
    QueueRecords records;
    MicQueueChangeNotify& plain = records.plain;
    plain.classId = classId;
    plain.operation = static_cast<int8_t>(operation);
    plain.userId = static_cast<int64_t>(userId);
    plain.speakerCount = static_cast<int16_t>(state.speakers.size());
    MicQueueChangeNotify3& named = records.named;
    named.classId = plain.classId;
    named.operation = plain.operation;
    named.userId = plain.userId;
    named.speakerCount = plain.speakerCount;
    for (const auto* list : {&state.speakers, &state.hands}) {
        for (uint64_t uid : *list) {
            plain.userIds.push_back(static_cast<int64_t>(uid));
            MicQueueChangeNotify3::QueueUserInfo member;
            member.userId = static_cast<int64_t>(uid);
            member.name = roster.NameOf(classId, uid);
            named.members.push_back(std::move(member));
        }
    }
    named.memberCount = static_cast<int32_t>(named.members.size());
    return records;
}

void QueueNotices(ClassCall& call, imora::MicOperation operation, uint64_t userId)
{
    const QueueRecords records = QueueOf(call.state, call.roster, call.classId, operation, userId);
    call.Notify(records.plain, Audience::All);
    call.Notify(records.named, Audience::All);
}

// From the server to every session of one member.
template <class T> void SendLive(SignallingServer& server, uint64_t uid, T record)
{
    record.context = kLiveContext;
    for (auto& target : server.SessionsOf(uid)) {
        imora::RecordRef<T> body(record);
        target->SendBody(body, kLiveContext, 0, uid);
    }
}

// A member gone from the class holds no hand up nor the microphone: the
// others would go on listing it, and it would come back raised.
void LeftTheQueue(SignallingServer& server, const ClassRoster& roster, ClassStates& states, int64_t classId,
                  uint64_t uid)
{
    const std::shared_ptr<ClassState> state = states.Of(classId);
    QueueRecords records;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        const bool raised = Remove(state->hands, uid);
        const bool speaking = Remove(state->speakers, uid);
        if (!raised && !speaking) {
            return;
        }
        records = QueueOf(*state, roster, classId, imora::MicOperation::HandLowered, uid);
    }
    Log("ClassRouting", "class " + Hex(static_cast<uint64_t>(classId)) + ": " + std::to_string(uid) +
                            " left; out of the hand-up and microphone queue");
    for (uint64_t member : roster.MembersOf(classId)) {
        SendLive(server, member, records.plain);
        SendLive(server, member, records.named);
    }
}

void HandUp(ClassCall& call, ClassMemHandUp_C2S& request)
{
    const bool speaking = std::find(call.state.speakers.begin(), call.state.speakers.end(), call.Sender()) !=
                          call.state.speakers.end();
    if (!speaking) {
        AddOnce(call.state.hands, call.Sender());
    }
    ClassMemHandUp_S2C reply;
    reply.classId = request.classId;
    call.Reply(reply);
    QueueNotices(call, imora::MicOperation::HandRaised, call.Sender());
}

void HandDown(ClassCall& call, ClassMemHandDown_C2S& request)
{
    Remove(call.state.hands, call.Sender());
    Remove(call.state.speakers, call.Sender());
    ClassMemHandDown_S2C reply;
    reply.classId = request.classId;
    call.Reply(reply);
    QueueNotices(call, imora::MicOperation::HandLowered, call.Sender());
}

void ChangeMicQueue(ClassCall& call, ChangeMicQueue_C2S& request)
{
    ChangeMicQueue_S2C reply;
    reply.classId = request.classId;
    reply.operation = request.operation;
    reply.userId = request.userId;
    const auto uid = static_cast<uint64_t>(request.userId);
    if (!call.IsMember(uid)) {
        call.Refuse("user " + std::to_string(request.userId) + " is not in the class");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    const auto operation = static_cast<imora::MicOperation>(request.operation);
    if (operation == imora::MicOperation::HandRaised) {
        if (std::find(call.state.speakers.begin(), call.state.speakers.end(), uid) ==
            call.state.speakers.end()) {
            AddOnce(call.state.hands, uid);
        }
    } else if (operation == imora::MicOperation::HandLowered) {
        Remove(call.state.hands, uid);
        Remove(call.state.speakers, uid);
    } else if (operation == imora::MicOperation::GivenMic) {
        Remove(call.state.hands, uid);
        AddOnce(call.state.speakers, uid);
    } else {
        call.Refuse("unknown microphone operation " + std::to_string(request.operation) + "; ignored");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    call.Reply(reply);
    // The user moved learns it as the mover does.
    if (uid != call.Sender()) {
        call.Deliver(uid, reply);
    }
    QueueNotices(call, operation, uid);
}

// ------------------------------------------------------------ rights, books

void ChangeUserRight(ClassCall& call, ChangeUserRight_C2S& request)
{
    ChangeUserRight_S2C reply;
    reply.classId = request.classId;
    reply.uid_ = request.uid_;
    reply.right_ = request.right_;
    reply.value = request.value;
    if (!call.IsMember(static_cast<uint64_t>(request.uid_))) {
        call.Refuse("user " + std::to_string(request.uid_) + " is not in the class");
        reply.result = kResultRefused;
        call.Reply(reply);
        return;
    }
    // A member's own request (its pay status) sets only what is its own to
    // set; the bits a teacher set stay.
    uint8_t& right = call.state.rights[static_cast<uint64_t>(request.uid_)];
    const int role = CourseRoleOf(call.server.Seed(), call.Sender());
    if (roles::IsTeachingRole(role)) {
        right = request.right_;
    } else {
        const uint8_t own = kRightPaid | (roles::IsStaffRole(role) ? imora::kRightHidden : 0);
        const uint8_t wanted = request.right_;
        right = static_cast<uint8_t>((right & ~own) | (wanted & own));
        if (right != wanted) {
            call.Refuse("a member sets only its own status bits; the rest kept as " + std::to_string(right));
        }
    }
    reply.right_ = right;
    call.Reply(reply);
    ChangeUserRightNotify notice;
    notice.classId = request.classId;
    notice.uid_ = request.uid_;
    notice.right_ = right;
    notice.value = request.value;
    call.Notify(notice, Audience::Others);
}

// The book commands cross: the request travels on under the confirmation's
// id, the confirmation back to the requesting member under the request's.
void ChangeBookRequest(ClassCall& call, ChangeBookRequest_C2S& request)
{
    ChangeBookRequest_S2C notice;
    notice.classId = request.classId;
    notice.userId = static_cast<int64_t>(call.Sender());
    notice.book = request.book;
    call.Notify(notice, Audience::Others);
}

void ChangeBookConfirm(ClassCall& call, ChangeBookConfirm_C2S& request)
{
    const auto requester = static_cast<uint64_t>(request.userId);
    if (!call.IsMember(requester)) {
        call.Refuse("requesting member " + std::to_string(request.userId) + " is not in the class");
        return;
    }
    ChangeBookConfirm_S2C confirmation;
    confirmation.result = request.result;
    confirmation.classId = request.classId;
    confirmation.userId = request.userId;
    call.Deliver(requester, confirmation);
}

// --------------------------------------------------- settings and engines

ClassCommSet_S2C SettingsReply(const ClassCommSet& settings)
{
    ClassCommSet_S2C reply;
    reply.classId = settings.classId;
    reply.value1 = settings.value1;
    reply.value2 = settings.value2;
    reply.set_ = settings.set_;
    reply.values = settings.values;
    return reply;
}

void GetCommSet(ClassCall& call, CClassGetCommSet_C2S&)
{
    call.Reply(SettingsReply(call.state.settings));
}

void SetCommSet(ClassCall& call, ClassCommSet& request)
{
    call.state.settings = request;
    call.state.settings.context = 0;
    call.Reply(SettingsReply(call.state.settings), imora::kSetCommSetReply);
    call.Notify(call.state.settings, Audience::Others, imora::kCommSetNotify);
}

void ChangeAVSDKList(ClassCall& call, ChangeAVSDKList_C2S& request)
{
    call.roster.SetEnginesOf(call.classId, request.sdkTypes);
    ChangeAVSDKList_S2C reply;
    reply.id = request.classId;
    call.Reply(reply);
    QZSDKListChangeNotify_New notice;
    notice.cid_ = request.classId;
    notice.source_uid_ = static_cast<int64_t>(call.Sender());
    notice.sdk_num_ = static_cast<uint8_t>(request.sdkTypes.size());
    notice.vec_sdk_ = request.sdkTypes;
    call.Notify(notice, Audience::All);
}

constexpr imora::CmdId<SwitchAVSDKNotify> kReqChangeAVSDKNotify = imora::IdOf<SwitchAVSDKNotify>();

template <const imora::CmdId<SwitchAVSDKNotify>& NoticeId>
void SwitchAVSDK(ClassCall& call, SwitchAVSDK_C2S& request)
{
    SwitchAVSDKNotify notice;
    notice.classId = request.classId;
    notice.senderUid = static_cast<int64_t>(call.Sender());
    notice.sdkType = request.sdkType;
    notice.flag = request.requestFlag;
    call.Notify(notice, Audience::Others, NoticeId);
    if (&NoticeId != &imora::kRspChangeAVSDKNotify) {
        return;
    }
    // An answer that names one of the class's other engines moves the
    // class there: the list, that engine first, goes to every member.
    std::vector<int8_t> engines = call.roster.EnginesOf(call.classId);
    const auto chosen = std::find(engines.begin(), engines.end(), request.sdkType);
    if (chosen == engines.end() || chosen == engines.begin()) {
        return;
    }
    std::rotate(engines.begin(), chosen, chosen + 1);
    call.roster.SetEnginesOf(call.classId, engines);
    QZSDKListChangeNotify_New list;
    list.cid_ = request.classId;
    list.source_uid_ = static_cast<int64_t>(call.Sender());
    list.sdk_num_ = static_cast<uint8_t>(engines.size());
    list.vec_sdk_ = engines;
    call.Notify(list, Audience::All);
}

// ------------------------------------------------------------------ queries

void AVQualityInterval(ClassCall& call, GetClassAVQuaReportInterval_C2S&)
{
    GetClassAVQuaReportInterval_S2C reply;
    reply.intervalSec = kAVQualityIntervalSec;
    call.Reply(reply);
}

void MediaConfig(ClassCall& call, GetMediaConfig_C2S& request)
{
    GetMediaConfig_S2C reply;
    reply.id = request.classId;
    reply.values = call.state.mediaValues;
    reply.count = static_cast<uint8_t>(reply.values.size());
    call.Reply(reply);
}

void OrderList(ClassCall& call, GetClassOrderList_C2S& request)
{
    GetClassOrderList_S2C reply;
    reply.kind = request.kind;
    reply.value = request.value;
    reply.orders = call.state.orders;
    call.Reply(reply);
}

// Who came and went, one entry list per member in order of first arrival.
void History(ClassCall& call, EnterClassroomHistoryNotify_C2S& request)
{
    EnterClassroomHistoryNotify_S2C reply;
    reply.classId = request.classId;
    std::map<uint64_t, size_t> index;
    for (const ClassRoster::Visit& visit : call.roster.HistoryOf(call.classId)) {
        auto found = index.find(visit.uid);
        if (found == index.end()) {
            EnterClassroomHistoryNotify_S2C::UserInfo member;
            member.userId = static_cast<int64_t>(visit.uid);
            member.name = visit.name;
            reply.members.push_back(std::move(member));
            found = index.emplace(visit.uid, reply.members.size() - 1).first;
        }
        EnterClassroomHistoryNotify_S2C::UserInfo::Item item;
        item.kind = visit.kind;
        item.timeSec = visit.timeSec;
        reply.members[found->second].items.push_back(item);
    }
    call.Reply(reply);
}

void PenColor(ClassCall& call, GetPenColor_C2S& request)
{
    auto& colors = call.state.penColors;
    auto found = colors.find(call.Sender());
    if (found == colors.end()) {
        const size_t next = colors.size() % (sizeof(kPenColors) / sizeof(kPenColors[0]));
        found = colors.emplace(call.Sender(), kPenColors[next]).first;
    }
    GetPenColor_S2C reply;
    reply.color = found->second;
    reply.value = request.classId;
    call.Reply(reply);
}

// ------------------------------------------------------------------- table

struct Row
{
    imora::CommandShape command;
    ClassRouteKind kind;
    void (*handle)(ClassCall&, SPacket&);
};

// One row: the request's record (its declared id, or a second id of its
// shape), how it is routed and what handles it.
template <class Req, void (*Act)(ClassCall&, Req&)>
Row Route(ClassRouteKind kind, imora::CmdId<Req> cmdId = imora::IdOf<Req>())
{
    return Row{imora::ShapeOf(cmdId), kind, &Decoded<Req, Act>};
}

using S = ClassState;

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        Route<ClassChatMsg, &Chat>(ClassRouteKind::Relay),
        Route<ClassChatMsgMediaConfirm, &Relay<ClassChatMsgMediaConfirm>>(ClassRouteKind::Relay),
        Route<ClassPrelectBoardData, &BoardData>(ClassRouteKind::Relay),
        Route<ClassPencilPos, &Relay<ClassPencilPos>>(ClassRouteKind::Relay),
        Route<ClassDocPage, &DocPage>(ClassRouteKind::Relay),
        Route<ClassQuestion, &Relay<ClassQuestion>>(ClassRouteKind::Relay),
        Route<ClassAnswer, &Relay<ClassAnswer>>(ClassRouteKind::Relay),
        Route<ClassInteractMaterialPage_C2S, &InteractMaterialPage>(ClassRouteKind::Request),
        Route<SetBookCurrentPage_C2S, &BookPage>(ClassRouteKind::Request),
        Route<SetBookScrollbarPos_C2S, &BookScroll>(ClassRouteKind::Request),
        Route<GetInfoWriteOnBoard_C2S, &PageGet<GetInfoWriteOnBoard_C2S, WhiteboardDataNotify_S2C, &S::board,
                                                imora::kGetInfoWriteOnBoardReply>>(ClassRouteKind::Query),
        Route<AddInfoWriteOnBoard_C2S, &PageAdd<AddInfoWriteOnBoard_C2S, AddInfoWriteOnBoard_S2C,
                                                WhiteboardDataNotify_S2C, &S::board>>(
            ClassRouteKind::Request),
        Route<DelInfoWriteOnBoard_C2S, &PageDel<DelInfoWriteOnBoard_C2S, DelInfoWriteOnBoard_S2C,
                                                WhiteboardDataNotify_S2C, &S::board>>(
            ClassRouteKind::Request),
        Route<EditInfoWriteOnBoard_C2S, &PageEdit<EditInfoWriteOnBoard_C2S, EditInfoWriteOnBoard_S2C,
                                                  WhiteboardDataNotify_S2C, &S::board>>(
            ClassRouteKind::Request),
        Route<ClearInfoWriteOnBoard_C2S, &PageClear<ClearInfoWriteOnBoard_C2S, ClearInfoWriteOnBoard_S2C,
                                                    WhiteboardDataNotify_S2C, &S::board>>(
            ClassRouteKind::Request),
        Route<GetClassData_C2S,
              &PageGet<GetClassData_C2S, ClassDataNotify_S2C, &S::classData, imora::kGetClassDataReply>>(
            ClassRouteKind::Query),
        Route<AddClassData_C2S,
              &PageAdd<AddClassData_C2S, AddClassData_S2C, ClassDataNotify_S2C, &S::classData>>(
            ClassRouteKind::Request),
        Route<DelClassData_C2S,
              &PageDel<DelClassData_C2S, DelClassData_S2C, ClassDataNotify_S2C, &S::classData>>(
            ClassRouteKind::Request),
        Route<EditClassData_C2S,
              &PageEdit<EditClassData_C2S, EditClassData_S2C, ClassDataNotify_S2C, &S::classData>>(
            ClassRouteKind::Request),
        Route<ClearClassData_C2S,
              &PageClear<ClearClassData_C2S, ClearClassData_S2C, ClassDataNotify_S2C, &S::classData>>(
            ClassRouteKind::Request),
        Route<GeneralNotice_C2S, &GeneralNotice>(ClassRouteKind::Request),
        Route<AddGeneralStorage_C2S, &StorageAdd<AddGeneralStorage_C2S, AddGeneralStorage_S2C, &S::general>>(
            ClassRouteKind::Request),
        Route<DelGeneralStorage_C2S, &StorageDel<DelGeneralStorage_C2S, DelGeneralStorage_S2C, &S::general>>(
            ClassRouteKind::Request),
        Route<GetGeneralStorage_C2S, &GeneralGet>(ClassRouteKind::Query),
        Route<AddConsistentStorage_C2S, &ConsistentAdd>(ClassRouteKind::Request),
        Route<DelConsistentStorage_C2S, &ConsistentDel>(ClassRouteKind::Request),
        Route<GetConsistentStorage_C2S, &ConsistentGet>(ClassRouteKind::Query),
        Route<ClassTransferData_C2S,
              &Transfer<ClassTransferData_C2S, ClassTransferData_S2C, ClassTransferDataNotify>>(
            ClassRouteKind::Request),
        Route<ClassCommPlayBackReq_C2S,
              &Transfer<ClassCommPlayBackReq_C2S, ClassCommPlayBackReq_S2C, ClassCommPlayBackNotice>>(
            ClassRouteKind::Request),
        Route<ClassMemHandUp_C2S, &HandUp>(ClassRouteKind::Request),
        Route<ClassMemHandDown_C2S, &HandDown>(ClassRouteKind::Request),
        Route<ChangeMicQueue_C2S, &ChangeMicQueue>(ClassRouteKind::Request),
        Route<ChangeUserRight_C2S, &ChangeUserRight>(ClassRouteKind::Request),
        Route<ChangeBookRequest_C2S, &ChangeBookRequest>(ClassRouteKind::Request),
        Route<ChangeBookConfirm_C2S, &ChangeBookConfirm>(ClassRouteKind::Request),
        Route<CClassGetCommSet_C2S, &GetCommSet>(ClassRouteKind::Query),
        Route<ClassCommSet, &SetCommSet>(ClassRouteKind::Request),
        Route<ChangeAVSDKList_C2S, &ChangeAVSDKList>(ClassRouteKind::Request),
        Route<SwitchAVSDK_C2S, &SwitchAVSDK<kReqChangeAVSDKNotify>>(ClassRouteKind::Request),
        Route<SwitchAVSDK_C2S, &SwitchAVSDK<imora::kRspChangeAVSDKNotify>>(ClassRouteKind::Request,
                                                                           imora::kRspChangeAVSDK),
        Route<GetClassAVQuaReportInterval_C2S, &AVQualityInterval>(ClassRouteKind::Query),
        Route<GetMediaConfig_C2S, &MediaConfig>(ClassRouteKind::Query),
        Route<GetClassOrderList_C2S, &OrderList>(ClassRouteKind::Query),
        Route<EnterClassroomHistoryNotify_C2S, &History>(ClassRouteKind::Query),
        Route<GetPenColor_C2S, &PenColor>(ClassRouteKind::Query),
    };
    return rows;
}

class RoomsRoster final : public ClassRoster
{
public:
    explicit RoomsRoster(ClassRooms& rooms) : m_rooms(rooms) {}

    bool ClassOf(uint64_t uid, int64_t* classId) const override
    {
        uint64_t id = 0;
        if (!m_rooms.ClassOf(uid, &id)) {
            return false;
        }
        *classId = static_cast<int64_t>(id);
        return true;
    }
    std::vector<uint64_t> MembersOf(int64_t classId) const override
    {
        return m_rooms.Present(static_cast<uint64_t>(classId));
    }
    std::wstring NameOf(int64_t classId, uint64_t uid) const override
    {
        return m_rooms.NameOf(static_cast<uint64_t>(classId), uid);
    }
    std::vector<int8_t> EnginesOf(int64_t classId) const override
    {
        return m_rooms.Engines(static_cast<uint64_t>(classId));
    }
    void SetEnginesOf(int64_t classId, const std::vector<int8_t>& engines) const override
    {
        m_rooms.SetEngines(static_cast<uint64_t>(classId), engines);
    }
    std::vector<Visit> HistoryOf(int64_t classId) const override
    {
        std::vector<Visit> out;
        for (const ClassRooms::Visit& v : m_rooms.Visits(static_cast<uint64_t>(classId))) {
            out.push_back(Visit{v.uid, v.name, static_cast<int8_t>(v.left ? 1 : 0), v.timeSec});
        }
        return out;
    }

private:
    ClassRooms& m_rooms;
};

} // namespace

std::shared_ptr<const ClassRoster> RosterOf(ClassRooms& rooms)
{
    return std::make_shared<RoomsRoster>(rooms);
}

std::vector<ClassRouteInfo> ClassRoutes()
{
    std::vector<ClassRouteInfo> out;
    for (const Row& row : Rows()) {
        out.push_back(ClassRouteInfo{row.command.cmdId, row.kind});
    }
    return out;
}

ClassRoutingHooks AddClassRouting(SignallingServer& server, std::shared_ptr<const ClassRoster> roster)
{
    auto states = std::make_shared<ClassStates>();
    SignallingServer* srv = &server;
    std::set<uint32_t> seen;
    for (const Row& row : Rows()) {
        const uint32_t cmdId = row.command.cmdId;
        if (!seen.insert(cmdId).second) {
            Log("ClassRouting", "command " + Hex(cmdId) + " has two rows; the second is left out");
            continue;
        }
        server.Handle(row.command, Access::SignedIn,
                      [srv, roster, states, row](SignallingSession& session, SPacket& packet) {
                          int64_t classId = 0;
                          if (!roster->ClassOf(session.Uid(), &classId)) {
                              SignallingServer::Refuse(session, row.command.cmdId,
                                                       "the sender is in no class");
                              return;
                          }
                          const std::shared_ptr<ClassState> state = states->Of(classId);
                          std::lock_guard<std::mutex> guard(state->lock);
                          ClassCall call{*srv, session, packet.head, *roster, classId, *state};
                          row.handle(call, packet);
                      });
    }
    ClassRoutingHooks hooks;
    hooks.left = [srv, roster, states](int64_t classId, uint64_t uid) {
        LeftTheQueue(*srv, *roster, *states, classId, uid);
    };
    hooks.entry = [states](SignallingSession& session, int64_t classId) {
        const std::shared_ptr<ClassState> state = states->Of(classId);
        ConsistentStorageNotify_S2C notice;
        notice.classId = classId;
        notice.operate = kStorageAdded;
        std::optional<ClassDocPage> page;
        std::vector<ClassPrelectBoardData> strokes;
        uint64_t boardWriter = 0;
        std::optional<SetBookCurrentPageNotify_S2C> bookPage;
        ClassLatestChatMsg latest;
        latest.classId = classId;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            notice.items = Entries(state->consistent, {});
            page = state->docPage;
            strokes = state->pageStrokes;
            boardWriter = state->boardWriter;
            bookPage = state->bookPage;
            latest.items.assign(state->latestChat.begin(), state->latestChat.end());
        }
        if (!latest.items.empty()) {
            latest.context = kLiveContext;
            session.Send(latest, kLiveContext, 0, session.Uid());
        }
        if (!notice.items.empty()) {
            notice.context = kLiveContext;
            session.Send(notice, kLiveContext, 0, session.Uid());
        }
        // An entrant's board opens on the class's page, not on the first.
        if (page) {
            page->context = kLiveContext;
            session.Send(*page, kLiveContext, static_cast<uint64_t>(page->senderId), session.Uid());
        }
        // Then that page's drawings, after a clear: a board that still shows
        // some (a member coming back on its old board) ends with the class's
        // picture, not two of each.
        // The clear goes under the last one who drew: nobody drew, nothing
        // to clear.
        if ((page || !strokes.empty()) && boardWriter != 0) {
            ClassPrelectBoardData clear;
            clear.classId = classId;
            clear.operation = kBoardClear;
            clear.context = kLiveContext;
            session.Send(clear, kLiveContext, boardWriter, session.Uid());
        }
        for (ClassPrelectBoardData& stroke : strokes) {
            stroke.context = kLiveContext;
            session.Send(stroke, kLiveContext, static_cast<uint64_t>(stroke.senderId), session.Uid());
        }
        // A web board's page asks for its page's strokes itself.
        if (bookPage) {
            bookPage->context = kLiveContext;
            session.Send(*bookPage, kLiveContext, 0, session.Uid());
        }
    };
    return hooks;
}

} // namespace backend
