#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ScaledImageWidget.h"

#include <QPointer>
#include <QString>
#include <map>

class ImageColorButton;
class QListWidget;
class QListWidgetItem;

// The popup of fixed classroom phrases above the chat tool bar's quick
// reply button. Teachers pick English phrases that go out with a Chinese
// line; students pick Chinese phrases that go out in English. It hides as
// soon as it loses the focus.
//
// Threads: GUI thread only.
class QZUIROOM_API QuickSayWidget : public ScaledImageBottomWidget
{
    Q_OBJECT
public:
    QuickSayWidget(QString picture, int left, int arrowX, int arrowWidth, int top, int right, int bottom,
                   QWidget* parent);
    ~QuickSayWidget() override;

    void SetIsTeacher(bool teacher);

signals:
    void signalSay(QString strText);

public slots:
    void slotItemClick(QListWidgetItem* item);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_teacher = false;
    QListWidget* m_list = nullptr;
    // Shown text to sent text, listed in key order.
    std::map<QString, QString> m_studentPhrases;
    std::map<QString, QString> m_teacherPhrases;
};

// Owns the phrase popup and opens a fresh one on each click of the tool
// bar's "button_quick_to_say"; the chosen phrase goes to the chat model
// through RoomBridge::signalSendChatText. Inert without the button.
class QZUIROOM_API ViewQuickToSayBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewQuickToSayBase(const RoomContext* context);
    ~ViewQuickToSayBase() override;

    void InitView() override;
    void UnInitView() override;
    void DestroyAllWnd() override {}
    void RegisterNotify() override;

    QuickSayWidget* Popup() const { return m_popup; }

signals:
    void signalSendQuickSayText(QString strText);

protected slots:
    void slotQuickToSay();

private:
    QPointer<QuickSayWidget> m_popup;
    ImageColorButton* m_button = nullptr;
};

// The inert half of the quick reply pair.
class QZUIROOM_API ModelQuickToSayBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelQuickToSayBase(const RoomContext* context) : RoomModelDelegate(context) {}
    ~ModelQuickToSayBase() override;
};
