#pragma once

#include "room_ui/RoomDelegate.h"

#include <QStringList>
#include <memory>

// The user id of the shared-window tile (shared content instead of a
// member's camera).
constexpr quint64 SHARED_WINDOW_UID = 51110120119ULL;

// The five areas of the one-to-N room (caption, chat, media, other,
// whiteboard). Each decides, once, from the user's role and the course
// style which feature pairs the room gets, makes them, binds each model to
// its view and initialises the pair before the next one is made, so a
// model's keys are routed from the moment it exists.
//
// Threads: GUI thread.
class RoomWidget1VN : public RoomWidgetDelegate
{
    Q_OBJECT
public:
    explicit RoomWidget1VN(const RoomContext* context) : RoomWidgetDelegate(context) {}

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
    // Both halves are made before either is bound or kept: a failure leaves
    // the lists as they were.
    template <typename M, typename V, typename... A> void RegisterModelViewPair(const A&... args)
    {
        auto model = std::make_shared<M>(GetRoomContext(), args...);
        auto view = std::make_shared<V>(GetRoomContext(), args...);
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->Init(this);
        AddModelView(model, view);
    }
};

class RoomCaptionWidget1VN : public RoomWidget1VN
{
    Q_OBJECT
public:
    using RoomWidget1VN::RoomWidget1VN;
    void RegisterModelViews() override;
};

class RoomIMWidget1VN : public RoomWidget1VN
{
    Q_OBJECT
public:
    using RoomWidget1VN::RoomWidget1VN;
    void RegisterModelViews() override;

    // "1vMLC" for a style-26 class, else "1vN".
    static QString ChatKind(ECourseStyle style);
};

class RoomMediaWidget1VN : public RoomWidget1VN
{
    Q_OBJECT
public:
    using RoomWidget1VN::RoomWidget1VN;
    void RegisterModelViews() override;
};

class RoomOtherWidget1VN : public RoomWidget1VN
{
    Q_OBJECT
public:
    using RoomWidget1VN::RoomWidget1VN;
    void RegisterModelViews() override;
};

class RoomWBWidget1VN : public RoomWidget1VN
{
    Q_OBJECT
public:
    using RoomWidget1VN::RoomWidget1VN;
    void RegisterModelViews() override;
    // The board's page loads in its own time: its window opens on the turn
    // after the room is shown.
    bool InitAfterShow() const override { return true; }
};
