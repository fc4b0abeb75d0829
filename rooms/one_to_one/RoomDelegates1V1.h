#pragma once

#include "room_ui/RoomDelegate.h"

#include <QStringList>
#include <memory>
#include <utility>

// The five areas of the one-to-one room (caption, chat, media, other,
// whiteboard). Each decides, once, from the user's course role and the
// course which feature pairs the room gets, makes them, binds each model to
// its view and initialises the pair before the next one is made, so a
// model's keys are routed from the moment it exists.
//
// Threads: GUI thread.
class RoomWidget1V1 : public RoomWidgetDelegate
{
    Q_OBJECT
public:
    explicit RoomWidget1V1(const RoomContext* context) : RoomWidgetDelegate(context) {}

    // The first registered view of class V (tests).
    template <typename V> V* FindView() const
    {
        for (const auto& view : Views()) {
            if (auto* found = dynamic_cast<V*>(view.get())) {
                return found;
            }
        }
        return nullptr;
    }

protected:
    template <typename M, typename V, typename... A> void RegisterModelView(A&&... args)
    {
        auto model = std::make_shared<M>(GetRoomContext(), args...);
        auto view = std::make_shared<V>(GetRoomContext(), std::forward<A>(args)...);
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->Init(this);
        AddModelView(model, view);
    }
};

class RoomCaptionWidget1V1 : public RoomWidget1V1
{
    Q_OBJECT
public:
    using RoomWidget1V1::RoomWidget1V1;
    void RegisterModelViews() override;
};

class RoomIMWidget1V1 : public RoomWidget1V1
{
    Q_OBJECT
public:
    using RoomWidget1V1::RoomWidget1V1;
    void RegisterModelViews() override;
};

class RoomMediaWidget1V1 : public RoomWidget1V1
{
    Q_OBJECT
public:
    using RoomWidget1V1::RoomWidget1V1;
    void RegisterModelViews() override;
};

class RoomOtherWidget1V1 : public RoomWidget1V1
{
    Q_OBJECT
public:
    using RoomWidget1V1::RoomWidget1V1;
    void RegisterModelViews() override;
};

class RoomWBWidget1V1 : public RoomWidget1V1
{
    Q_OBJECT
public:
    using RoomWidget1V1::RoomWidget1V1;
    void RegisterModelViews() override;

    // courseTypeEx with the experience bit, or a use_point of "free" in any
    // case (not trimmed).
    static bool IsTrialClass(int courseTypeEx, const QString& usePoint);
};
