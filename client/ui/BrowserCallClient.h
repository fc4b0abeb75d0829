#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace BrowserCall {

// A web page's request to enter a class, handed to the program as a launch
// payload (Base64 of a UTF-8 JSON object). Checked against the signed-in
// account, looked up at the back-end (request 909) and handed to the class
// manager through the main/common bridge with enter mode 2. A request that
// comes before anybody is signed in is held until the next sign-in.
//
// Threads: GUI thread; the reply arrives queued on it.
class BrowserCallClient : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kRequestId = 909;
    // A stalling server must not pin a pool thread (and the process's end).
    static constexpr int kRequestTimeoutMs = 30000;

    // Shows the "another account" notice with the signed-in login name;
    // tests replace it.
    using AccountNotice = std::function<void(const QString& text)>;
    // Tells the user a class link was not opened, and why (a damaged link,
    // a class the server does not give this user, no answer); tests
    // replace it.
    using LinkNotice = std::function<void(const QString& text)>;

    BrowserCallClient();

    bool HandleLaunchPayload(const QString& payload);
    void ReplayPendingRequest();
    void ParseInfoReqEnterRoom(const QString& payloadText);
    void RequestEnterRoom();

    void SetAccountNotice(AccountNotice notice) { m_accountNotice = std::move(notice); }
    void SetLinkNotice(LinkNotice notice) { m_linkNotice = std::move(notice); }
    void SetRequestTimeoutMs(int timeoutMs) { m_requestTimeoutMs = timeoutMs; }

    bool IsPending() const { return m_pending; }
    int CourseStyle() const { return m_courseStyle; }
    QString CourseId() const { return m_courseId; }
    QString UserId() const { return m_userId; }
    QString Extra() const { return m_extra; }

    // The request body, values percent-encoded; empty without a user.
    QByteArray RequestBody() const;

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    // The one road of every link not opened: logged and told.
    void NotOpened(const QString& why, const QString& told);

    int m_courseStyle = 0;
    QString m_courseId;
    QString m_courseName;
    QString m_userName;
    QString m_userId;
    QString m_userRole;
    QString m_extra;
    bool m_pending = false;
    QString m_pendingPayload;
    AccountNotice m_accountNotice;
    LinkNotice m_linkNotice;
    int m_requestTimeoutMs = kRequestTimeoutMs;
};

} // namespace BrowserCall
