#pragma once

#include "qzcef/QZCefQt.h"
#include "room_ui/ChatRecords.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

class ChatEdit;
class IQZUser;
class QUrl;

// The view half of the classroom chat: runs the chat page in the chat
// area's browser ("room_chat_web"), holds page calls back until the page
// has loaded, starts it with the user's data, carries the model's calls in
// and the page's calls (translation, links, pictures, menu) out, and serves
// the send and translate buttons.
//
// Threads: GUI thread only.
class QZUIROOM_API ViewChatBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    // pageFile: the chat page's file name in the program's html folder.
    ViewChatBase(const RoomContext* context, const QString& pageFile, QString roomKind, bool checkEnabled);
    ~ViewChatBase() override;

    // The page runs in a native window of its own: made after the room's
    // first picture, or on the model's first call (held until the page
    // has loaded either way).
    bool MadeWhenFirstNeeded() const override { return true; }
    void InitView() override;
    void DestroyAllWnd() override;
    virtual void OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
    {
        Q_UNUSED(fromOther)
        Q_UNUSED(preview)
    }

    virtual void CallJavaScript(const QString& script);
    void CallCommChatSet(QString name, QString type);
    void CallJavaScriptTypeContext(QString name, QString context);
    void SetChatEnable(bool enable);
    QRect GetSendBtnRect() const;
    bool IsPageLoaded() const { return m_pageLoaded; }
    // The page calls held until the page has loaded, oldest first.
    const QStringList& HeldScripts() const { return m_pendingScripts; }
    // The address the browser opens: the page file's file URL ("" for no
    // file). Every room's chat page is opened through it, as the browser
    // refuses a bare path as a navigation and the page never loads.
    static QString PageAddress(const QString& pageFile);
    // Made when first asked for: a room's chat view is made at the open,
    // its page often only when the chat is first opened.
    QString PageAddress() const;

    // "admin", "stu", "tea" or empty.
    static QString GetRoleType(int role, const IQZUser* user);
    // Whether a path lies inside one of the product's picture folders.
    static bool IsProductPicture(const QString& path);

signals:
    void signalTranCopy(QString text);
    void signalTranCut(QString id, QString text);
    void signalTransContent(const QString& text);

public slots:
    void OnLoadEndSlot(QString url, bool mainFrame);
    void OnJsCallCPlusSlot(QString url, QString type, QString param);
    void OnSendMessageSlot();
    void OnTransClickSlot();

protected:
    void TranslateText(const QString& type, const QString& json);
    void LinkClick(const QString& type, const QString& json);
    void DbClickImage(const QString& type, const QString& json);
    void MenuItemClick(const QString& type, const QString& json);
    void CbImage(const QString& type, const QString& json);
    void SensitiveClick(const QString& type, const QString& json);
    // A failed own line clicked: sent again.
    void ResendClick(const QString& json);
    bool MenuForbidenUser(bool block, const QString& uid);
    bool MenuForbidenUserImage(bool block, const QString& uid);
    void KickUser(const QString& uid);
    int CopySelect();
    int SelectAll();
    int SaveAsImage(const QString& path);
    ChatEdit* Edit() const;
    // Opens a link or a file with the desktop's handler; tests watch it.
    virtual bool OpenWithDesktop(const QUrl& url);

    QZCefQt* Browser() const { return m_browser; }
    // Finds the page, the edit and the buttons in the room and starts the
    // page; again when a chat window that holds them is made later.
    void FindChatParts();
    // Where the page, the edit and the buttons are looked for: the room by
    // default; a room kind whose chat lives in one frame of its own names
    // that frame, so the finds walk its few widgets, not the whole room's.
    virtual const QWidget* ChatPartsScope() const;

private:
    QWidget* FindChatPart(const QString& name) const;
    void InitChat(bool allBlock);
    void LogPageError(const QString& type, const QString& json, const QString& message);

    QString m_pageFile;
    mutable QString m_pageAddress;
    QString m_roomKind;
    QPointer<QZCefQt> m_browser;
    QStringList m_pendingScripts;
    bool m_pageLoaded = false;
    // The last SetChatEnable (-1: none), for an edit made after it.
    int m_chatEnabled = -1;
};
