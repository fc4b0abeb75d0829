#pragma once

// A received record is handed back after delivery, so that the next one of
// its type is unpacked into the same texts and vectors: a record made afresh
// per packet allocates itself and each of them again (a chat message its
// record and two texts, a batch of chat items its item vector and a text
// per item), and on a short body that weighs more than deciphering it. What
// Take returns holds what T{} holds, except that its texts may have room and
// its vectors may hold fresh (value-initialised) elements, which the codec
// sizes to the received count before it fills them (UnpackRecord sets every
// vector's size).
//
// Threads: Take on any thread, Give on any other; one record a type is kept,
// the one given last.

#include "imora/Record.h"

#include <atomic>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace imora {

template <class T> class KeptRecord
{
public:
    // T{} or the kept one made like it; null when no memory.
    static T* Take()
    {
        Slot& slot = TheSlot();
        if (slot.record.load(std::memory_order_relaxed) != nullptr) {
            if (T* kept = slot.record.exchange(nullptr, std::memory_order_acquire)) {
                return kept;
            }
        }
        return new (std::nothrow) T();
    }

    // Keeps the record for the next Take, or deletes it. It must be a whole
    // T of its own (not a base part of another type) from Take or new.
    static void Give(T* record)
    {
        if (record == nullptr) {
            return;
        }
        if constexpr (kKeepable) {
            Reset(*record);
            delete TheSlot().record.exchange(record, std::memory_order_acq_rel);
        } else {
            delete record;
        }
    }

private:
    static constexpr bool kKeepable =
        std::is_default_constructible<T>::value && std::is_move_assignable<T>::value;

    // Made before any code runs and never destroyed (no guard on each use,
    // and a record given back while statics are destroyed still finds it).
    // The one kept is still reachable at exit.
    struct Slot
    {
        std::atomic<T*> record{nullptr};
    };
    static Slot& TheSlot() { return slot_; }
    static inline Slot slot_;

    // The record made fresh again: the texts and vectors its layout receives
    // are swapped into a fresh T emptied (their room kept), and that T moved
    // over the record, so every member the layout does not name is fresh too.
    static void Reset(T& record)
    {
        if (LayoutOf<T>().flatSteps) {
            // No vectors: moved onto from the thread's own T{}, every
            // member is as new and every text keeps its room (an empty
            // text moved onto one copies its bytes, none, and leaves
            // both as they were). Copying from a shared T{} costs an
            // out-of-line call per text, and making a T{} here clears
            // the whole record with a string instruction first.
            record = std::move(Scratch());
            return;
        }
        T fresh{};
        char* used = reinterpret_cast<char*>(&record);
        char* made = reinterpret_cast<char*>(&fresh);
        for (const CodecStep& s : LayoutOf<T>().steps) {
            switch (s.op) {
            case StepOp::Text:
                KeepText<std::string>(used + s.offset, made + s.offset);
                break;
            case StepOp::WideText:
                KeepText<std::wstring>(used + s.offset, made + s.offset);
                break;
            case StepOp::NumberVector:
            case StepOp::TextVector:
            case StepOp::WideTextVector:
            case StepOp::RecordVector:
                s.vector->keepRoom(used + s.offset, made + s.offset);
                break;
            default:
                break;
            }
        }
        record = std::move(fresh);
    }

    // The calling thread's T{}, only ever moved from: what a text, a vector
    // or a number leaves behind when moved from is what T{} holds. Never
    // destroyed (nothing to guard or order at thread exit): a T{} of numbers,
    // texts and vectors owns no memory.
    struct ThreadScratch
    {
        alignas(T) unsigned char bytes[sizeof(T)];
        bool made;
    };
    static T& Scratch()
    {
        static thread_local ThreadScratch scratch;
        if (!scratch.made) {
            ::new (static_cast<void*>(scratch.bytes)) T();
            scratch.made = true;
        }
        return *std::launder(reinterpret_cast<T*>(scratch.bytes));
    }

    template <class S> static void KeepText(char* used, char* made)
    {
        S& kept = *reinterpret_cast<S*>(made);
        kept.swap(*reinterpret_cast<S*>(used));
        kept.clear();
    }
};

} // namespace imora
