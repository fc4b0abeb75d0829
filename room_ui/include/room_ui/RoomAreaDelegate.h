#pragma once

#include "room_ui/RoomDelegate.h"

#include <memory>
#include <utility>

// The base of a room kind's areas: makes each feature pair, binds model and
// view to each other and initialises the pair with this area before the
// next one is made, so a model's keys are routed from the moment it exists
// and the pairs take effect in the order the area makes them.
//
// Threads: GUI thread.
//
// Its virtual members live in this library, so each room library that
// derives from it does not define a class of this name of its own.
class QZUIROOM_API RoomAreaDelegate : public RoomWidgetDelegate
{
public:
    explicit RoomAreaDelegate(const RoomContext* context) : RoomWidgetDelegate(context) {}
    ~RoomAreaDelegate() override;

    // The first pair's view of class V, or model of class M; null without
    // one.
    template <typename V> V* FindView() const
    {
        for (const auto& view : Views()) {
            if (auto* found = dynamic_cast<V*>(view.get())) {
                return found;
            }
        }
        return nullptr;
    }
    template <typename M> M* FindModel() const
    {
        for (const auto& model : Models()) {
            if (auto* found = dynamic_cast<M*>(model.get())) {
                return found;
            }
        }
        return nullptr;
    }

protected:
    // Both halves get the room context and the same arguments; both are
    // made before either is bound or kept, so a failure leaves the area's
    // lists as they were.
    template <typename M, typename V, typename... A> void MakePair(A&&... args)
    {
        auto model = std::make_shared<M>(GetRoomContext(), args...);
        auto view = std::make_shared<V>(GetRoomContext(), std::forward<A>(args)...);
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->Init(this);
        AddModelView(model, view);
    }
};

// An area whose pairs the room's first picture does not need: the room
// controller sets it up on the turn after the show, after that picture and
// ahead of anything that entering the room brings.
class QZUIROOM_API LateRoomAreaDelegate : public RoomAreaDelegate
{
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    ~LateRoomAreaDelegate() override;
    bool InitAfterShow() const override;
};
