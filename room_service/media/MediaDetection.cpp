/*
 * Starts and stops the room's network statistics, and decides whether the audio detection test
 * applies to this user and course. The network calls go to the room's network interface, with
 * results delivered to the host's handler. For the test, UpdateAudioDetectConfig reads the
 * strategy settings and raises an atomic flag that StartAudioDetect and StopAudioDetect consult,
 * so it has to run before them to have an effect.
 */
#include "MediaDetection.h"

#include "AVRTHostObject.h"
#include "MediaJobParts.h"
#include "MediaRoomFaces.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZCourse.h"
#include "roles/ClassRoles.h"
#include "strategy/STRUNAManager.h"

#include <QJsonArray>
#include <QJsonObject>

// Only stores references and starts nothing, so the four objects must outlive this one.
MediaDetection::MediaDetection(const MediaEngineParts& engine, MediaThreadParts& thread, MediaHostParts& host,
                               const MediaCourseFacts& facts)
    : m_engine(engine), m_thread(thread), m_host(host), m_facts(facts)
{
}

// ---------------------------------------------------------------- network monitor

void MediaDetection::StartRTTMonitor(quint32 interval)
{
    if (m_thread.Reposted("StartRTTMonitor", [this, interval] { StartRTTMonitor(interval); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartRTTMonitor"), LogLevel::Info, QString());
    auto network = RoomFace<AVRT::IAVRoomNetwork>(m_engine.AVRoom());
    CAVNetworkCBHandler* handler = m_host.NetworkHandler();
    // Both the room's network interface and the host's handler are needed. If either is absent the
    // monitor does not start, and the log line above is the only trace of the request.
    if (network && handler != nullptr) {
        // 0x3FF: all ten statistics of the monitor.
        network->StartNetworkMonitor(0x3FF, interval, static_cast<AVRT::IAVRoomNetworkCallback*>(handler));
    }
}

// Needs no handler, so a stop still reaches the room when the host no longer has one.
void MediaDetection::StopRTTMonitor()
{
    if (m_thread.Reposted("StopRTTMonitor", [this] { StopRTTMonitor(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopRTTMonitor"), LogLevel::Info, QString());
    if (auto network = RoomFace<AVRT::IAVRoomNetwork>(m_engine.AVRoom())) {
        network->StopNetworkMonitor();
    }
}

// ---------------------------------------------------------------- audio detection

void MediaDetection::StartAudioDetect()
{
    if (m_thread.Reposted("StartAudioDetect", [this] { StartAudioDetect(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartAudioDetect"), LogLevel::Info, QString());
    const EAVSDKType engine = m_engine.SwitchedSDK();
    // The engine's support is checked before the flag, so an engine without audio callbacks is
    // logged even when the test is off for this user.
    if (!MediaEngineParts::IsSDKFeatureSupported(engine, QStringLiteral("audio_data_callback"))) {
        QZ_LOG_FN(QStringLiteral("MediaManager::StartAudioDetect"), LogLevel::Plain,
                  QStringLiteral("CurrentSDK %1 Not Support:%2")
                      .arg(int(engine))
                      .arg(QStringLiteral("audio_data_callback")));
        return;
    }
    if (!m_audioDetectEnabled.load()) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartAudioDetect"), LogLevel::Info,
              QStringLiteral("StartAudioDetect() Test"));
    // Resets the three stored results, so figures from an earlier test are not taken for those of
    // this one.
    IniManager::SetSubConfigIniValue(QStringLiteral("/AudioDetectTest/ValidPhoneNum"), QStringLiteral("0"));
    IniManager::SetSubConfigIniValue(QStringLiteral("/AudioDetectTest/ValidDuration"), QStringLiteral("0"));
    IniManager::SetSubConfigIniValue(QStringLiteral("/AudioDetectTest/TotalDuration"), QStringLiteral("0"));
    // No detection component is supplied: nothing further starts.
}

void MediaDetection::StopAudioDetect()
{
    if (m_thread.Reposted("StopAudioDetect", [this] { StopAudioDetect(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopAudioDetect"), LogLevel::Info, QString());
    if (m_audioDetectEnabled.load()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::StopAudioDetect"), LogLevel::Info,
                  QStringLiteral("StopAudioDetect() Test"));
    }
}

// Each condition must hold in turn: the settings node, the general switch, the switch for the
// user's role and the course style. An early return leaves the flag as it was.
void MediaDetection::UpdateAudioDetectConfig()
{
    QJsonValue node;
    if (!STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("SPEECHRECONGINATION"), node) ||
        !node.isObject()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::UpdateAudioDetectConfig"), LogLevel::Info,
                  QStringLiteral("VRN disable AudioDetect"));
        return;
    }
    const QJsonObject object = node.toObject();
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    // The fallback of -1 makes a missing entry count as off, because only 1 turns the test on.
    if (strategy->GetSTRUNANodeValue(object, QStringLiteral("enabletest"), -1) != 1) {
        return;
    }
    // The locked records are temporaries that last until the end of this statement, so the raw
    // pointers are good for this call and must not be kept.
    const int role = CourseRoleOf(m_facts.course.Lock().get(), m_facts.user.Lock().get());
    if (roles::IsTeachingRole(role)) {
        if (strategy->GetSTRUNANodeValue(object, QStringLiteral("enabletestteacher"), -1) != 1) {
            return;
        }
    } else if (roles::IsStudentRole(role)) {
        if (strategy->GetSTRUNANodeValue(object, QStringLiteral("enableteststudent"), -1) != 1) {
            return;
        }
    } else {
        // A user who is neither teaching nor a student has no switch of their own and takes no
        // part in the test.
        return;
    }
    const QJsonValue styles = object.value(QStringLiteral("enabletestcoursestyle"));
    const auto& course = m_facts.course;
    if (!styles.isArray() || course == nullptr) {
        return;
    }
    const int style = int(course->GetCourseStyle());
    for (const QJsonValue& value : styles.toArray()) {
        // Entries that are not whole numbers become -1. With the list 1, "2", 3, a course of style
        // 3 matches, but one of style 2 does not, as its entry is text.
        const int entry = value.isDouble() ? value.toInt(-1) : -1;
        if (entry == style) {
            m_audioDetectEnabled.store(true);
            return;
        }
    }
}
