/*
 * Settles in Init whether the whiteboard snapshot is on, asking in order the local test setting,
 * the course's video switch and the strategy for the course style. The strategy comes from a table
 * filled from the remote node, or from a built-in default where the table holds -1.
 * GetSnapshotReason then returns the stored answer.
 */
#include "SnapshotController.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "strategy/STRUNAManager.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

// The index is the course style, so the order matters: "Exp" is read for style 3.
const char* const kStyleNames[] = {"1V1",      "Open", "1VN_VIDEO", "Exp",      "1VN_New",
                                   "Open_Act", "PSO",  "SA",        "1VMV_100", "1VMV",
                                   "CNTEA",    "B2S",  "Class",     "OC",       "TEST_5BIT"};
constexpr int kNamedStyles = sizeof(kStyleNames) / sizeof(kStyleNames[0]);

// 0 admits students, 1 the course's teacher.
int DefaultStrategy(int style)
{
    switch (style) {
    case 0:
    case 28:
        return 0;
    case 1:
    case 2:
    case 4:
    case 6:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 16:
    case 26:
    case 126:
        return 1;
    default:
        return -2; // off
    }
}

} // namespace

SnapshotController::SnapshotController(const IQZUser* user, const IQZCourse* course)
    : m_user(user), m_course(course)
{
    // -1 means no remote value, so the table is usable even if LoadStrategy returns early.
    for (int& s : m_strategy) {
        s = -1;
    }
}

bool SnapshotController::Init()
{
    if (m_user == nullptr || m_course == nullptr) {
        return false;
    }
    // The result can be ignored: without a node the defaults apply.
    LoadStrategy();
    m_reason = IsEnableSnapshotStatic() ? 1 : 0;
    return true;
}

bool SnapshotController::LoadStrategy()
{
    QJsonValue node;
    if (!STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("WBSNAPSHOT"), node) ||
        !node.isObject()) {
        return false;
    }
    const QJsonObject object = node.toObject();
    for (int style = 0; style < kStyleCount; ++style) {
        // Styles past the named ones look up the empty name.
        const QString name = style < kNamedStyles ? QLatin1String(kStyleNames[style]) : QString();
        const QJsonValue v = object.value(name);
        // A missing or non-numeric entry goes back to -1; fractions are cut, 1.9 to 1.
        m_strategy[style] = v.isDouble() ? static_cast<int>(v.toDouble()) : -1;
    }
    return true;
}

bool SnapshotController::IsEnableSnapshotStatic()
{
    QString test;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/WBSnapShot"), QStringLiteral("0"), test);
    // Asked first, so it overrides the course's switch. Text that is no integer counts as 0.
    if (test.trimmed().toInt() != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsEnableSnapshotStatic() [Enable] [TestMode.Enable]"));
        return true;
    }
    if (m_course == nullptr || m_course->GetIntValue(COURSE_KEY_VIDEO_SWITCH) == 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsEnableSnapshotStatic() [Disable] [CourseInfo.Disable]"));
        return false;
    }
    if (RoleCheck()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("IsEnableSnapshotStatic() [Enable] [CourseRole.Enable]"));
        return true;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("IsEnableSnapshotStatic() [Disable] [Default]"));
    return false;
}

bool SnapshotController::RoleCheck() const
{
    // Relies on the caller having checked m_course.
    const int style = m_course->GetCourseStyle();
    int strategy = DefaultStrategy(style);
    // Style 126 lies outside the table and keeps its default, 1.
    if (style >= 0 && style < kStyleCount && m_strategy[style] != -1) {
        strategy = m_strategy[style];
    }
    if (strategy == 0) {
        if (m_user == nullptr) {
            return false;
        }
        return roles::IsStudentRole(CourseRoleOf(m_course, m_user));
    }
    if (strategy == 1) {
        return m_user != nullptr && m_course->GetInt64Value(COURSE_KEY_TEACHER_UID) == m_user->GetUID();
    }
    // Other strategies, such as -2 or a remote 2, mean off.
    return false;
}
