#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "widgets/ScaledImageWidget.h"

#include <QString>

class QLabel;
class QTimer;

// The sex of a user as the user record gives it; only a man is told apart.
enum EUserSex : int
{
    USER_SEX_OTHER = 0,
    USER_SEX_MAN = 1,
};

// A bubble with the latest chat message for five seconds: the sender's
// name, one line of the text and a teacher's head picture. Rooms make one,
// parented to the room widget, and reuse it for every message.
//
// Threads: GUI thread only.
class QZUIROOM_API SmallChatWindow : public ScaledImageWidget
{
    Q_OBJECT
public:
    static constexpr int kShowMs = 5000;

    explicit SmallChatWindow(QWidget* parent);
    ~SmallChatWindow() override;

    void SetChatMessageInfo(QString name, QString text, EUserSex sex);
    // Shows the bubble for five seconds from now.
    void ShowWindow();

protected slots:
    void slotHideWindow();

private:
    void initUI();

    QLabel* m_name = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_head = nullptr;
    QTimer* m_hide = nullptr;
};
