#pragma once

#include "room_ui/HandUpSprite.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ImageCheckBox.h"

#include <QPointer>
class QTimer;

// The one-to-four room's hand-up student widget is the framework's sprite window.
using HandUpStudentWidge1V4 = HandUpSprite;

// The hand-up pair. A student's box raises the hand for five seconds: the
// class entry "handup_<uid>" = "<uid>" (removed after the five seconds, or
// when the student leaves, under the same key), a course log record and the
// animation beside the box. Every client marks the tile of that uid; an
// entry counts only when the member itself wrote it.
//
// Threads: GUI thread (the timer included).
class ModelHandUp1V4 : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelHandUp1V4(const RoomContext* context) : RoomModelDelegate(context) {}

    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    void OnCSHandUp(quint64 writer, const QString& key, const QString& value);
};

class ViewHandUp1V4 : public RoomViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kHandUpMs = 5000;

    explicit ViewHandUp1V4(const RoomContext* context);
    ~ViewHandUp1V4() override;

    void InitView() override;
    void UnInitView() override;
    void OnMove() override { PlaceWidget(); }
    void OnSize() override { PlaceWidget(); }

    ImageCheckBox* HandUpBox() const { return m_handUp; }
    HandUpStudentWidge1V4* Animation() const { return m_animation; }
    QTimer* HandUpTimer() const { return m_timer; }
    QString StoredKey() const { return m_storedKey; }
    // The number the hand-up uses throughout: the user's uid.
    quint64 HandUpNumber() const { return GetCurrentUserUID(); }

public slots:
    void SlotHandUpBtnClicked();
    void SlotHandUpWidgetClose();

private:
    void PlaceWidget();

    QPointer<ImageCheckBox> m_handUp;
    QPointer<HandUpStudentWidge1V4> m_animation;
    QTimer* m_timer = nullptr;
    QString m_storedKey;
};
