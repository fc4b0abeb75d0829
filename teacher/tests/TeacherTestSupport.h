#pragma once

// What the teacher area's tests share: the signed-in user and course they
// hand the data provider, the stand-in (HTTPS, its CA trusted by the
// browser engine), the classroom event logs the façade's recording
// manager received, and waits that turn the event loop.

#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/SvcRecordingManagers.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace teachertest {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

// The stand-in every test of the program shares (environment.cpp).
testsupport::BackendProcess& Backend();

class TestUser final : public IQZUser
{
public:
    quint64 relId = 10001;
    int roleStyle = 1;
    QString nick = QStringLiteral("teacher1");
    // The token the shared stand-in's seed drew for teacher1.
    QString token = Backend().Token(QStringLiteral("teacher1"));

    bool ParseUserInfo(const QJsonObject&) override { return false; }
    quint64 GetRelId() const override { return relId; }
    quint64 GetUID() const override { return (quint64(roleStyle & 0xff) << 56) | relId; }
    QString GetLoginName() const override { return nick; }
    QString GetNickName() const override { return nick; }
    void SetNickName(QString) override {}
    QString GetRealName() const override { return {}; }
    int GetSex() const override { return 1; }
    QString GetHeadImg() const override { return {}; }
    int GetRoleStyle() const override { return roleStyle; }
    int GetUserType() const override { return 0; }
    int GetOccup() const override { return 1; }
    void Reset() override {}
    QString GetType() const override { return QStringLiteral("tea"); }
    QString GetChatToken() const override { return token; }
    QString GetSsoToken() const override { return QStringLiteral("sso"); }
    QString GetUserOccup() const override { return {}; }
    QString GetTeaGroup() const override { return {}; }
    bool IsBuy() const override { return false; }
    QString GetUserInfoJson() const override { return {}; }
    void SetIsBuy(bool) override {}
    int GetAccentSwitch() const override { return 0; }
    void ResetAccentSwitch() override {}
    int GetIntValue(int) const override { return 0; }
};

class TestCourse final : public QZCourse
{
public:
    quint64 key = 900001;
    int style = 0;
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return key; }
    quint64 GetId() const override { return key; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
};

// The signed-in user for a test's life (null user: none signed in).
class SignedIn final : public IQZUserSource
{
public:
    explicit SignedIn(int roleStyle = 1)
    {
        user.roleStyle = roleStyle;
        DataProvider::GetInstance()->SetUserSource(this);
    }
    ~SignedIn() override
    {
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetCurrentCourse(QSharedPointer<IQZCourse>());
        DataProvider::GetInstance()->SetRoomWidget(nullptr);
    }
    quint64 GetCurrentUserID() const override { return user.relId; }
    const IQZUser* GetQZUser() const override { return &user; }

    TestUser user;
};

// The stand-in of the whole binary (HTTPS), its settings written into the
// test HOME the way the demo writes them.
testsupport::BackendProcess& Backend();

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return testsupport::WaitFor(condition, timeoutMs);
}

// The classroom event logs written since a mark, as their JSON objects.
class EventLogs
{
public:
    EventLogs() : m_from(svcfacadetest::RecordingStatis()->TextLogs().size()) {}
    QList<QJsonObject> Of(int event) const
    {
        QList<QJsonObject> out;
        const auto logs = svcfacadetest::RecordingStatis()->TextLogs();
        for (size_t i = m_from; i < logs.size(); ++i) {
            const QJsonObject o =
                QJsonDocument::fromJson(QString::fromStdWString(logs[i].text).toUtf8()).object();
            if (o.value(QStringLiteral("event")).toInt() == event) {
                out << o;
            }
        }
        return out;
    }

private:
    size_t m_from = 0;
};

// The first shown top-level widget of class T (a dialog's frame holds it).
template <typename T> T* Shown()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(top); found != nullptr && found->isVisible()) {
            return found;
        }
        for (T* child : top->findChildren<T*>()) {
            if (child->isVisible()) {
                return child;
            }
        }
    }
    return nullptr;
}

// While it lives, acts once on the first widget find() gives: a call that
// opens a modal dialog turns the event loop in the dialog's own loop, where
// this answers it.
class WhenShown
{
public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, find, act]() {
            if (QWidget* widget = find()) {
                m_timer.stop();
                m_seen = true;
                act(widget);
            }
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

// The first shown button of that object name in any window.
inline QWidget* ShownButton(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* found : top->findChildren<QWidget*>(name)) {
            if (found->isVisible()) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace teachertest
