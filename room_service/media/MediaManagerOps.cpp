// One-call operations of the media manager: the auto-test message and the
// trial-class camera settings.
#include "MediaManager.h"
#include "MediaRoomFaces.h"
#include "com/WideString.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>

namespace {

// The C library's reading: the leading number, 0 when there is none,
// truncated toward zero. Out-of-range values fail the range check after.
qint64 LeadingNumber(const std::string& text)
{
    // strtod skips leading white space and stops at the first character that is not part of a
    // number, so "3.9x" reads as 3.9. Text with no number gives 0, which lies below the lowest
    // value the callers accept.
    const double value = std::strtod(text.c_str(), nullptr);
    // Converting NaN, an infinity or a too large double to an integer is undefined, so such values
    // stop here. The -1 fails the lower bound of each range tested below.
    if (!std::isfinite(value) || value > 1e12 || value < -1e12) {
        return -1;
    }
    // The fraction is dropped before the range tests: "10.9" becomes 10 and passes a maximum of
    // 10, while "0.9" becomes 0 and fails a minimum of 1.
    return qint64(std::trunc(value));
}

} // namespace

// ---------------------------------------------------------------- the auto-test message

void MediaManager::SendMsg(int n, const QString& first, const QString& second)
{
    // Every media manager has the room's auto-test message, not only the
    // device-test room's.
    if (m_thread->Reposted("SendMsg", [this, n, first, second] { SendMsg(n, first, second); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SendMsg"), LogLevel::Info, QString());
    auto autoTest = RoomFace<AVRT::IAVRoomAutoTest>(AVRoom());
    if (!autoTest) {
        return; // the strings are made only for a room that takes them over
    }
    const std::u16string a = WideText(first);
    const std::u16string b = WideText(second);
    autoTest->SendMsg(n, com::SysAllocString(a.c_str()), com::SysAllocString(b.c_str()));
}

EISSTATE MediaManager::GetLocalCameraState()
{
    // Read directly on the caller's thread, without a repost, because the state has to be returned
    // at once.
    return EISSTATE(m_video->CameraStreamState());
}

// Sends three camera settings to the room, for a teacher only. Test-mode ini values win: when all
// three are set they apply to a course of any use point and skip the range tests. Otherwise the
// passed strings count, and only for a "free" course with each value in its range.
void MediaManager::OnTriaClassCameraInfo(const std::string& cameraBit, const std::string& cameraFrame,
                                         const std::string& captureBit)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::OnTriaClassCameraInfo"), LogLevel::Plain,
              QStringLiteral("camera_bit_value:%1,camera_frame_value:%2,capture_bit_value:%3")
                  .arg(QString::fromStdString(cameraBit))
                  .arg(QString::fromStdString(cameraFrame))
                  .arg(QString::fromStdString(captureBit)));
    com::ComPtr<AVRT::IAVRoom> room = AVRoom();
    if (m_user == nullptr || m_course == nullptr || !room || m_user->GetRoleStyle() != roles::kTeacher) {
        return;
    }
    // Tested before the ini file is read, so an empty argument ends the call even where ini values
    // are set.
    if (cameraBit.empty() || cameraFrame.empty() || captureBit.empty()) {
        return;
    }
    QString overrides[3];
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/camera_bit_value"), QString(), overrides[0]);
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/camera_frame_value"), QString(), overrides[1]);
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/capture_bit_value"), QString(), overrides[2]);
    // The overrides count only as a full set: with two of three filled in, they are ignored and
    // the passed strings are used.
    if (!overrides[0].isEmpty() && !overrides[1].isEmpty() && !overrides[2].isEmpty()) {
        std::int32_t values[3] = {};
        for (int i = 0; i < 3; ++i) {
            // toInt needs the whole trimmed text to be a number: " 8 " gives 8, but "8k" gives 0,
            // where LeadingNumber would read 8.
            values[i] = overrides[i].trimmed().toInt(nullptr, 10);
        }
        room->SetTriaClassBitrate(values[0], values[1], values[2]);
        return;
    }
    if (m_course->GetUsePoint() != QLatin1String("free")) {
        return;
    }
    const qint64 cameraValue = LeadingNumber(cameraBit);
    // Nothing has reached the room yet, so one value out of range leaves all three settings as
    // they were.
    if (cameraValue < 2 || cameraValue > 10) {
        return;
    }
    const qint64 frameValue = LeadingNumber(cameraFrame);
    if (frameValue < 1 || frameValue > 3) {
        return;
    }
    const qint64 captureValue = LeadingNumber(captureBit);
    if (captureValue < 1 || captureValue > 10) {
        return;
    }
    std::int32_t camera = std::int32_t(cameraValue);
    std::int32_t frame = std::int32_t(frameValue);
    std::int32_t capture = std::int32_t(captureValue);
    QZ_LOG_FN(QStringLiteral("MediaManager::OnTriaClassCameraInfo"), LogLevel::Plain,
              QStringLiteral("temp_camera_bit_value:%1,temp_camera_frame_value:%2,temp_capture_bit_value:%3")
                  .arg(camera)
                  .arg(frame)
                  .arg(capture));
    room->SetTriaClassBitrate(camera, frame, capture);
    // Only settings taken from the passed strings are recorded, as the ini path has returned
    // above. The JSON text needs no escaping because its three values are integers.
    SVCManager::GetInstance()->InsertLog(
        65, 0, m_user->GetUID(), 0, m_course->GetId(), int(m_course->GetCourseStyle()), 2, 0,
        QStringLiteral("{\"camera_bit_value\":%1, \"camera_frame_value\":%2,\"capture_bit_value\":%3}")
            .arg(camera)
            .arg(frame)
            .arg(capture));
}
