#pragma once

#include "room_ui/RoomDelegate.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

// The five areas of the one-to-many video room (caption, chat, media,
// other, whiteboard). Each decides once, from the user's course role, which
// feature pairs the room gets, makes them, binds each model to its view and
// initialises the pair before the next one is made, so a model's keys are
// routed from the moment it exists.
//
// Threads: GUI thread.
class RoomWidget1VMv : public RoomWidgetDelegate
{
    Q_OBJECT
public:
    explicit RoomWidget1VMv(const RoomContext* context) : RoomWidgetDelegate(context) {}

    // The first registered view of class V, or the model of class M
    // (tests).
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

    void InitWidget() override {}
    void UnInitWidget() override {}

protected:
    template <typename M, typename V, typename... A> void CreateModelViewPair(A&&... args)
    {
        auto model = std::make_shared<M>(GetRoomContext(), args...);
        auto view = std::make_shared<V>(GetRoomContext(), std::forward<A>(args)...);
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->Init(this);
        AddModelView(model, view);
    }
};

class RoomCaptionWidget1VMv : public RoomWidget1VMv
{
    Q_OBJECT
public:
    using RoomWidget1VMv::RoomWidget1VMv;
    void RegisterModelViews() override;
};

class RoomIMWidget1VMv : public RoomWidget1VMv
{
    Q_OBJECT
public:
    using RoomWidget1VMv::RoomWidget1VMv;
    void RegisterModelViews() override;

    // The chat page: the program's folder, whatever the working folder is.
    static QString ChatPagePath();
};

class RoomMediaWidget1VMv : public RoomWidget1VMv
{
    Q_OBJECT
public:
    using RoomWidget1VMv::RoomWidget1VMv;
    void RegisterModelViews() override;
};

class RoomOtherWidget1VMv : public RoomWidget1VMv
{
    Q_OBJECT
public:
    using RoomWidget1VMv::RoomWidget1VMv;
    void RegisterModelViews() override;
};

class RoomWBWidget1VMv : public RoomWidget1VMv
{
    Q_OBJECT
public:
    using RoomWidget1VMv::RoomWidget1VMv;
    void RegisterModelViews() override;
    // The board's page loads in its own time: its window opens on the turn
    // after the room is shown.
    bool InitAfterShow() const override { return true; }
};
