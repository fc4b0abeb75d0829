#pragma once

#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/WebClickerWidget.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

// The clicker's model: relays what concerns the clicker page to it through
// the view (the shared store key "h5InteractiveTool", whose "clientData"
// status also opens, renews or closes the window; class transfer data of
// source type 501; the page's own online counts) and keeps the course
// book's page for new windows.
//
// Threads: GUI thread; the class managers call the sinks there.
class QZUIROOM_API ModelClickerBase : public RoomModelDelegate, public IClassSink, public IClassSinkLC
{
    Q_OBJECT
public:
    explicit ModelClickerBase(const RoomContext* context);
    ~ModelClickerBase() override;

    int GetCourseCurrentPage() const { return m_currentPage; }

    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 cid, quint8 operate, quint64 ownerUid, QString key,
                                   QString value) override;

    int OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* record) override;
    int OnClassTransferDataNotify(const ClassTransferDataNotify* record) override;
    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& record) override;

    static const QString kStorageKey;

private:
    bool m_sinksAdded = false;
    int m_currentPage = 0;
    // The state the open window was made for: the page reads the stored
    // state back when it loads, which must not make its window again.
    QString m_windowState;
};

// The clicker's view: the teacher's and assistant's caption button and the
// one clicker window.
//
// Threads: GUI thread.
class QZUIROOM_API ViewClickerBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewClickerBase(const RoomContext* context);
    ~ViewClickerBase() override;

    void InitView() override;
    void DestroyAllWnd() override;

    void CreateClickerWnd();
    void DeleteClickerWnd();
    void CallStringClickertJs(QString payload, QString type);
    void CallJsonClickertJs(const QJsonObject& object, QString type);
    void SubClassGetOnlineUserCount(const room::OnlineCount& reply);

    WebClickerWidget* ClickerWindow() const { return m_clicker; }

protected:
    // Makes the window; tests put a recording one in its place.
    virtual WebClickerWidget* MakeClickerWindow(int currentPage, QWidget* parent);

private slots:
    void OnClickClicker();
    void slotCloseClickerWidget();

private:
    QPointer<WebClickerWidget> m_clicker;
};
