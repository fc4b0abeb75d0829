#pragma once

#include "qzcef/QZCefQt.h"
#include "room_ui/QZUIRoomExport.h"

#include <QPointer>
#include <QWidget>

class ChatEdit;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QPushButton;
class QQuickView;
class QVBoxLayout;

class RoomContext;

// The chat column of every room kind: the chat page browser, the tool bar
// (not in the compact one-to-one layout), a boundary line and the input row.
// It loads no page and sends nothing: the chat views find its children by
// object name and wire them. The Return key in the input box presses send.
//
// The input box is made when first needed: until then a plain widget of the
// box's name, size hints and empty white look holds its place, and makes the
// box at the first focus, key, click, wheel, menu or drag on it (and hands
// the event on), or when a view asks for the box.
//
// Threads: GUI thread only.
class QZUIROOM_API ChatFrame : public QWidget
{
    Q_OBJECT
public:
    ChatFrame(const RoomContext* context, QWidget* parent);
    ~ChatFrame() override;

    bool IsCompact() const { return m_compact; }
    // The input box ("text_chat_edit"), made at the first call; when its
    // place had the focus, the box takes it for that reason.
    ChatEdit* Edit(Qt::FocusReason reason = Qt::OtherFocusReason);
    // The input box where made, else null: a box not made yet is empty and
    // enabled.
    ChatEdit* MadeEdit() const;
    // The room's input box: the first found by name in the room, as a
    // search of the room finds it, made if make (else null when not made).
    static ChatEdit* FindEdit(const QWidget* room, bool make);
    // The course consultant's everyone-or-teacher popup; null for others.
    QQuickView* PrivateChatPopup() const { return m_popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onButtonSelected(QString msg, int index);

private:
    void CreatePrivateChatPopup();
    void TogglePrivateChatPopup(QWidget* button);
    void InitControl(const RoomContext* context);
    void InitEditControl(const RoomContext* context, QWidget* row);
    bool dealKeyEvent(QKeyEvent* event);
    void ReleaseBrowser();

    QPointer<QZCefQt> m_browser;
    QPointer<QPushButton> m_send;
    const RoomContext* m_context = nullptr;
    // The box once made (a ChatEdit).
    QPointer<QWidget> m_edit;
    QWidget* m_editStandIn = nullptr;
    QQuickView* m_popup = nullptr;
    bool m_compact = false;
};

// The tool bar of the chat column: the translate zone (hidden) and the tool
// row whose controls the other chat views show and wire.
class QZUIROOM_API ChatToolFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ChatToolFrame(QWidget* parent);
    ~ChatToolFrame() override;

    // The translate zone ("frame_chat_translate") above the tool row,
    // hidden: made at the first call, when its box first shows it, since
    // most rooms never open it.
    QFrame* TranslateZone();

    // The row's control of that name ("private_chat_button",
    // "checkbox_only_look_teacher", "checkbox_forbid_all",
    // "button_quick_to_say"), hidden in its place in the row: made at the
    // first call, since each room kind shows at most one or two of them.
    // Null for another name.
    QWidget* Control(const QString& name);

    // The widget of that name in the room: the tool bar's control, made when
    // first asked for, where the room has a tool bar; otherwise the room's
    // own widget of that name. The views ask here, not by a search of the
    // room, which finds a control not yet made nowhere.
    static QWidget* FindControl(const QWidget* room, const QString& name);

private:
    static constexpr int kControlCount = 4;

    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_tool = nullptr;
    QWidget* m_showTranslate = nullptr;
    QFrame* m_translateZone = nullptr;
    QWidget* m_controls[kControlCount] = {};
};
