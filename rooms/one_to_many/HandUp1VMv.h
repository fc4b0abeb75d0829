#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/HandUpSprite.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ImageCheckBox.h"

#include <QPointer>

class QTimer;

// The one-to-many room's hand-up student widget is the framework's sprite window.
using HandupStudentWidget1VMv = HandUpSprite;

// The hand-up pair: the model only gives the view its pair. The student's
// hand-up box raises the hand for five seconds: the class entry
// "handup_<uid>" = "<uid>" (removed again after the five seconds, under the
// same key), a course log record, the room's hand-up signal and, off the
// video wall, the animation beside the box. A student whose microphone is
// open and who is not on the wall is refused (the box stays checked until
// the five seconds are over). A student who leaves while the hand is up
// removes the entry, so the class does not keep it raised.
//
// Threads: GUI thread (the timer included).
class ModelHandUp : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelHandUp(const RoomContext* context) : RoomModelDelegate(context) {}
};

class ViewHandUp : public RoomViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kHandUpMs = 5000;

    explicit ViewHandUp(const RoomContext* context);
    ~ViewHandUp() override;

    void InitView() override;
    void UnInitView() override;

    ImageCheckBox* HandUpBox() const { return m_handUp; }
    HandupStudentWidget1VMv* Popup() const { return m_popup; }
    QTimer* HandUpTimer() const { return m_timer; }
    // The number the hand-up uses throughout: the user's uid.
    quint64 HandUpNumber() const { return GetCurrentUserUID(); }

signals:
    void GetUserVideoWallStateIFunction(USERID uid, bool& b_on_wall);
    void SetHandUpStateIFunction(USERID uid, bool b_handup);

public slots:
    void SlotHandUpBtnClicked();
    void SlotHandUpWidgetClose();

private:
    QPointer<ImageCheckBox> m_handUp;
    QPointer<HandupStudentWidget1VMv> m_popup;
    QTimer* m_timer = nullptr;
    // The entry is in the class's storage (written, not yet removed).
    bool m_entryWritten = false;
};
