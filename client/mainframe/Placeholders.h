#pragma once

#include "mainframe/MainFrameParts.h"

class OutClassPage;
class QLabel;
class QPushButton;

// Stand-ins for the caption bar and the content stack until the sign-in
// window road brings them, and for the class manager until the class road
// does: a title with a minimise-to-tray button, a page with a loading line,
// and a holder that never has a room.
//
// Threads: GUI thread.
class PlaceholderCaptionBar : public CaptionBarBase
{
    Q_OBJECT
public:
    PlaceholderCaptionBar(QWidget* window, QWidget* parent);
    void SetButtonsEnabled(bool enabled) override;
    void UpdateMaxButtons() override {}

private:
    QPushButton* m_minimise = nullptr;
};

class PlaceholderContentStack : public ContentStackBase
{
    Q_OBJECT
public:
    explicit PlaceholderContentStack(QWidget* parent);
    void ShowLoading() override;
    void HideLoading(int intervalMs) override;
    void NotifyMainFrameEvent(bool) override {}
    void RefreshOutClass(int requestType) override;
    void OnLoginStateChanged(int state, const QString& notice) override;
    void ShowLoginPage() override;
    bool IsLoading() const;
    // Whether the sign-in page (not the out-of-class page) is shown.
    bool ShowsLoginPage() const;
    OutClassPage* OutClass() const { return m_outClass; }

private:
    QLabel* m_loading = nullptr;
    QLabel* m_signIn = nullptr;
    OutClassPage* m_outClass = nullptr;
};

class NoRoomHolder : public IRoomHolder
{
public:
    bool HasRoomController() const override { return false; }
    void CloseCurrentRoom() override {}
    void SetPlayerStatus(bool) override {}
};
