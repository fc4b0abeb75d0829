#pragma once

// Scoped sink registrations: a sink added through a guard is removed when
// the guard goes, so the library never calls a destroyed sink.

#include "imora/ImoraExport.h"

#include <utility>

namespace imora {

// One AddSink/RemoveSink pair of one manager. Owner thread of the library,
// like the calls it makes.
template <class Mgr, class Sink> class SinkRegistration
{
public:
    SinkRegistration() = default;
    SinkRegistration(Mgr* mgr, Sink* sink) : mgr_(sink != nullptr ? mgr : nullptr), sink_(sink)
    {
        if (mgr_ != nullptr) {
            mgr_->AddSink(sink_);
        }
    }
    ~SinkRegistration() { reset(); }
    SinkRegistration(const SinkRegistration&) = delete;
    SinkRegistration& operator=(const SinkRegistration&) = delete;
    SinkRegistration(SinkRegistration&& other) noexcept
        : mgr_(std::exchange(other.mgr_, nullptr)), sink_(std::exchange(other.sink_, nullptr))
    {
    }
    SinkRegistration& operator=(SinkRegistration&& other) noexcept
    {
        if (this != &other) {
            reset();
            mgr_ = std::exchange(other.mgr_, nullptr);
            sink_ = std::exchange(other.sink_, nullptr);
        }
        return *this;
    }

    void reset()
    {
        if (mgr_ != nullptr) {
            mgr_->RemoveSink(sink_);
        }
        mgr_ = nullptr;
        sink_ = nullptr;
    }
    bool active() const { return mgr_ != nullptr; }

private:
    Mgr* mgr_ = nullptr;
    Sink* sink_ = nullptr;
};

// Deduces the pair from the manager's interface and the sink's face:
// auto reg = imora::RegisterSink<IClassSink>(classMgr, this);
template <class Sink, class Mgr> SinkRegistration<Mgr, Sink> RegisterSink(Mgr* mgr, Sink* sink)
{
    return SinkRegistration<Mgr, Sink>(mgr, sink);
}

// True while the calling thread runs a sink callback that a manager makes
// with its lock held: work that may wait (a modal dialog, a nested event
// loop) must be posted from there, or the parse thread stalls behind it.
IMORA_API bool InLockedSinkCall();

} // namespace imora
