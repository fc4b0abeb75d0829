#pragma once

// A room for the tool tests: the course, the signed-in user (also the data
// provider's), a room dialog as the room widget and recording class
// managers behind the façade (installed by the binary's environment).

#include "config/HostTable.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/SvcRecordingManagers.h"
#include "room_ui/RoomDialogBase.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSharedPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace toolstest {

constexpr quint64 kTeacherUid = (quint64(1) << 56) | 10001;
constexpr quint64 kStudentUid = 20001;
constexpr quint64 kClassId = 900021;

// A course whose sub-class key and type a test sets.
class ToolCourse final : public QZCourse
{
public:
    int style = 0;
    quint64 id = kClassId;
    int role = 0;
    ToolCourse() { m_courseId = 55; }
    void SetSubClass(quint64 key, int type)
    {
        m_subClassKey = key;
        m_subClassType = type;
    }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(style, id); }
    quint64 GetId() const override { return id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetIntValue(unsigned key) const override { return key == 10003 ? role : 0; }
    quint64 GetInt64Value(unsigned key) const override { return key == 30002 ? kTeacherUid : 0; }
};

class UserSource final : public IQZUserSource
{
public:
    explicit UserSource(const IQZUser* user) : m_user(user) {}
    quint64 GetCurrentUserID() const override { return m_user->GetRelId(); }
    const IQZUser* GetQZUser() const override { return m_user; }

private:
    const IQZUser* m_user;
};

// Records the audio addresses the room service is asked to play.
class AudioRoomService final : public NullRoomService
{
public:
    QStringList played;
    void StarPlayAudioUrl(const QString& url) override { played << url; }
};

// Course role 1 is the teacher, 0 a student.
class ToolRoom
{
public:
    explicit ToolRoom(int courseRole, int style = 0)
    {
        course = QSharedPointer<ToolCourse>::create();
        course->role = courseRole;
        course->style = style;
        user.uid = courseRole == 1 ? kTeacherUid : kStudentUid;
        user.roleStyle = courseRole == 1 ? 1 : 0;
        SVCManager::GetInstance();
        source = std::make_unique<UserSource>(&user);
        DataProvider::GetInstance()->SetUserSource(source.get());
        DataProvider::GetInstance()->SetCurrentCourse(course);
        context = std::make_unique<TestContext>(course.data(), &user);
        service = std::make_shared<AudioRoomService>();
        context->UseRoomService(service);
        dialog = std::make_unique<BareRoomDialog>(context.get());
        dialog->resize(1280, 720);
        DataProvider::GetInstance()->SetRoomWidget(dialog.get());
    }
    ~ToolRoom()
    {
        DataProvider::GetInstance()->SetRoomWidget(nullptr);
        dialog.reset();
        context.reset();
        DataProvider::GetInstance()->SetCurrentCourse(QSharedPointer<IQZCourse>());
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }

    QSharedPointer<ToolCourse> course;
    TestUser user;
    std::unique_ptr<UserSource> source;
    std::unique_ptr<TestContext> context;
    std::shared_ptr<AudioRoomService> service;
    std::unique_ptr<RoomDialogBase> dialog;
};

// The façade starts the signalling library, whose managers are the
// recorders.
inline svcfacadetest::RecordingClassMgr& Classes()
{
    return *dynamic_cast<svcfacadetest::RecordingClassMgr*>(SVCManager::GetInstance()->GetClassMgr());
}

inline svcfacadetest::RecordingClassMgrLC& ClassesLC()
{
    SVCManager::GetInstance();
    return *svcfacadetest::RecordingClassLC();
}

// Runs the event loop until done() or the time-out.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return testsupport::WaitFor(done, timeoutMs);
}

inline void SetHost(HostKey key, const QString& value)
{
    IniManager::SetCommonConfigIniValue(HostTable::SettingPath(key), value);
}

} // namespace toolstest
