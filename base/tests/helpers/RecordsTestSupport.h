#pragma once

// Shared pieces of the course and user record tests: the JSON fixtures, a
// signed-in user behind the façade's user source and a recording stand-in
// for the façade's origin.

#include "FixtureRecords.h"
#include "data/DataProvider.h"
#include "records/CourseOrigin.h"
#include "records/QZUser.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <mutex>

namespace recordstest {

inline QJsonObject LoadFixture(const QString& name)
{
    QFile file(testsupport::SourceDir() + "/base/tests/data/records/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Removes a key, or a nested one given as "outer\\inner".
inline QJsonObject Without(QJsonObject json, const QString& path)
{
    const int slash = path.indexOf('\\');
    if (slash < 0) {
        json.remove(path);
        return json;
    }
    const QString outer = path.left(slash);
    json.insert(outer, Without(json.value(outer).toObject(), path.mid(slash + 1)));
    return json;
}

class RecordingOrigin : public ICourseOriginSink
{
public:
    void SetFromEnv(const QString& origin) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.append(origin);
    }
    QStringList Calls() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_calls;
};

// A real user record signed in through the façade's user source for the
// life of the object.
class SignedInUser
{
public:
    explicit SignedInUser(const QJsonObject& userInfo)
    {
        user.ParseUserInfo(userInfo);
        source.user = &user;
        source.userId = user.GetRelId();
        DataProvider::GetInstance()->SetUserSource(&source);
    }
    ~SignedInUser() { DataProvider::GetInstance()->SetUserSource(nullptr); }
    SignedInUser(const SignedInUser&) = delete;
    SignedInUser& operator=(const SignedInUser&) = delete;

    static QJsonObject TeacherInfo(quint64 relId, int roleStyle, const QString& adminType = QString())
    {
        QJsonObject json{{"nickName", "Nick"},     {"userImg", "img"},
                         {"type", "tea"},          {"chatToken", "token-teacher1"},
                         {"relId", double(relId)}, {"roleStyle", roleStyle}};
        if (!adminType.isEmpty()) {
            json.insert("adminType", adminType);
        }
        return json;
    }

    QZUser user;
    fixtures::RecordingUserSource source;
};

} // namespace recordstest
