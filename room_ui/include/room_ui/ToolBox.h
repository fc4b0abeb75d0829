#pragma once

#include "imora/IClassMgr.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ImageColorButton.h"
#include "widgets/ScaledImageWidget.h"

#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class IQZRemoteUser;
class MoveWindowCaption;
class QZCefQt;
class RoomContext;
class ToolBarWidget;
class WebToolWidget;

// The tool box's model: the class's store key "show_tool_box_key" ("0": no
// tool open, else the student page's address) opens and closes a student's
// tool window; the teacher leaving closes it. Only a student acts on the
// key, and only for an entry the class's teacher wrote whose value is an
// https address under the tool-host setting: any member can write the key.
//
// Threads: GUI thread; the bus delivers here queued.
class QZUIROOM_API ModelToolBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelToolBase(const RoomContext* context);
    ~ModelToolBase() override;

    void RegisterObserver() override { RegisterBroadcastSignal(true); }
    void UnRegisterObserver() override { RegisterBroadcastSignal(false); }
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 cid, quint8 operate, quint64 ownerUid, QString key,
                                   QString value) override;

    static const QString kStorageKey;
    // True for an https address under the tool-host setting (itself https).
    static bool IsToolPageAddress(const QString& address);

public slots:
    void OnCourseAreaNotify(quint32 x, quint32 y, quint32 width, quint32 height);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);

private:
    void RegisterBroadcastSignal(bool connect);
};

// The pop-up bar of tools under the tool button; it hides itself when
// another window becomes active.
class QZUIROOM_API ToolBarWidget : public ScaledImageWidget
{
    Q_OBJECT
public:
    ToolBarWidget(const QString& picture, QWidget* parent = nullptr);

signals:
    void SignalShowWebTool();

public slots:
    void SlotShowWebTool();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// One tool page in a floating window. Tool data the page sends goes to the
// class as user data 152; the class's tool data goes to the page, held
// until the page has loaded. Closing the teacher's window sets the store key
// to "0", which closes the students' windows.
//
// Threads: GUI thread; the class manager calls the sink there.
class QZUIROOM_API WebToolWidget : public QWidget, public IClassSink
{
    Q_OBJECT
public:
    WebToolWidget(const RoomContext* context, QString url, QWidget* parent = nullptr);
    ~WebToolWidget() override;

    // Creates the browser for the address and shows it (after the window
    // has its size).
    void StartBrowser(int captionHeight);
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* record) override;

    QString Url() const { return m_url; }
    QStringList PendingToolData() const { return m_pending; }
    bool IsPageLoaded() const { return m_pageLoaded; }
    MoveWindowCaption* Caption() const { return m_caption; }

    static constexpr long kToolDataType = 152;

signals:
    void SignalCloseToolWidget(QWidget* widget);

public slots:
    void SlotCloseButton();
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadErrorSlot(QString lpwsUrl, bool bMain, int nError);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The browser's "toolBoxData" call; tests record it.
    virtual void DeliverToolData(const QString& text);

private:
    const RoomContext* m_context = nullptr;
    MoveWindowCaption* m_caption = nullptr;
    ImageColorButton* m_closeButton = nullptr;
    QPointer<QZCefQt> m_browser;
    int m_captionHeight = 40;
    QString m_url;
    QStringList m_pending;
    bool m_pageLoaded = false;
    bool m_sinkAdded = false;
    bool m_closed = false;
};

// The tool box's view: the teacher's caption button and pop-up tool bar,
// and the one open tool window (the teacher's page, or the student's page
// the store key names).
//
// Threads: GUI thread.
class QZUIROOM_API ViewToolBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewToolBase(const RoomContext* context);
    ~ViewToolBase() override;

    void InitView() override;
    void DestroyAllWnd() override;

    void ShowWebToolWidget(QString url);
    void HideWebToolWidget();
    void SetCourseAreaNotify(int x, int y, int width, int height);

    // The teacher's pop-up tool bar, made at its first use (the tool
    // button's first press): hidden until then, it is no part of the
    // room's open. Null for any other member.
    ToolBarWidget* ToolBar();
    WebToolWidget* ToolWindow() const { return m_toolWidget; }
    bool IsToolOpen() const { return m_toolOpen; }

    // The tool window's size for the top-left area's width, the two pixel
    // ratios and the main window's size (empty: none).
    static QSize ToolWindowSize(double r0, double r1, const QSize& mainWindow);

public slots:
    void SlotsShowToolBar();
    void SlotCloseToolWidget(QWidget* widget);
    void SlotShowWebToolByTeacher();

private:
    QPointer<ImageColorButton> m_toolButton;
    QPointer<ToolBarWidget> m_toolBar;
    QPointer<WebToolWidget> m_toolWidget;
    QRect m_courseArea;
    bool m_hasCourseArea = false;
    bool m_toolOpen = false;
    bool m_toolBarWanted = false;
};
