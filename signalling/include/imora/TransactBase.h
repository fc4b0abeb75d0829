#pragma once

#include "imora/ImoraExport.h"
#include "imora/SvcData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CTransactMgr;
class CLockCS;
class ILock;
class SPacketBodyBase;
struct SPacket;
namespace imora {
class RecordLayout;
}

class CTransacBase;

// One command's pair of handlers, member functions of the manager.
// convert runs on the parse thread, notify on the initialising thread.
struct IMORA_API HandlerPair
{
    using ConvertFn = int (CTransacBase::*)(SPacket* packet, CSvcDataBase** out);
    using NotifyFn = int (CTransacBase::*)(const CSvcDataBase* record);
    // Takes back a delivered record that convert made (for the next packet
    // of its command to be unpacked into); null: the record is deleted.
    using KeepFn = void (*)(CSvcDataBase* record);
    ConvertFn convert = nullptr;
    NotifyFn notify = nullptr;
    KeepFn keep = nullptr;
};

// Builds a pair from the manager's own member functions.
template <class M>
HandlerPair MakeHandlerPair(int (M::*convert)(SPacket*, CSvcDataBase**),
                            int (M::*notify)(const CSvcDataBase*))
{
    HandlerPair pair;
    pair.convert = static_cast<HandlerPair::ConvertFn>(convert);
    pair.notify = static_cast<HandlerPair::NotifyFn>(notify);
    return pair;
}

// A range's handler table: size() entries indexed by command id minus the
// range's first id, every one empty but those stored. Only the stored ones
// take memory: one late command of a wide band makes a table of a hundred
// thousand entries, which as an array would be megabytes of empty pairs.
class IMORA_API HandlerTable
{
public:
    size_t size() const { return size_; }
    // New entries are empty; entries past a smaller size go.
    void resize(size_t size);
    // An empty pair for an index without one (or beyond the size).
    const HandlerPair& operator[](size_t index) const;
    // Stores the pair at index (below size()), replacing any earlier one.
    void Set(size_t index, const HandlerPair& pair);

private:
    size_t size_ = 0;
    // Sorted by index.
    std::vector<std::pair<size_t, HandlerPair>> stored_;
};

struct IMORA_API CmdRange
{
    int32_t first = -1;
    int32_t last = -1;
    int32_t handlerCount = 0;
    HandlerTable handlers;
};

// One registration of a received command, in registration order, for the
// checks of the table: the record its handlers decode (null when the
// registration named none) and whether a range of the manager took it.
struct IMORA_API CmdEntry
{
    uint32_t cmdId = 0;
    const imora::RecordLayout* record = nullptr;
    bool accepted = false;
};

struct IMORA_API EventHandler
{
    using Fn = int (CTransacBase::*)(void* data);
    int32_t eventId = 0;
    Fn handler = nullptr;
};

// First base of every business manager: command ranges with their handler
// pairs, the caller's sinks, the manager's lock, and the send and receive
// paths of wire records.
// Threads: registration on the initialising thread; ConvertPacket on the
// parse thread and NotifyRecord on the initialising thread, both under the
// lock (which the owning thread may take again); sinks are added and removed
// on the initialising thread; SendMsg on any thread.
class IMORA_API CTransacBase
{
public:
    static constexpr size_t kInitialHandlers = 256;
    static constexpr size_t kHandlerGrowth = 32;
    static constexpr size_t kSinkCapacity = 256;

    CTransacBase();
    virtual ~CTransacBase();
    CTransacBase(const CTransacBase&) = delete;
    CTransacBase& operator=(const CTransacBase&) = delete;

    virtual int FindEventHandler(int32_t eventId);
    virtual int FindPacketHandler(const SPacket* packet);
    virtual int FindCmdHandler(uint32_t cmdId);

    int SetTransactMgr(CTransactMgr* mgr);
    CTransactMgr* transact_mgr() const { return transactMgr_; }

    int AddCmdRange(int32_t first, int32_t last);
    int RegisterCmdHandler(uint32_t cmdId, const HandlerPair& pair,
                           const imora::RecordLayout* record = nullptr);
    int RegisterEventHandler(const EventHandler& handler);

    // keep (when given) receives the handler's KeepFn for the record made.
    int ConvertPacket(SPacket* packet, CSvcDataBase** out, int rangeIndex,
                      HandlerPair::KeepFn* keep = nullptr);
    int NotifyRecord(uint32_t cmdId, const CSvcDataBase* record, int rangeIndex);
    int CallEventHandler(void* data, int index);

    int AddSink(void* sink);
    int RemoveSink(void* sink);

    // Wraps the caller's record into a packet and hands it to the connection.
    int SendMsg(SPacketBodyBase* record, uint32_t context, uint32_t targetLow, uint32_t targetHigh);
    // Decrypts and unpacks a received packet into the caller's record.
    int OnRecvPacket(SPacket* packet, SPacketBodyBase* record);

    const std::vector<CmdRange>& cmd_ranges() const { return cmdRanges_; }
    const std::vector<CmdEntry>& cmd_entries() const { return cmdEntries_; }
    const std::vector<void*>& sinks() const { return sinks_; }
    ILock* lock();

private:
    CTransactMgr* transactMgr_ = nullptr;
    std::vector<CmdRange> cmdRanges_;
    std::vector<CmdEntry> cmdEntries_;
    std::vector<EventHandler> eventHandlers_;
    std::vector<void*> sinks_;
    // Behind a pointer so that the lock helpers stay private to the library.
    std::unique_ptr<CLockCS> lock_;
};

// The host program's optional message hooks, found once per process among
// the exports of the main executable ("IsVRXEnable", "OnRecvSVCMsg",
// "OnSendSVCMsg"; link the host with exported symbols).
namespace TransactHooks {
using IsEnableFn = bool (*)(int32_t what);
using MsgFn = void (*)(uint32_t cmdId, const char* text);

IMORA_API bool DumpEnabled();
IMORA_API void CallSendHook(uint32_t cmdId, const char* text);
IMORA_API void CallRecvHook(uint32_t cmdId, const char* text);
// Forgets the answers, so the next use looks the hooks up again.
IMORA_API void ResetForTest();
} // namespace TransactHooks
