/*
 * Passes the courseware player's start and stop on to the open class, the main window and the
 * event log. A message is dropped while the window is closing, without a current course or user,
 * or when the user's role is not one of the teaching roles. The hooks in Effects are tested before
 * each use, since any may be empty.
 */
#include "mainframe/PlayerMessages.h"

#include "common/MainCommonBridge.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "mainframe/MainFrameParts.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

constexpr int kPlayerEvent = 41;
constexpr int kPlayerStartedAction = 1;
constexpr int kPlayerStoppedAction = 2;

bool IsPlayerRole(int roleStyle)
{
    return roleStyle == roles::kTeacher || roleStyle == roles::kFixedMaterialTeacher ||
           roleStyle == roles::kAssistantTeacher;
}

} // namespace

PlayerMessages::PlayerMessages(Effects effects) : m_effects(std::move(effects)) {}

void PlayerMessages::OnPlayerMessage(bool started)
{
    if (m_effects.closing && m_effects.closing()) {
        return;
    }
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (course.isNull() || user == nullptr) {
        return;
    }
    // The lines keep the name of the window-message handler that took them.
    const QString function = QStringLiteral("MainFrame::nativeEvent");
    // A start is logged before the role test and a stop after it, so another role's start leaves a
    // log line but has no further effect.
    if (started) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("qzplayer start release "));
    }
    if (!IsPlayerRole(user->GetRoleStyle())) {
        return;
    }
    if (!started) {
        QZ_LOG_FN(function, LogLevel::Info, QStringLiteral("qzplayer stop release "));
    }
    if (m_effects.room) {
        m_effects.room->SetPlayerStatus(started);
    }
    emit MainCommonBridge::GetInstance()->SignalSetTeacherBigVideoStatus(started);
    // Only a start brings the window forward; a stop leaves the window order alone.
    if (started && m_effects.activateWindow) {
        m_effects.activateWindow();
    }
    if (m_effects.eventLog) {
        m_effects.eventLog(kPlayerEvent, started ? kPlayerStartedAction : kPlayerStoppedAction,
                           user->GetUID(), course->GetCourseId(), course->GetCourseStyle());
    }
}
