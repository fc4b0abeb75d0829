/*
 * Holds in-memory user, course and room-member records for the boards to read, and reads back the
 * event logs the boards write. The user and course answer their getters straight from public
 * fields, so a value a test changes midway shows at the next call; a member is fixed when it is
 * built. Log checks go through SVCManager's statistics manager, which has to be the façade tests'
 * recording one. A test takes LogCount() before an action and passes it to EventsSince()
 * afterwards, to see just what was logged in between.
 */
#pragma once

// Course and user records for the whiteboard tests: the base's fixtures with
// the values the boards read (style, H5 flag, keyed values, hosts) and real
// PDF books.

#include "bus/ServiceTypes.h"
#include "helpers/FixtureRecords.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSharedPointer>
#include <gtest/gtest.h>

namespace wbtest {

class User : public fixtures::FixtureUser
{
public:
    int userType = 2;
    bool admin = false;
    int GetUserType() const override { return userType; }
    // Kind 4 asks for the admin flag; other kinds answer 0 whatever the flag says.
    int GetIntValue(int kind) const override { return kind == 4 && admin ? 1 : 0; }
};

class Course : public fixtures::FixtureCourse
{
public:
    bool h5 = false;
    int typeEx = 0;
    bool runtimeFlag = false;
    bool runtimeFlag2 = false;
    // Key 10003 needs an entry of its own to start at -1, because GetIntValue() answers 0 for a
    // key that is not in the map.
    QMap<unsigned, int> ints{{10003, -1}};
    QMap<unsigned, QString> texts;
    QMap<unsigned, qint64> int64s; // 30001: a one-to-one course's student
    QList<QSharedPointer<IQZCourseHost>> hosts;
    QSharedPointer<CQZPDFBook> book;

    int GetIntValue(unsigned key) const override { return ints.value(key, 0); }
    QString GetStringValue(unsigned key) const override { return texts.value(key); }
    // Signed in the map but unsigned to the caller, so a stored -1 comes back as
    // 18446744073709551615.
    quint64 GetInt64Value(unsigned key) const override { return static_cast<quint64>(int64s.value(key, 0)); }
    bool IsH5ClassRoom() const override { return h5; }
    int GetCourseTypeEx() const override { return typeEx; }
    // A teen ("kid") class.
    bool teen = false;
    bool IsCourseTypeExFlag() const override { return teen; }
    bool GetRuntimeFlag() const override { return runtimeFlag; }
    bool GetRuntimeFlag2() const override { return runtimeFlag2; }
    // The course keeps ownership: the plain pointer is good until SetBook() replaces the book or
    // the course goes away. Before the first SetBook() kind 0 gives null too.
    IQZBook* GetCurrentBook(int kind) const override { return kind == 0 ? book.data() : nullptr; }
    bool GetHostList(int kind, QList<QSharedPointer<IQZCourseHost>>& out) const override
    {
        // A refused kind leaves out as it was. Kind 1 succeeds even with no hosts and then empties
        // out.
        if (kind != 1) {
            return false;
        }
        out = hosts;
        return true;
    }

    // Repeats are kept: adding one host twice gives two entries, in the order added.
    void AddHost(const QString& host)
    {
        QSharedPointer<CQZCourseHost> entry(new CQZCourseHost);
        entry->m_host = host;
        entry->m_name = host;
        hosts.append(entry);
    }
    // Each call makes a new book with the same id 1, so two books differ by url and file key, not
    // by id.
    void SetBook(const QString& url, const QString& md5)
    {
        book.reset(new CQZPDFBook);
        book->m_bookId = 1;
        book->m_url = url;
        book->m_fileKey = md5;
    }
};

// A member of the room as the boards see one: uid, role, and whether its
// client speaks the new protocol ("support_new_qzp").
class Member : public IQZRemoteUser
{
public:
    Member(quint64 uid, int role, bool newProtocol = true) : m_uid(uid), m_role(role), m_new(newProtocol) {}
    void SetUserInfo(const QZRemoteUser*) override {}
    USERID GetUID() override { return m_uid; }
    int GetRole() override { return m_role; }
    EUserRole GetCourseRole() override { return static_cast<EUserRole>(m_role); }
    int GetSex() override { return 0; }
    QString GetNickName() override { return "m"; }
    QString GetRealName() override { return QString(); }
    QString GetSmallImage() override { return QString(); }
    int GetDeviceType() override { return 0; }
    quint64 GetClientVersion() override { return 0; }
    quint32 GetRight() override { return 0; }
    EHandState GetHandState() override { return static_cast<EHandState>(0); }
    QString GetUserJson(int) override { return QString(); }
    // The same number as GetUID(), so these members cannot show which of the two a board used.
    quint64 GetRelID() override { return m_uid; }
    bool HasFeature(const QString& name) override { return m_new && name == "support_new_qzp"; }
    bool HasFeatureEx(const QString&) override { return false; }
    void ChangeRight(quint32, quint32) override {}
    void SetHandState(EHandState) override {}
    void SetLocalImage(const QString&) override {}
    bool HasRaisedHand() override { return false; }
    int GetHandUpCount() override { return 0; }

private:
    quint64 m_uid;
    int m_role;
    bool m_new;
};

} // namespace wbtest

#include "helpers/SvcRecordingManagers.h"
#include "svc/SVCManager.h"

namespace wbtest {

// The event logs the boards wrote (the façade's recording statistics
// manager), as event * 100 + action, from the given position on.
inline std::vector<int> EventsSince(size_t from, int onlyEvent = 0)
{
    auto* statis =
        dynamic_cast<svcfacadetest::RecordingStatisMgr*>(SVCManager::GetInstance()->GetStatisMgr());
    std::vector<int> events;
    // ADD_FAILURE marks the test failed but does not leave the function, so the empty list is
    // returned by hand; a gtest ASSERT cannot be used in a function that returns a value.
    if (statis == nullptr) {
        ADD_FAILURE() << "no recording statistics manager";
        return events;
    }
    const auto logs = statis->TextLogs();
    for (size_t i = from; i < logs.size(); ++i) {
        const QJsonObject o =
            QJsonDocument::fromJson(QString::fromStdWString(logs[i].text).toUtf8()).object();
        // Text that is not a JSON object reads as event 0: it is listed as 0 without a filter and
        // skipped with one.
        const int event = o.value("event").toInt();
        if (onlyEvent == 0 || event == onlyEvent) {
            // Event 12 with action 3 gives 1203, or just 3 when filtered by event 12. The sum is
            // unambiguous for actions below 100: action 103 would give 1303, the same as event 13
            // with action 3.
            events.push_back(onlyEvent == 0 ? event * 100 + o.value("action").toInt()
                                            : o.value("action").toInt());
        }
    }
    return events;
}

// Gives 0 quietly when the recording manager is not installed; EventsSince() is the one that
// reports it.
inline size_t LogCount()
{
    auto* statis =
        dynamic_cast<svcfacadetest::RecordingStatisMgr*>(SVCManager::GetInstance()->GetStatisMgr());
    return statis != nullptr ? statis->TextLogs().size() : 0;
}

} // namespace wbtest
