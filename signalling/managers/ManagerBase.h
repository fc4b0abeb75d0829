#pragma once

// The parts every business manager shares on top of CTransacBase: sending a
// declared record, turning a received packet into an event record, and
// handing an event record to every sink of one interface.

#include "imora/KeptRecord.h"
#include "imora/Record.h"
#include "imora/TransactBase.h"
#include "imora/TransactSvc.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace imora {

class CManagerBase : public CTransacBase, public IRoutineTask
{
public:
    // The routine hooks do nothing in these managers.
    int OnRoutineStart() override { return 0; }
    int OnRoutineStop() override { return 0; }
    int OnRoutineTimer() override { return 0; }
    int OnRoutineIdle() override { return 0; }
    int OnOnlineStateChange(uint32_t) override { return 0; }

    // Packs the record by its declaration (which says whether its context
    // and target travel) and hands it to the connection; 0 in every case.
    template <class R> int SendRecord(const R& record, uint32_t context = 0, uint64_t target = 0)
    {
        RecordRef<R> body(record);
        SendMsg(&body, context, static_cast<uint32_t>(target), static_cast<uint32_t>(target >> 32));
        return 0;
    }

    // Unpack function: an E filled from the packet (header values as its
    // declaration binds them), or -1 when the body does not decode. The E is
    // the one last given back for E (see Keep), else a new one.
    template <class E> int Convert(SPacket* packet, CSvcDataBase** out)
    {
        std::unique_ptr<E> record(KeptRecord<E>::Take());
        if (!record) {
            return -1;
        }
        RecordRef<E> body(*record);
        if (OnRecvPacket(packet, &body) != 0) {
            return -1;
        }
        *out = record.release();
        return 0;
    }

    // Dispatch function: every registered sink, in list order. The list is
    // re-read at every step, so a sink may add or remove sinks meanwhile.
    template <class E, auto Slot> int Notify(const CSvcDataBase* record)
    {
        using Sink = typename SlotOf<decltype(Slot)>::Sink;
        const auto* event = dynamic_cast<const E*>(record);
        if (event == nullptr) {
            return 0;
        }
        for (size_t i = 0; i < sinks().size(); ++i) {
            if (auto* sink = static_cast<Sink*>(sinks()[i])) {
                (sink->*Slot)(event);
            }
        }
        return 0;
    }

    // A dispatch function for commands that only the unpack side handles.
    int NotifyNothing(const CSvcDataBase*) { return 0; }
    // An unpack function for commands that are received and dropped.
    template <class W> int ConsumeOnly(SPacket* packet, CSvcDataBase**)
    {
        W wire;
        RecordRef<W> body(wire);
        return OnRecvPacket(packet, &body) == 0 ? 0 : -1;
    }

    // Registers the handler pair of record E's command: the id of E's
    // declaration, or a second id of E's shape.
    template <class E, class MC, class MN>
    void On(int (MC::*convert)(SPacket*, CSvcDataBase**), int (MN::*notify)(const CSvcDataBase*),
            CmdId<E> cmdId = IdOf<E>())
    {
        HandlerPair pair;
        pair.convert = static_cast<HandlerPair::ConvertFn>(convert);
        pair.notify = static_cast<HandlerPair::NotifyFn>(notify);
        if constexpr (std::is_base_of<CSvcDataBase, E>::value) {
            pair.keep = &Keep<E>;
        }
        RegisterCmdHandler(cmdId.value, pair, &LayoutOf<E>());
    }

    // A delivered record back for the next E to be unpacked into. A
    // converter may have made another type: only a whole E is kept.
    template <class E> static void Keep(CSvcDataBase* record)
    {
        if (typeid(*record) == typeid(E)) {
            KeptRecord<E>::Give(static_cast<E*>(record));
        } else {
            delete record;
        }
    }

    // Registers E's command with the record's own unpacker and a sink
    // callback, Slot, that takes the record: void or int (Sink::*)(const E*).
    template <class E, auto Slot> void Register(CmdId<E> cmdId = IdOf<E>())
    {
        On<E>(&CManagerBase::Convert<E>, &CManagerBase::Notify<E, Slot>, cmdId);
    }

private:
    template <class F> struct SlotOf;
    template <class S, class R, class E> struct SlotOf<R (S::*)(const E*)>
    {
        using Sink = S;
    };
};

// What a manager factory hands the transaction manager, for a manager M
// whose interface face is I.
template <class M, class I> ManagerParts MakeManagerParts()
{
    auto* m = new M();
    ManagerParts parts;
    parts.manager = m;
    parts.routine = m;
    parts.iface = static_cast<I*>(m);
    parts.registerCommands = [m]() { return m->InitCommands(); };
    return parts;
}

} // namespace imora
