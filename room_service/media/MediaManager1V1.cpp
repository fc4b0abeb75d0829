#include "MediaManager1V1.h"

#include "MediaManagerDemo.h"
#include "MediaManagerTest.h"
#include "MediaRoomFaces.h"
#include "avrt/AVInterfaces.h"
#include "config/IniManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "strategy/STRUNAManager.h"

#include <QJsonObject>

namespace {

struct Threshold
{
    const char* key;
    int defaultValue;
};

const Threshold kThresholds[] = {
    {"CallbackTime", 30},
    {"AudioLevelThreshold", 50},
    {"ChoppyJudgementStandard", 500},
    {"AudioLossrateThreshold", 30},
    {"AudioRttThreshold", 300},
    {"AudioSendPacketThreshold", 50},
    {"VideoRttThreshold", 300},
    {"VideoCfrThreshold", 4},
    {"VideoLossrateThreshold", 20},
    {"AudioExpandThreshold", 10000},
    {"VideoChoppyThreshold", 10000},
};

bool ObjectNode(const char* name, QJsonObject& out)
{
    QJsonValue node;
    if (!STRUNAManager::GetInstance()->GetSTRUNANode(QLatin1String(name), node) || !node.isObject()) {
        return false;
    }
    out = node.toObject();
    return true;
}

} // namespace

MediaManager1V1::MediaManager1V1(const IQZUser* user, const IQZCourse* course, QObject* parent)
    : MediaManager(user, course, parent)
{
    if (course != nullptr) {
        m_studentUid = course->GetInt64Value(COURSE_KEY_STUDENT_UID);
        m_teacherUid = course->GetInt64Value(COURSE_KEY_TEACHER_UID);
    }
}

void MediaManager1V1::InitAutoSwitchConfig()
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/SdkAutoSwitchThreshold/enable"), QStringLiteral("0"));
    QJsonObject thresholds;
    if (!ObjectNode("SDK_AUTO_SWITCH_THRESHOLD", thresholds)) {
        return;
    }
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    QVector<int> values;
    for (const Threshold& t : kThresholds) {
        values << strategy->GetSTRUNANodeValue(thresholds, QLatin1String(t.key), t.defaultValue);
    }
    IniManager::SetSubConfigIniValue(QStringLiteral("/SdkAutoSwitchThreshold/enable"), QStringLiteral("1"));
    for (int i = 0; i < values.size(); ++i) {
        IniManager::SetSubConfigIniValue(QStringLiteral("/SdkAutoSwitchThreshold/") +
                                             QLatin1String(kThresholds[i].key),
                                         QString::number(values[i]));
    }
    QJsonObject maxTimes;
    if (ObjectNode("SDKSWITCHERRORCODE_MAX_TIMES", maxTimes)) {
        IniManager::SetSubConfigIniValue(
            QStringLiteral("/AutoSwitchSDK/MaxSDKErrorCodeTimes"),
            QString::number(strategy->GetSTRUNANodeValue(maxTimes, QStringLiteral("max_times"), 3)));
    }
}

int MediaManager1V1::GetSDKReconnectTimes(EAVSDKType engine)
{
    QJsonObject node;
    if (engine != SDK_STRELL8 || !ObjectNode("STRELL_RECONN_TIMES", node)) {
        return 0;
    }
    return STRUNAManager::GetInstance()->GetSTRUNANodeValue(node, QStringLiteral("Times"), 0);
}

void MediaManager1V1::RestoreVideoStreams()
{
    auto video = RoomFace<AVRT::IAVRoomVideoCtrl>(AVRoom());
    if (!video) {
        return;
    }
    if (m_user != nullptr) {
        const quint64 own = m_user->GetUID();
        if (const QZWindowHandle window = Video().GetPreviewWnd(own)) {
            video->SetVideoPreviewWnd(own, AVRT::AVWindow(window));
        }
    }
    // The student binds the teacher's window; everyone else the student's.
    const quint64 remote =
        m_user != nullptr && m_user->GetUID() == m_studentUid ? m_teacherUid : m_studentUid;
    if (const QZWindowHandle window = Video().GetPreviewWnd(remote)) {
        video->SetVideoPreviewWnd(remote, AVRT::AVWindow(window));
    }
}

RoomFactories::MediaFactory MediaManagerFactory(RoomKind kind)
{
    switch (kind) {
    case RoomKind::OneToOne:
        return [](const IQZUser* user, const IQZCourse* course) -> IRoomMediaManager* {
            return new MediaManager1V1(user, course);
        };
    case RoomKind::SmallClass:
    case RoomKind::OneToN:
    case RoomKind::OpenClass:
        return [](const IQZUser* user, const IQZCourse* course) -> IRoomMediaManager* {
            return new MediaManager(user, course);
        };
    case RoomKind::Lecture:
        return [](const IQZUser* user, const IQZCourse* course) -> IRoomMediaManager* {
            return new MediaManager1VMLC(user, course);
        };
    case RoomKind::OneToOneDemo:
        return [](const IQZUser* user, const IQZCourse* course) -> IRoomMediaManager* {
            return new MediaManager1V1Demo(user, course);
        };
    case RoomKind::OneToManyDemo:
        return [](const IQZUser* user, const IQZCourse* course) -> IRoomMediaManager* {
            return new MediaManager1VMvDemo(user, course);
        };
    case RoomKind::DeviceTest:
        return [](const IQZUser* user, const IQZCourse* course) -> IRoomMediaManager* {
            return new MediaManagerTest(user, course);
        };
    }
    return {};
}

namespace {
// The room kinds get their media managers when the library loads, beside
// their sinks.
const bool g_mediaRegistered = [] {
    RegisterMediaManagers();
    return true;
}();
} // namespace

void RegisterMediaManagers()
{
    RoomFactories& factories = RoomFactories::Instance();
    for (RoomKind kind :
         {RoomKind::OneToOne, RoomKind::OneToOneDemo, RoomKind::OneToManyDemo, RoomKind::SmallClass,
          RoomKind::Lecture, RoomKind::OneToN, RoomKind::OpenClass, RoomKind::DeviceTest}) {
        factories.SetMedia(kind, MediaManagerFactory(kind));
    }
}
