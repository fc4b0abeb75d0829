#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class CustomChatTabButton;

// Which option of the page switch is selected: the room dialog's
// information page or its chat page.
enum PAGE_INDEX
{
    PAGE_INFO = 1,
    PAGE_CHAT = 2,
};
Q_DECLARE_METATYPE(PAGE_INDEX)

// A two-option switch: two buttons on a light grey rounded background, one
// drawn as selected. The room dialog switches between its information and
// chat pages with it (the second option counts unread chat messages); the
// material tip uses it as a two-way choice.
//
// Threads: GUI thread.
class SwitchPageCom : public QWidget
{
    Q_OBJECT
    // Read by tests through the client's control socket.
    Q_PROPERTY(int currentPage READ CurrentPage)
    Q_PROPERTY(int unreadCount READ UnreadCount)
public:
    explicit SwitchPageCom(QWidget* parent = nullptr);
    ~SwitchPageCom() override;

    // Counts one more unread message while the second option is not
    // selected (the count handed in is not used: each call is one message).
    void SetUnLookChatNum(const int& count);
    // Selects the second option, clears the badge and says so, even when it
    // was selected already.
    void SwitchToChat();
    // Selects an option's look without a signal: 1 the first, anything else
    // the second.
    void SetCurrentPage(const int& page);
    void SetButtonText(const QString& first, const QString& second);
    // 1 disables the first button, 2 the second; other values nothing.
    void SetButtonDisabled(const int& which);
    // Handed to the badge only: the switch keeps the sizes it was built with.
    void SetScale(const int& scale);

    int CurrentPage() const { return m_currentPage; }
    int UnreadCount() const { return m_unreadCount; }
    int Scale() const { return m_scale; }
    QPushButton* FirstButton() const;
    CustomChatTabButton* SecondButton() const;
    QString SelectedStyle() const { return m_selectedStyle; }
    QString UnselectedStyle() const { return m_unselectedStyle; }

signals:
    void emitSwitchPage(PAGE_INDEX page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Form;

    void OnFirstClicked();
    void OnSecondClicked();
    void ShowSelected(int page);

    Form* m_form = nullptr;
    int m_scale = 1;
    int m_currentPage = PAGE_INFO;
    int m_unreadCount = 0;
    QString m_selectedStyle;
    QString m_unselectedStyle;
};
