/*
 * Replaces the main window's widgets, services and process-level hooks with fakes that a test can
 * steer and inspect. Parts() ties them together around one Calls object, which the fakes hold by
 * reference, so it must outlive them and the window built from them. Most calls are recorded there
 * as text, in order, while Services keeps requests, switch questions and event logs in lists of
 * its own. Callbacks given to Services are wrapped by OnContext(), so an answer takes effect only
 * once the event loop has run.
 */
#pragma once

// Recording stand-ins for the pieces and services of the main window, shared
// by the tests of its sign-in jobs: every call lands in one ordered list, the
// HTTP requests and switch questions wait until the test answers them.
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MainFrameServices.h"
#include "mainframe/WindowJobs.h"
#include "records/QZUser.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace fakes {

// Mixes what the test sets beforehand (room, askAnswer) with what the fakes record (the rest).
struct Calls
{
    QStringList list;
    // Returned by Room::HasRoomController(). CloseCurrentRoom() does not clear it, so a test that
    // wants the room gone sets it to false itself.
    bool room = false;
    int askAnswer = 0;
    // Only the text of each question is kept, which is the fourth string handed to the ask hook.
    QStringList asked;
    int logouts = 0;
    int closeRoom = 0;
    void Add(const QString& call) { list.append(call); }
};

class Caption : public CaptionBarBase
{
public:
    Caption(Calls& c, QWidget* parent) : CaptionBarBase(parent), m_c(c) {}
    void SetButtonsEnabled(bool) override {}
    void UpdateMaxButtons() override {}
    void SyncWindowMaxStatus(bool) override { m_c.Add("caption.SyncWindowMaxStatus"); }
    void SetLoginState(int state) override
    {
        m_c.Add(QStringLiteral("caption.SetLoginState(%1)").arg(state));
    }
    // A bool is written as a number, so the entry to expect is caption.SetBeautyVisible(1) or
    // caption.SetBeautyVisible(0).
    void SetBeautyVisible(bool v) override { m_c.Add(QStringLiteral("caption.SetBeautyVisible(%1)").arg(v)); }
    void SetProtectEyesVisible(bool v) override
    {
        m_c.Add(QStringLiteral("caption.SetProtectEyesVisible(%1)").arg(v));
    }
    void RequestVerBackOffer() override { m_c.Add("caption.RequestVerBackOffer"); }
    void HidePopups() override { m_c.Add("caption.HidePopups"); }

private:
    Calls& m_c;
};

class Stack : public ContentStackBase
{
public:
    Stack(Calls& c, QWidget* parent) : ContentStackBase(parent), m_c(c) {}
    void ShowLoading() override {}
    void HideLoading(int) override {}
    void NotifyMainFrameEvent(bool) override {}
    void RefreshOutClass(int type) override
    {
        m_c.Add(QStringLiteral("stack.RefreshOutClass(%1)").arg(type));
    }
    void OnLoginStateChanged(int state, const QString& notice) override
    {
        // The number is filled in first, so a notice that itself contains a marker such as %1 is
        // recorded unchanged.
        m_c.Add(QStringLiteral("stack.OnLoginStateChanged(%1,%2)").arg(state).arg(notice));
    }
    void ShowLoginPage() override { m_c.Add("stack.ShowLoginPage"); }

private:
    Calls& m_c;
};

class Room : public IRoomHolder
{
public:
    explicit Room(Calls& c) : m_c(c) {}
    bool HasRoomController() const override { return m_c.room; }
    void CloseCurrentRoom() override
    {
        ++m_c.closeRoom;
        m_c.Add("room.CloseCurrentRoom");
    }
    void SetPlayerStatus(bool) override {}

private:
    Calls& m_c;
};

// One HTTP call waiting for its answer. Both callbacks are already wrapped by OnContext(), so
// calling one that was given empty does nothing.
struct Request
{
    QString url;
    QByteArray body;
    QStringList headers;
    MainFrameServices::TextCallback ok;
    MainFrameServices::TextCallback fail;
};

// A request's callback as the HTTP client runs it: answered from any
// thread, it runs on context's thread, and not at all once context is gone.
template <typename... Args>
std::function<void(Args...)> OnContext(QObject* context, std::function<void(Args...)> callback)
{
    // A QPointer turns null when its object is destroyed. A null context therefore also means that
    // the callback never runs.
    QPointer<QObject> to(context);
    return [to, callback](Args... values) {
        if (to && callback) {
            // Queued even when the caller is on the same thread, so the callback never runs inside
            // the answering call. The values are copied into the lambda because the caller's are
            // gone by then, and Qt drops the queued call if the context dies before delivery.
            QMetaObject::invokeMethod(
                to.data(), [callback, values...]() { callback(values...); }, Qt::QueuedConnection);
        }
    };
}

// A switch question waiting for its answer; Answer() does not look at these, so the test calls
// answer itself.
struct Switch
{
    QStringList keys;
    QZVaultorConfig::MapCallback answer;
};

class Services : public MainFrameServices
{
public:
    explicit Services(Calls& c) : m_c(c) {}
    QString ProgramFolder() const override { return folder; }
    QString RelayServerName() const override { return relay; }
    qint64 NowSeconds() const override { return now; }
    // Comes from the real DataProvider, so the test chooses this user by setting a user source
    // there.
    const IQZUser* FacadeUser() const override { return DataProvider::GetInstance()->GetQZUser(); }
    void RequireSwitch(QObject* context, const QStringList& keys,
                       QZVaultorConfig::MapCallback answer) override
    {
        m_c.Add("switch:" + keys.join(","));
        switches.append({keys, OnContext(context, std::move(answer))});
    }
    void HttpGet(QObject* context, const QString& url, TextCallback ok, TextCallback fail, int) override
    {
        m_c.Add("get:" + QUrl(url).path());
        requests.append(
            {url, QByteArray(), {}, OnContext(context, std::move(ok)), OnContext(context, std::move(fail))});
    }
    void HttpPost(QObject* context, const QString& url, const QByteArray& body, const QStringList& headers,
                  TextCallback ok, TextCallback fail, int) override
    {
        m_c.Add("post:" + QUrl(url).path());
        requests.append(
            {url, body, headers, OnContext(context, std::move(ok)), OnContext(context, std::move(fail))});
    }
    void InsertLog(int event, int action, quint64 op, int module, const QString& reserved) override
    {
        // Goes to logs and not to the shared call list, so its order relative to other calls is
        // not recorded. The quint64 is stored as text because a JSON number may not hold all its
        // digits.
        logs.append(QJsonObject{{"event", event},
                                {"action", action},
                                {"op", QString::number(op)},
                                {"module", module},
                                {"reserved", reserved}});
    }
    void SysResLog(bool start) override { m_c.Add(QStringLiteral("sysres(%1)").arg(start)); }
    void CrashUserLogin(const IQZUser&) override { m_c.Add("crash.login"); }
    void CrashUserLogout(const IQZUser&) override { m_c.Add("crash.logout"); }
    void RequestCourseConfig() override { m_c.Add("course.RequestCourseConfig"); }
    int UpdateEyeProtectionMode() override
    {
        m_c.Add("eye");
        return eyeMode;
    }
    void CheckUpdate() override { m_c.Add("update.CheckUpdate"); }
    void DeviceCheckAtSignIn() override { m_c.Add("devicecheck"); }
    void DeviceCheckAfterUpdate(bool recruit) override
    {
        m_c.Add(QStringLiteral("devicecheck.update(%1)").arg(recruit));
    }
    int CpuUsage() override { return cpu; }
    qint64 TotalMemoryBytes() override { return memory; }
    QString DeviceId() override { return QStringLiteral("dev-1"); }
    QString CpuName() override { return QStringLiteral("Test CPU (R) @ 2.0GHz"); }
    QString CdnGatewayBase(bool teacherOrAbroad) const override
    {
        // The two hosts differ so that a test can see from a request's address which branch was
        // taken; the false case equals GatewayBase().
        return teacherOrAbroad ? QStringLiteral("https://gw-global.test") : QStringLiteral("https://gw.test");
    }
    QString GatewayBase() const override { return QStringLiteral("https://gw.test"); }

    // Answers the oldest waiting request whose path ends with pathEnd.
    bool Answer(const QString& pathEnd, const QString& reply, bool failed = false)
    {
        for (int i = 0; i < requests.size(); ++i) {
            // The query is left out of the comparison, so pathEnd needs only the tail of the path.
            // With two waiting requests for /x/list, the first call with "/list" answers the older
            // and the second the newer.
            if (QUrl(requests[i].url).path().endsWith(pathEnd)) {
                // Taken off the list before it is answered, so each request gets one answer at
                // most.
                Request r = requests.takeAt(i);
                failed ? r.fail(reply) : r.ok(reply);
                return true;
            }
        }
        return false;
    }

    QString folder;
    QString relay;
    // A fixed clock: time passes only when the test assigns a new value.
    qint64 now = 1700000000;
    int eyeMode = 0;
    int cpu = 10;
    // 16 GiB, that is 17179869184 bytes; the LL suffix is needed because the shift would overflow
    // a 32-bit int.
    qint64 memory = 16LL << 30;
    QList<Request> requests;
    QList<Switch> switches;
    QList<QJsonObject> logs;

private:
    Calls& m_c;
};

// The services are shared so that the test can keep its own pointer, to change the fields and
// answer requests while the window uses them.
inline MainFrameParts Parts(Calls& c, std::shared_ptr<Services> services)
{
    MainFrameParts parts;
    parts.makeCaptionBar = [&c](QWidget*, QWidget* parent) { return new Caption(c, parent); };
    parts.makeContentStack = [&c](QWidget* parent) { return new Stack(c, parent); };
    parts.room = std::make_shared<Room>(c);
    // askAnswer is read at the moment of the question, so a test can change it between two
    // questions.
    parts.ask = [&c](const QString&, const QString&, const QString&, const QString& text) {
        c.asked.append(text);
        return c.askAnswer;
    };
    parts.eventLog = [](int, int, quint64, quint64, int) {};
    // Does nothing, so the test process survives, but the code after an exit call also goes on
    // running.
    parts.exitProcess = [](int) {};
    parts.quitApplication = []() {};
    parts.trayAvailable = []() { return true; };
    parts.logoutServer = [&c]() {
        ++c.logouts;
        c.Add("logout");
    };
    parts.services = std::move(services);
    return parts;
}

// A signed-in user for the data provider.
class User : public IQZUserSource
{
public:
    // The default token contains + and /, which have a meaning of their own in URLs, so a missing
    // percent-encoding shows up in the request.
    User(int roleStyle, quint64 relId = 10001, const QString& token = QStringLiteral("tok+en/1"))
    {
        // The two tokens differ, "tok+en/1" and "sso-tok+en/1", so a test can tell which one was
        // sent. Only role style 1 makes a "tea" user; all other values give "stu". A double holds
        // relId exactly up to 2^53.
        m_user.ParseUserInfo(QJsonObject{{"nickName", "u"},
                                         {"userImg", ""},
                                         {"type", roleStyle == 1 ? "tea" : "stu"},
                                         {"chatToken", token},
                                         {"ssoToken", "sso-" + token},
                                         {"relId", static_cast<double>(relId)},
                                         {"roleStyle", roleStyle},
                                         {"loginName", "user1"}});
    }
    quint64 GetCurrentUserID() const override { return m_user.GetRelId(); }
    const IQZUser* GetQZUser() const override { return &m_user; }
    // Gives access to the same object that GetQZUser() returns, so edits are visible at once to
    // whoever holds that pointer.
    QZUser& Editable() { return m_user; }

private:
    QZUser m_user;
};

} // namespace fakes
