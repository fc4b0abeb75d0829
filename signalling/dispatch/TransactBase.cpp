#include "imora/TransactBase.h"

#include "codec/MsgDump.h"
#include "codec/PacketParser.h"
#include "dispatch/ThreadCheck.h"
#include "dispatch/TransactMgr.h"
#include "imora/ImoraSvc.h"
#include "imora/SinkRegistration.h"
#include "lock/RecursiveLock.h"
#include "log/TaskLog.h"

#include <algorithm>

namespace {
// Sink callbacks of this thread made under a manager's lock.
thread_local int t_lockedSinkCalls = 0;

bool IndexBefore(const std::pair<size_t, HandlerPair>& entry, size_t index)
{
    return entry.first < index;
}

imora::IDispatcher* OwnerOf(const CTransactMgr* mgr)
{
    return mgr != nullptr ? mgr->dispatcher() : nullptr;
}
} // namespace

void HandlerTable::resize(size_t size)
{
    size_ = size;
    const auto past = std::lower_bound(stored_.begin(), stored_.end(), size, IndexBefore);
    stored_.erase(past, stored_.end());
}

const HandlerPair& HandlerTable::operator[](size_t index) const
{
    static const HandlerPair kEmpty;
    const auto found = std::lower_bound(stored_.begin(), stored_.end(), index, IndexBefore);
    return found != stored_.end() && found->first == index ? found->second : kEmpty;
}

void HandlerTable::Set(size_t index, const HandlerPair& pair)
{
    if (index >= size_) {
        return;
    }
    const auto found = std::lower_bound(stored_.begin(), stored_.end(), index, IndexBefore);
    if (found != stored_.end() && found->first == index) {
        found->second = pair;
    } else {
        stored_.insert(found, {index, pair});
    }
}

bool imora::InLockedSinkCall()
{
    return t_lockedSinkCalls > 0;
}

CTransacBase::CTransacBase() : lock_(std::make_unique<CLockCS>())
{
    sinks_.reserve(kSinkCapacity);
}

ILock* CTransacBase::lock()
{
    return lock_.get();
}

CTransacBase::~CTransacBase()
{
    CAutoLock guard(lock_.get());
    cmdRanges_.clear();
}

int CTransacBase::SetTransactMgr(CTransactMgr* mgr)
{
    transactMgr_ = mgr;
    return 0;
}

int CTransacBase::AddCmdRange(int32_t first, int32_t last)
{
    CAutoLock guard(lock_.get());
    CmdRange range;
    range.first = first;
    range.last = last;
    range.handlers.resize(kInitialHandlers);
    range.handlerCount = static_cast<int32_t>(kInitialHandlers);
    cmdRanges_.push_back(std::move(range));
    return 0;
}

int CTransacBase::RegisterCmdHandler(uint32_t cmdId, const HandlerPair& pair,
                                     const imora::RecordLayout* record)
{
    CAutoLock guard(lock_.get());
    cmdEntries_.push_back(CmdEntry{cmdId, record, false});
    const auto id = static_cast<int32_t>(cmdId);
    for (CmdRange& range : cmdRanges_) {
        if (range.first <= id && id <= range.last) {
            const auto index = static_cast<size_t>(id - range.first);
            if (index >= range.handlers.size()) {
                range.handlers.resize(index + kHandlerGrowth);
                range.handlerCount = static_cast<int32_t>(range.handlers.size());
            }
            range.handlers.Set(index, pair);
            cmdEntries_.back().accepted = true;
            return 0;
        }
    }
    return -1;
}

int CTransacBase::RegisterEventHandler(const EventHandler& handler)
{
    eventHandlers_.push_back(handler);
    return 0;
}

int CTransacBase::FindCmdHandler(uint32_t cmdId)
{
    CAutoLock guard(lock_.get());
    const auto id = static_cast<int32_t>(cmdId);
    for (size_t i = 0; i < cmdRanges_.size(); ++i) {
        if (cmdRanges_[i].first <= id && id <= cmdRanges_[i].last) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CTransacBase::FindPacketHandler(const SPacket* packet)
{
    if (packet == nullptr) {
        return -1;
    }
    return FindCmdHandler(packet->head.cmd_id);
}

int CTransacBase::FindEventHandler(int32_t eventId)
{
    for (size_t i = 0; i < eventHandlers_.size(); ++i) {
        if (eventHandlers_[i].eventId == eventId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CTransacBase::ConvertPacket(SPacket* packet, CSvcDataBase** out, int rangeIndex,
                                HandlerPair::KeepFn* keep)
{
    CAutoLock guard(lock_.get());
    if (packet == nullptr || rangeIndex < 0 || static_cast<size_t>(rangeIndex) >= cmdRanges_.size()) {
        return -1;
    }
    const CmdRange& range = cmdRanges_[static_cast<size_t>(rangeIndex)];
    const uint32_t cmdId = packet->head.cmd_id;
    const int64_t offset = static_cast<int64_t>(static_cast<int32_t>(cmdId)) - range.first;
    if (offset < 0 || offset >= range.handlerCount) {
        imora::LogDebug("orphan cmd_id 5, drop it, cmd_id = %x\n", cmdId);
        return -1;
    }
    const HandlerPair pair = range.handlers[static_cast<size_t>(offset)];
    if (pair.convert == nullptr) {
        imora::LogDebug("orphan cmd_id 6, drop it, cmd_id = %x\n", cmdId);
        return -1;
    }
    (this->*pair.convert)(packet, out);
    if (keep != nullptr) {
        *keep = pair.keep;
    }
    return 0;
}

int CTransacBase::NotifyRecord(uint32_t cmdId, const CSvcDataBase* record, int rangeIndex)
{
    IMORA_CHECK_THREAD(OwnerOf(transactMgr_));
    CAutoLock guard(lock_.get());
    if (rangeIndex < 0 || static_cast<size_t>(rangeIndex) >= cmdRanges_.size()) {
        return -1;
    }
    const CmdRange& range = cmdRanges_[static_cast<size_t>(rangeIndex)];
    const int64_t offset = static_cast<int64_t>(static_cast<int32_t>(cmdId)) - range.first;
    if (offset < 0 || offset >= range.handlerCount) {
        return -1;
    }
    const HandlerPair pair = range.handlers[static_cast<size_t>(offset)];
    if (pair.notify == nullptr) {
        return -1;
    }
    ++t_lockedSinkCalls;
    (this->*pair.notify)(record);
    --t_lockedSinkCalls;
    return 0;
}

int CTransacBase::CallEventHandler(void* data, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= eventHandlers_.size() ||
        eventHandlers_[static_cast<size_t>(index)].handler == nullptr) {
        return -1;
    }
    (this->*eventHandlers_[static_cast<size_t>(index)].handler)(data);
    return 0;
}

int CTransacBase::AddSink(void* sink)
{
    IMORA_CHECK_THREAD(OwnerOf(transactMgr_));
    if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) {
        return 0;
    }
    auto freeSlot = std::find(sinks_.begin(), sinks_.end(), nullptr);
    if (freeSlot != sinks_.end()) {
        *freeSlot = sink;
    } else {
        sinks_.push_back(sink);
    }
    return 0;
}

int CTransacBase::RemoveSink(void* sink)
{
    IMORA_CHECK_THREAD(OwnerOf(transactMgr_));
    if (sink == nullptr) {
        return 0;
    }
    auto it = std::find(sinks_.begin(), sinks_.end(), sink);
    if (it != sinks_.end()) {
        *it = nullptr;
    }
    return 0;
}

// 0 when the connection took the packet, -1 when there is none or it
// refused (not connected, its queue full).
int CTransacBase::SendMsg(SPacketBodyBase* record, uint32_t context, uint32_t targetLow, uint32_t targetHigh)
{
    SPacket packet;
    packet.ownsBody = 0;
    packet.refCount = 1;
    packet.body = record;
    packet.head.context = context;
    packet.head.src_id = transactMgr_ != nullptr ? transactMgr_->ownUserId() : 0;
    packet.head.dst_id = (static_cast<uint64_t>(targetHigh) << 32) | targetLow;
    if (record != nullptr && TransactHooks::DumpEnabled()) {
        const std::string text = imora::DumpPacketText(record->get_cmd_id(), *record);
        TransactHooks::CallSendHook(record->get_cmd_id(), text.c_str());
    }
    int result = -1;
    if (transactMgr_ != nullptr && transactMgr_->connection() != nullptr) {
        result = transactMgr_->connection()->SendPacket(&packet);
    }
    packet.body = nullptr;
    return result;
}

int CTransacBase::OnRecvPacket(SPacket* packet, SPacketBodyBase* record)
{
    if (packet == nullptr) {
        return -1;
    }
    packet->ownsBody = 0;
    packet->body = record;
    const int result = PacketParser::Instance().Unpack(*packet);
    packet->body = nullptr;
    if (result != 0) {
        imora::LogError("RspCode::%x, cmd_id = %x\n", static_cast<unsigned>(result), packet->head.cmd_id);
        return result;
    }
    if (record != nullptr && TransactHooks::DumpEnabled()) {
        const std::string text = imora::DumpPacketText(packet->head.cmd_id, *record);
        TransactHooks::CallRecvHook(packet->head.cmd_id, text.c_str());
    }
    return 0;
}
