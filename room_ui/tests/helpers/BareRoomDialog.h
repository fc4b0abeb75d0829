#pragma once

#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"

#include <QShowEvent>

// A room dialog for areas that only need one to hang on: no areas of its
// own (its frames' widgets go nameless, so an area finds only the
// containers a test puts in), never enters the room on showing and deaf to
// the bridge's close and recording requests, so a test drives just the area
// it builds.
class BareRoomDialog : public RoomDialogBase
{
public:
    explicit BareRoomDialog(const RoomContext* context) : RoomDialogBase(context, NoDelegates(), nullptr)
    {
        RoomBridge::GetInstance()->disconnect(this);
        for (QObject* child : findChildren<QObject*>()) {
            child->setObjectName(QString());
        }
    }

    QWidget* GetRoomCaptionFrame() const override { return nullptr; }
    QWidget* GetRoomLeftFrame() const override { return nullptr; }
    QWidget* GetRoomMiddleFrame() const override { return nullptr; }
    QWidget* GetRoomRightFrame() const override { return nullptr; }
    QWidget* GetRoomCourseWareWidget() const override { return nullptr; }
    QWidget* GetRoomTopCaptionWidget() const override { return nullptr; }
    QWidget* GetRoomTopLeftWidget() const override { return nullptr; }
    QWidget* GetRoomTopMiddleWidget() const override { return nullptr; }
    QWidget* GetRoomTopRightWidget() const override { return nullptr; }

protected:
    void showEvent(QShowEvent* event) override
    {
        setAttribute(Qt::WA_Mapped);
        emit ShowRoomDialogSignal();
        QDialog::showEvent(event);
    }

private:
    static const WidgetDelegates& NoDelegates()
    {
        static const WidgetDelegates none;
        return none;
    }
};
