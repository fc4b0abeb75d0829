#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class CustomServiceWnd;
class ImageColorButton;
class QZCefQt;

// The support call's model: shows the student's caption button once the
// room is entered.
//
// Threads: GUI thread; the bus delivers here queued.
class QZUIROOM_API ModelTechSupportBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelTechSupportBase(const RoomContext* context);
    ~ModelTechSupportBase() override;

    void RegisterObserver() override { RegisterBroadcastSignal(true); }
    void UnRegisterObserver() override { RegisterBroadcastSignal(false); }

public slots:
    void OnEnterQZRoom(unsigned long dwErr);

private:
    void RegisterBroadcastSignal(bool connect);
};

// The support window: the ticket page in a small frameless window; the
// page's "submitSuccess" (any letter case) asks to close it.
//
// Threads: GUI thread.
class QZUIROOM_API CustomServiceWnd : public QWidget
{
    Q_OBJECT
public:
    CustomServiceWnd(QString url, QWidget* parent = nullptr);
    ~CustomServiceWnd() override;

    QString Url() const { return m_url; }
    // The address with the values of "token" and "ssoToken" taken out, for
    // the log.
    static QString LoggedUrl(const QString& url);

signals:
    void signalClose();

public slots:
    void slotLoadEnd(QString url, bool is_main_frame, int http_status_code);
    void slotLoadError(QString url, bool is_main_frame, int error_code);
    void slotJsCallCPlus(QString url, QString id, QString content);
    void slotSendJsMessage(QString type, QString json);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ImageColorButton* m_closeButton = nullptr;
    QPointer<QZCefQt> m_browser;
    QString m_url;
};

// The support call's view: the caption button (room styles 0 only), the
// one support window with the ticket page, the point under the button and
// the class restart. Room libraries decide what a click does.
//
// Threads: GUI thread.
class QZUIROOM_API ViewTechSupportBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewTechSupportBase(const RoomContext* context);
    ~ViewTechSupportBase() override;

    void InitView() override;
    void DestroyAllWnd() override;

    void ShowTCButton(bool show);
    void ShowCustomeServiceWnd();
    QPoint GetTopCenter() const;
    void ReEnterClassRoom();
    virtual void ShowTechSupportWindow() {}

    QPushButton* CaptionButton() const { return m_button; }
    CustomServiceWnd* ServiceWindow() const { return m_serviceWnd; }

public slots:
    void slotShowTechSupportWnd();
    void slotCloseServiceWnd();

private:
    void CreateCaptionButton();

    QPointer<QPushButton> m_button;
    // The button's place in the caption, kept from the start.
    QPointer<QWidget> m_place;
    QPointer<CustomServiceWnd> m_serviceWnd;
};
