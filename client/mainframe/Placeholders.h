#pragma once

#include "mainframe/MainFrameParts.h"

class OutClassPage;
class QLabel;
class QPushButton;

// Stand-in for the content stack until the sign-in window road brings it
// (a page with a loading line), and a holder that never has a room.
//
// Threads: GUI thread.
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
