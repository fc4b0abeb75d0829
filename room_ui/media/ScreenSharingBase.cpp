/*
 * Lets a teacher or consultant share the screen with the room and lets students' windows follow.
 * The view owns the button and drives the capture service; the model decides whether the button
 * may show, writes the sharing status to the room's consistent storage and, on a student's side,
 * reacts to that status by zooming or restoring a video tile. A click runs through the view's
 * checks, the service and then the model's storage write. Model and view each keep their own
 * sharing flag, and both must be reset when sharing ends. One kind value selects between the base
 * and one-to-one families.
 */
#include "room_ui/ScreenSharingBase.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"
#include "svc/SVCManager.h"
#include "thread/ThreadAffinity.h"
#include "widgets/ImageColorButton.h"
#include "widgets/StudentMessageBox.h"
#include "widgets/Toast.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <algorithm>
#include <optional>

namespace {

const QString kAbove = QStringLiteral("above_mediawindow");
const QString kMiddle = QStringLiteral("middle_mediawindow");
const QString kBelow = QStringLiteral("blow_mediawindow");
const QString kContainer = QStringLiteral("room_mid_widget_container_screen_sharing");
const QString kStartPicture1V1 =
    QStringLiteral(":/screensharing/res/image/screensharing/startsharing1v1.png");
const QString kStartPicture = QStringLiteral(":/screensharing/res/image/screensharing/startsharing.png");
const QString kStopPicture = QStringLiteral(":/screensharing/res/image/screensharing/stopsharing.png");
// The base family's button: 80 by 28, drawn from a strip of three 110 by 28
// frames (normal, hover, pressed).
constexpr int kBaseButtonWidth = 80;
constexpr int kFrameWidth = 110;
const QColor kStartTextColor(0x88, 0x54, 0x11);
const QColor kStopTextColor(0xFF, 0x61, 0x46);
constexpr int kTextAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kShareEvent = 51;
constexpr int kShareWidth = 1280;
constexpr int kShareHeight = 720;
constexpr int kOpenClassShareWidth = 960;
constexpr int kRestoreWidth = 320;
constexpr int kRestoreHeight = 240;
constexpr int kButtonSize = 28;
constexpr int kToastMs = 3000;
constexpr int kOpenClassStyle = 1;
// Keeps the low 56 bits of a user id; the top 8 bits carry the role, which WriterKind reads
// separately.
constexpr quint64 kUidMask = 0x00FFFFFFFFFFFFFFULL;
constexpr int kTeacherRole = 1;
constexpr int kConsultantRole = 64;
constexpr int kConsultantRole2 = 65;

// Connecting and disconnecting both go through this one table, so the two cannot drift apart when
// a row is added.
const BusSubscription kSharingRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZScreenSharing, SwitchScreenSharing),
};

// Each family's own class names, whatever room derives from it.
const char* ModelName(ScreenSharingKind kind)
{
    return kind == ScreenSharingKind::Base ? "ModelScreenSharingBase" : "ModelScreenSharing1V1";
}

const char* ViewName(ScreenSharingKind kind)
{
    return kind == ScreenSharingKind::Base ? "ViewScreenSharingBase" : "ViewScreenSharing1V1";
}

// Text that is empty, not a decimal number or too large for an int becomes 0, which the settings
// read as "off". Spaces around the number are accepted: " 12 " gives 12.
int ToInt(const std::string& text)
{
    bool ok = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

bool ScreenSharingSettings::Apply(const std::string& threshold, const std::string& cc,
                                  const std::string& teacher, const std::string& teacherZh,
                                  const std::string& openClass)
{
    // An empty threshold means no settings arrived: nothing is changed and the caller learns it
    // from the false. A threshold that is present but unreadable is applied as 0, which refuses
    // sharing as soon as one student is counted.
    if (threshold.empty()) {
        return false;
    }
    mostPersonNumber = ToInt(threshold);
    ccEnable = ToInt(cc) != 0;
    teacherEnable = ToInt(teacher) != 0;
    teacherZhEnable = ToInt(teacherZh) != 0;
    openClassEnable = ToInt(openClass) != 0;
    return true;
}

// ------------------------------------------------------------------ model

const QString ScreenSharingModel::kStorageKey =
    classrules::KeyText(classrules::ClassKey::TeacherScreenSharing);

ScreenSharingModel::ScreenSharingModel(const RoomContext* context, ScreenSharingKind kind)
    : RoomModelDelegate(context), m_kind(kind)
{
    // The hub may be absent, so m_observing records whether the observer was really added; the
    // destructor removes it only in that case.
    if (auto hub = IRoomStateNotifyInstance::instance()) {
        hub->addNotifyObserver(this);
        m_observing = true;
    }
}

ScreenSharingModel::~ScreenSharingModel()
{
    is_sharing = false;
    if (m_observing) {
        // The hub is fetched again rather than kept from the constructor, since it may be gone by
        // the time the model is destroyed.
        if (auto hub = IRoomStateNotifyInstance::instance()) {
            hub->removeNotifyObserver(this);
        }
    }
}

QString ScreenSharingModel::ModelText(const char* text) const
{
    return QStringLiteral("%1::%2").arg(QLatin1String(ModelName(m_kind)), QLatin1String(text));
}

// Gives the room's view only if it is a sharing view of the same family. Callers must expect null:
// the view may not exist yet, or the room may pair this model with another kind of view.
ScreenSharingView* ScreenSharingModel::View() const
{
    auto* view = dynamic_cast<ScreenSharingView*>(GetRoomView().get());
    return view && view->Kind() == m_kind ? view : nullptr;
}

void ScreenSharingModel::InitModel()
{
    // The tiles are looked up once here and used later by GetBigVideoWindow and getCaptureRender.
    // A name that is missing, or that belongs to another widget class, leaves null, which both of
    // them allow for.
    above_media_window = qobject_cast<MediaWindow*>(FindRoomChildWidget(kAbove));
    middle_media_window = qobject_cast<MediaWindow*>(FindRoomChildWidget(kMiddle));
}

void ScreenSharingModel::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kSharingRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ScreenSharingModel::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ScreenSharingModel::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ScreenSharingModel::RegisterConsistentStorageHandle()
{
    // Only students register for the key, because they are the ones who follow a share; the
    // sharing side writes the key instead.
    if (IsStudent()) {
        RegisterConsistentStorageKey(kStorageKey);
    }
}

// Ends any share, not just on closing: SwitchScreenSharing calls it too. The stop status is
// written even if nothing is being shared, while the view stops the capture only if its own flag
// says it is running.
void ScreenSharingModel::OnBeginCloseRoom()
{
    QZ_LOG(LogLevel::Info, ModelText("OnBeginCloseRoom"));
    if (IsStudent()) {
        return;
    }
    SendStopScreenSharing();
    StopViewSharing();
}

void ScreenSharingModel::StopViewSharing()
{
    if (ScreenSharingView* view = View()) {
        view->StopScreenSharing();
    }
}

void ScreenSharingModel::SetButtonVisible(bool visible)
{
    if (ScreenSharingView* view = View()) {
        view->SetScreenSharingBtnVisible(visible);
    }
}

void ScreenSharingModel::onScreenSharingMostNumbers(const std::string& threshold, const std::string& cc,
                                                    const std::string& teacher, const std::string& teacherZh,
                                                    const std::string& openClass)
{
    // The GUI thread keeps the settings and the button. The hub calls us
    // there: the settings apply at once, before the engine's switch that the
    // media thread reported after them (a second hop put them behind it, and
    // that switch showed the button by the settings of before).
    ScreenSharingSettings settings = m_settings;
    // The new values go into a copy, so a refused set leaves m_settings as it was and the accepted
    // set replaces it in one assignment.
    if (!settings.Apply(threshold, cc, teacher, teacherZh, openClass)) {
        return;
    }
    RunOnObjectThread(this, [this, settings] { ApplySettings(settings); });
}

void ScreenSharingModel::ApplySettings(const ScreenSharingSettings& settings)
{
    m_settings = settings;
    QZ_LOG(LogLevel::Plain,
           ModelText(
               "notifyScreenSharingMostNumbers: most_person_number:%1,is_cc_enable: %2, is_tea_enable : %3, "
               "is_screen_sharing_enable_tea_zh_ : %4is_open_class_enable_:%5")
               .arg(m_settings.mostPersonNumber)
               .arg(m_settings.ccEnable)
               .arg(m_settings.teacherEnable)
               .arg(m_settings.teacherZhEnable)
               .arg(m_settings.openClassEnable));
    const bool visible = IsVisibleSharing();
    // The base family only ever hides here; the one-to-one family follows the rules.
    if (m_kind == ScreenSharingKind::OneToOne || !visible) {
        SetButtonVisible(visible);
    }
}

int ScreenSharingModel::StudentCount() const
{
    return GetCourse() ? GetCourse()->GetStudentCount() : 0;
}

// Decides from plain values alone, without touching the room, so that the rules can be run on any
// combination of inputs. Later rules override earlier ones for a teacher: group, then course
// style. A teacher of group 301 with teacherEnable off and teacherZhEnable on gets true, but in an
// open class only openClassEnable counts.
bool ScreenSharingModel::VisibleSharing(const ScreenSharingSettings& settings,
                                        const ScreenSharingAsker& asker)
{
    // The threshold is inclusive and comes before every other rule: with a threshold of 6, six
    // students still allow sharing and seven refuse it, whatever the asker's role. Without a
    // course there is no count to compare, so the check is skipped.
    if (asker.hasContext && asker.hasCourse && settings.mostPersonNumber < asker.studentCount) {
        return false;
    }
    if (!asker.hasContext) {
        return false;
    }
    bool answer = true;
    if (asker.cc && !settings.ccEnable) {
        answer = false;
    }
    if (asker.teacher) {
        if (!settings.teacherEnable) {
            answer = false;
        }
        if (asker.teacherGroup == QLatin1String("301")) {
            answer = settings.teacherZhEnable;
        }
        if (asker.courseStyle == kOpenClassStyle) {
            answer = settings.openClassEnable;
        }
    }
    return answer;
}

bool ScreenSharingModel::IsVisibleSharing() const
{
    const RoomContext* context = GetRoomContext();
    ScreenSharingAsker asker;
    asker.hasContext = context != nullptr;
    asker.hasCourse = GetCourse() != nullptr;
    asker.studentCount = StudentCount();
    // The role questions are put only when there is a context; without one both stay false and
    // VisibleSharing refuses anyway.
    asker.cc = context && IsCC();
    asker.teacher = context && IsTeacher();
    asker.teacherGroup = GetUser() ? GetUser()->GetTeaGroup() : QString();
    asker.courseStyle = int(GetCourseStyle());
    const bool answer = VisibleSharing(m_settings, asker);
    QZ_LOG(LogLevel::Plain, ModelText("IsVisibleSharing res:%1").arg(answer ? 1 : 0));
    return answer;
}

bool ScreenSharingModel::GetCameraStatus() const
{
    // Gives three answers: open, closed, or nothing when the tile or its media manager is missing.
    // The callers below rely on the third to tell "camera off" from "no tile to ask".
    const auto openIn = [this](const QString& name) {
        auto* tile = qobject_cast<MediaWindow*>(FindRoomChildWidget(name));
        IMediaManager* manager = tile ? tile->GetMediaManager() : nullptr;
        return manager ? std::optional<bool>(manager->Devices().IsVideoOpen()) : std::nullopt;
    };
    // A consultant without a usable middle tile falls through to the teacher test rather than
    // being refused here.
    if (IsCC()) {
        if (const auto open = openIn(kMiddle)) {
            return *open;
        }
    }
    if (!IsTeacher()) {
        return false;
    }
    // Course style 0 has the teacher's camera in the lower tile and other styles in the upper one.
    // A missing tile counts as a closed camera.
    return openIn(int(GetCourseStyle()) == 0 ? kBelow : kAbove).value_or(false);
}

// Picks the tile to be enlarged or re-encoded. A teacher's share uses the upper tile; anyone
// else's uses the middle one, falling back to the upper tile if the room has no middle. The result
// can still be null.
MediaWindow* ScreenSharingModel::GetBigVideoWindow(bool sharerIsTeacher) const
{
    if (!sharerIsTeacher && middle_media_window) {
        return middle_media_window;
    }
    return above_media_window;
}

ICaptureRender* ScreenSharingModel::getCaptureRender()
{
    return middle_media_window ? middle_media_window->getCaptureRender() : nullptr;
}

void ScreenSharingModel::SetCaptureSize(const int& width, const int& height)
{
    capture_width_ = width;
    capture_height_ = height;
}

// Gives the ratio of screen width to capture width as text with six significant digits. A 1920
// screen captured at 1280 gives "1.5" and a 1366 screen gives "1.06719". Ratios above 1.7 are
// written as 1.5, so 2560 to 1280 gives "1.5", not "2". Widths of zero or less give "1", which
// also avoids a division by zero.
QString ScreenSharingModel::ScaleText(int screenWidth, int captureWidth)
{
    if (screenWidth <= 0 || captureWidth <= 0) {
        return QStringLiteral("1");
    }
    float scale = float(screenWidth) / float(captureWidth);
    if (scale > 1.7f) {
        scale = 1.5f;
    }
    return QString::number(double(scale), 'g', 6);
}

void ScreenSharingModel::WriteStorage(const QString& value)
{
    // A writer set on the model takes the place of the SVC storage call; the stop path comes
    // through here as well, so both statuses go to the same place.
    if (m_writer) {
        m_writer(kStorageKey, value);
        return;
    }
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), kStorageKey, value);
}

void ScreenSharingModel::WriteShareLog(int action)
{
    SVCManager::GetInstance()->InsertLog(kShareEvent, action, GetCurrentUserUID(), 0, GetCourseID(),
                                         int(GetCourseStyle()), 1, 0, QString());
}

// Announces a share to the room. SetCaptureSize must have run before, because the stored status,
// the scale and the encoder resolution are all taken from the capture size held at this moment.
void ScreenSharingModel::SendStartScreenSharing()
{
    if (IsStudent()) {
        return;
    }
    int screenWidth = 0;
    if (m_screenSize) {
        screenWidth = m_screenSize().width();
    } else {
        int height = 0;
        ConfigManager::GetInstance()->GetComputeResolution(screenWidth, height);
    }
    QJsonObject start;
    start.insert(QStringLiteral("screen_sharing_status"), 1);
    start.insert(QStringLiteral("screen_sharing_scale"), ScaleText(screenWidth, capture_width_));
    start.insert(QStringLiteral("capture_width"), capture_width_);
    start.insert(QStringLiteral("capture_height"), capture_height_);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("capture width:%1, height:%2").arg(capture_width_).arg(capture_height_));
    WriteStorage(QString::fromUtf8(QJsonDocument(start).toJson(QJsonDocument::Compact)));
    is_sharing = true;
    // The sharer's own tile is switched to encode at the capture size; SendStopScreenSharing sets
    // it back to 320 by 240 on the same tile.
    if (MediaWindow* tile = GetBigVideoWindow(IsTeacher())) {
        if (IMediaManager* manager = tile->GetMediaManager()) {
            manager->VideoControl().ResetEncodeResolution(capture_width_, capture_height_);
        }
    }
    WriteShareLog(0);
}

void ScreenSharingModel::SendStopScreenSharing()
{
    if (IsStudent()) {
        return;
    }
    QZ_LOG(LogLevel::Info, ModelText("SendStopScreenSharing"));
    // Only the status is stored: a reader needs no size to restore its tile.
    WriteStorage(QStringLiteral("{\"screen_sharing_status\":0}"));
    is_sharing = false;
    if (MediaWindow* tile = GetBigVideoWindow(IsTeacher())) {
        if (IMediaManager* manager = tile->GetMediaManager()) {
            manager->VideoControl().ResetEncodeResolution(kRestoreWidth, kRestoreHeight);
        }
    }
    WriteShareLog(1);
}

// Sorts the author of a stored status by user id. The top 8 bits are the role, so an id whose top
// byte is 64 or 65 is a consultant, and 1 is a teacher. An id with another role still counts as
// the teacher if its low 56 bits match the course teacher's. A teacher id of 0 means unknown and
// matches nobody.
ScreenSharingModel::Writer ScreenSharingModel::WriterKind(quint64 writer, quint64 teacherUid)
{
    const int role = int(writer >> 56);
    if (role == kConsultantRole || role == kConsultantRole2) {
        return Writer::Consultant;
    }
    if (role == kTeacherRole || (teacherUid != 0 && (writer & kUidMask) == (teacherUid & kUidMask))) {
        return Writer::Teacher;
    }
    return Writer::Refused;
}

void ScreenSharingModel::OnConsistentStorageNotify(quint64, quint8, quint64 writer, QString key,
                                                   QString value)
{
    if (key != kStorageKey) {
        return;
    }
    // The author is judged before the value is parsed, and the kind found here also selects the
    // tile further down, so zooming and restoring act on the same window for the same sharer.
    const Writer kind = WriterKind(writer, GetTeacherUID());
    if (kind == Writer::Refused) {
        QZ_LOG(
            LogLevel::Warning,
            QStringLiteral("%1 written by %2, who may not share the screen, ignored").arg(key).arg(writer));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = jsontext::Parse(value.toUtf8(), &error);
    const QJsonObject object = doc.object();
    // The status must be a JSON number. A missing or textual status is dropped here, since reading
    // it as 0 would restore the tile as if the share had ended.
    if (!doc.isObject() || !object.value(QStringLiteral("screen_sharing_status")).isDouble()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 holds no sharing status, ignored: %2").arg(key, value.left(128)));
        return;
    }
    const bool sharerIsTeacher = kind == Writer::Teacher;
    // Only 1 starts a share; any other number ends it. A fraction such as 1.5 does not fit an int
    // and is read as 0.
    const int status = object.value(QStringLiteral("screen_sharing_status")).toInt();
    const bool openClass = int(GetCourseStyle()) == kOpenClassStyle;
    if (status == 1) {
        // The sharer's capture size, a screen's: anything else keeps the size known.
        const auto captureSize = [&object, &key](const char* name, int* size) {
            const QJsonValue value = object.value(QLatin1String(name));
            if (value.isUndefined()) {
                return;
            }
            // A value that is not a number becomes -1 and so fails the range test like any other
            // bad size. A missing field has already returned above, without a warning.
            const double number = value.toDouble(-1);
            if (!(number >= 1 && number <= kMaxCaptureSide)) {
                QZ_LOG(LogLevel::Warning, QStringLiteral("%1 of %2 out of range, %3 kept")
                                              .arg(QLatin1String(name), key)
                                              .arg(*size));
                return;
            }
            *size = int(number);
        };
        // The sizes are taken over before the zoom, which computes its rectangle from them.
        captureSize("capture_width", &capture_width_);
        captureSize("capture_height", &capture_height_);
        if (openClass) {
            emit RoomBridge::GetInstance()->signalScreenSharingStatus(true);
        }
        MediaWindow* tile = GetBigVideoWindow(sharerIsTeacher);
        if (tile) {
            ScreenSharingZoomInBigVideo(tile->GetMediaManager());
        }
        return;
    }
    if (openClass) {
        emit RoomBridge::GetInstance()->signalScreenSharingStatus(false);
    }
    if (MediaWindow* tile = GetBigVideoWindow(sharerIsTeacher)) {
        tile->RestoreVideo();
    }
}

QRect ScreenSharingModel::GetWbRectInScreen() const
{
    const QWidget* board = FindRoomChildWidget(QStringLiteral("widget_whiteboard"));
    if (!board) {
        return QRect(0, 0, 0, 0);
    }
    const QRect geometry = board->geometry();
    return QRect(board->mapToGlobal(geometry.topLeft()), geometry.size());
}

// Places a capture over the whiteboard. One that fits is centred: 640 by 480 on an 800 by 600
// board at (100, 100) gives left 500 - 320 = 180 and top 400 - 240 = 160. One larger on either
// side takes the board's top left corner and its width. The height is always three quarters of the
// width, so captureHeight only affects the fit test and the centring.
QRect ScreenSharingModel::ZoomRect(const QRect& board, int captureWidth, int captureHeight)
{
    const int anchorX = board.left() + board.width() / 2;
    const int anchorY = board.top() + board.height() / 2;
    int left = 0;
    int top = 0;
    int width = captureWidth;
    if (captureWidth > board.width() || captureHeight > board.height()) {
        left = board.left();
        top = board.top();
        width = board.width();
    } else {
        left = anchorX - captureWidth / 2;
        top = anchorY - captureHeight / 2;
    }
    return QRect(left, top, width, width * 3 / 4);
}

void ScreenSharingModel::ScreenSharingZoomInBigVideo(IMediaManager* manager)
{
    if (!manager) {
        return;
    }
    const QRect board = GetWbRectInScreen();
    QRect rect;
    // An open class keeps the capture's own proportions instead of 4:3. The height test guards the
    // division that follows.
    if (int(GetCourseStyle()) == kOpenClassStyle && capture_height_ > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double ratio = double(capture_width_) / double(capture_height_);
        const int limit = screen ? int(screen->geometry().height() * 0.95) : board.height();
        int height = std::min(board.height(), limit);
        // Width is trimmed to a multiple of 4 and height to an even number. A 1000 by 700 board
        // with a 960 by 720 capture on a 1080-high screen gives height 700 and width 933, trimmed
        // to 932, centred 34 pixels in from the board's left edge.
        int width = int(height * ratio);
        width -= width % 4;
        height -= height % 2;
        rect = QRect(board.left() + board.width() / 2 - width / 2,
                     board.top() + board.height() / 2 - height / 2, width, height);
    } else {
        rect = ZoomRect(board, capture_width_, capture_height_);
    }
    QZ_LOG(LogLevel::Plain, ModelText("ScreenSharingZoomInBigVideo x:%1,y:%2,width:%3,height:%4")
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height()));
    manager->VideoControl().ZoomInVideo(rect);
}

void ScreenSharingModel::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>)
{
    QZ_LOG(LogLevel::Info, ModelText("OnTeacherEnterRoom"));
    // Only a user who is neither student nor consultant goes on. The one-to-one family applies all
    // the rules again, while the base family looks at the student threshold alone.
    if (GetRoomContext() && GetCourse() && !IsStudent() && !IsCC()) {
        QZ_LOG(LogLevel::Plain, ModelText("OnTeacherEnterRoom stu numbers:%1").arg(StudentCount()));
        if (m_kind == ScreenSharingKind::OneToOne) {
            SetButtonVisible(IsVisibleSharing());
        } else {
            SetButtonVisible(m_settings.mostPersonNumber >= StudentCount());
        }
        // A share still marked as running is ended when the teacher enters: first the stored
        // status, then the local capture, then the snaplet observers are told.
        if (is_sharing) {
            SendStopScreenSharing();
            StopViewSharing();
            if (auto hub = IRoomStateNotifyInstance::instance()) {
                hub->notifySnapletChange(false, nullptr);
            }
        }
    }
}

// The bus table names this handler, so it has to exist even though a leaving teacher changes
// nothing here.
void ScreenSharingModel::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>) {}

void ScreenSharingModel::OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error)
{
    QZ_LOG(
        LogLevel::Plain,
        ModelText("OnAVSDKSwitched mode:%1,sdk_type:%2,dwErr:%3").arg(int(mode)).arg(int(type)).arg(error));
    // Only a finished switch counts: mode 1 or 2 with no error. After a failed one the button
    // keeps its state.
    if (!GetRoomContext() || !GetCourse() || IsStudent() || (mode != 1 && mode != 2) || error != 0) {
        return;
    }
    IServiceQZRoom* service = GetRoomContext()->GetServiceQZRoom();
    if (service && service->GetCurrentSDK() == SDK_STRELL8) {
        SetButtonVisible(IsVisibleSharing());
        return;
    }
    QZ_LOG(LogLevel::Info, ModelText("OnAVSDKSwitched is not SDK_STRELL8"));
    SetButtonVisible(false);
}

// Any announced SDK ends the current share. The button then returns only for SDK_STRELL8, the one
// SDK the view will share with, and only if the student threshold allows it.
void ScreenSharingModel::SwitchScreenSharing(EAVSDKType type)
{
    QZ_LOG(LogLevel::Plain, ModelText("SwitchScreenSharing sdk_type:%1").arg(int(type)));
    if (!GetRoomContext() || !GetCourse() || IsStudent()) {
        return;
    }
    if (type == SDK_STRELL8) {
        const int count = StudentCount();
        OnBeginCloseRoom();
        SetButtonVisible(m_settings.mostPersonNumber >= count);
        return;
    }
    if (GetRoomView()) {
        QZ_LOG(LogLevel::Info, ModelText("SwitchScreenSharing is not SDK_STRELL8"));
        OnBeginCloseRoom();
        SetButtonVisible(false);
    }
}

// ------------------------------------------------------------------- view

ScreenSharingView::ScreenSharingView(const RoomContext* context, ScreenSharingKind kind)
    : RoomViewDelegate(context), m_kind(kind)
{
    connect(RoomBridge::GetInstance(), &RoomBridge::signalTeacherVideoWall, this,
            &ScreenSharingView::slotSetTeacherVideoWall);
    connect(RoomBridge::GetInstance(), &RoomBridge::signalSetScreenSharingVisible, this,
            &ScreenSharingView::slotSetScreenSharingBtn);
}

ImageColorButton* ScreenSharingView::Button() const
{
    return screen_sharing_.data();
}

// Mirrors the model's View(): a model of the other family is treated as none, and callers must
// handle null.
ScreenSharingModel* ScreenSharingView::Model() const
{
    auto* model = dynamic_cast<ScreenSharingModel*>(GetRoomModel());
    return model && model->Kind() == m_kind ? model : nullptr;
}

QString ScreenSharingView::ViewText(const char* text) const
{
    return QStringLiteral("%1::%2").arg(QLatin1String(ViewName(m_kind)), QLatin1String(text));
}

// The family's class name is the translation context, so the same key can have its own text in
// each family.
QString ScreenSharingView::Translated(const char* key) const
{
    return QCoreApplication::translate(ViewName(m_kind), key);
}

int ScreenSharingView::PillWidth() const
{
    // The pill holds the longer of its two texts clear of its round ends,
    // so neither is drawn smaller in any language.
    constexpr int kEnds = 2 * 12;
    // Before the button exists the default font is measured instead. A text 70 pixels wide gives
    // 70 + 24 = 94, while one of 50 gives 74 and leaves the minimum of 80.
    const QFontMetrics metrics(screen_sharing_ ? screen_sharing_->font() : QFont());
    int width = kBaseButtonWidth;
    for (const char* key : {"#start_screen_sharing", "#stop_screen_sharing"}) {
        width = std::max(width, metrics.horizontalAdvance(Translated(key)) + kEnds);
    }
    return width;
}

// Only the base family changes its look with the state; the one-to-one button keeps the picture
// set in InitView. The frames start at x = 0, 110 and 220 in the strip and are drawn across the
// button's present width, so the button must have its final size before this is called.
void ScreenSharingView::ShowButtonState(bool sharing, bool withText)
{
    if (m_kind != ScreenSharingKind::Base || !screen_sharing_) {
        return;
    }
    const QRectF draw(0, 0, screen_sharing_->width(), kButtonSize);
    screen_sharing_->SetButtomImage(draw, sharing ? kStopPicture : kStartPicture,
                                    QRectF(0, 0, kFrameWidth, kButtonSize), true,
                                    QRectF(kFrameWidth, 0, kFrameWidth, kButtonSize), true,
                                    QRectF(2 * kFrameWidth, 0, kFrameWidth, kButtonSize), false, QRectF());
    screen_sharing_->SetTextColor(draw, kTextAlignment, sharing ? kStopTextColor : kStartTextColor, true,
                                  Qt::black, true, Qt::black, true, Qt::black);
    if (withText) {
        screen_sharing_->setText(Translated(sharing ? "#stop_screen_sharing" : "#start_screen_sharing"));
    }
}

void ScreenSharingView::InitView()
{
    if (IsStudent()) {
        return;
    }
    if (!GetRoomContext() || !GetRoomContext()->GetServiceQZRoom()) {
        QZ_LOG(LogLevel::Info, ViewText("InitView qz null"));
        return;
    }
    QWidget* container = FindRoomChildWidget(kContainer);
    if (!container) {
        return;
    }
    // A widget accepts a single layout, so this setup is meant to run once for a given container.
    auto* row = new QHBoxLayout(container);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    screen_sharing_ = new ImageColorButton(container);
    const int width = m_kind == ScreenSharingKind::Base ? PillWidth() : kButtonSize;
    container->setFixedSize(width, kButtonSize);
    screen_sharing_->setObjectName(QStringLiteral("button_screen_sharing"));
    screen_sharing_->setFixedSize(width, kButtonSize);
    if (m_kind == ScreenSharingKind::Base) {
        ShowButtonState(false, true);
    } else {
        // (A picture only: the tooltip names it.)
        screen_sharing_->setToolTip(Translated("#start_screen_sharing"));
        screen_sharing_->SetButtomImage(QRectF(0, 0, kButtonSize, kButtonSize), kStartPicture1V1,
                                        QRectF(0, 0, kButtonSize, kButtonSize), false, QRectF(), false,
                                        QRectF(), false, QRectF());
    }
    row->addWidget(screen_sharing_);
    connect(screen_sharing_, &QPushButton::clicked, this, &ScreenSharingView::slotOnScreenSharing);
    // Visibility requested before the button existed was kept in is_button_visible and is applied
    // now; from here on SetScreenSharingBtnVisible acts on the button directly.
    screen_sharing_->setVisible(is_button_visible);
    is_view_ready = true;
    // Entering an open class writes a stop status straight away, whether or not this user has
    // shared anything.
    if (int(GetCourseStyle()) == kOpenClassStyle) {
        if (ScreenSharingModel* model = Model()) {
            model->SendStopScreenSharing();
        }
    }
}

void ScreenSharingView::SetScreenSharingBtnVisible(const bool& visible)
{
    if (IsStudent()) {
        return;
    }
    // The wish is stored first, so a call that comes before InitView is not lost.
    is_button_visible = visible;
    if (is_view_ready && screen_sharing_) {
        screen_sharing_->setVisible(visible);
        if (m_kind == ScreenSharingKind::Base) {
            screen_sharing_->setText(Translated("#start_screen_sharing"));
        }
    }
}

void ScreenSharingView::slotSetTeacherVideoWall(const bool& onWall)
{
    is_teacher_on_wall = onWall;
}

void ScreenSharingView::slotSetScreenSharingBtn(const bool& visible)
{
    ScreenSharingModel* model = Model();
    // The request is honoured only while the model's rules allow sharing; otherwise even a request
    // to hide is ignored.
    if (!model || !model->IsVisibleSharing()) {
        return;
    }
    SetScreenSharingBtnVisible(visible);
    // slotOnScreenSharing toggles, so calling it while sharing stops the share. Testing is_sharing
    // first is what keeps a hide request from starting one.
    if (!visible && is_sharing) {
        slotOnScreenSharing();
    }
}

// Runs the checks for a click, whether it would start or stop a share. The order matters: an open
// class passes before the wall and camera are looked at, and a running share passes before the
// camera check, so it can still be stopped after the camera was switched off.
bool ScreenSharingView::canStartShareWindows()
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service || service->GetCurrentSDK() != SDK_STRELL8) {
        QZ_LOG(LogLevel::Plain, ViewText("slotOnScreenSharing is not SDK_STRELL8 "));
        return false;
    }
    ScreenSharingModel* model = Model();
    if (!screen_sharing_ || !model) {
        QZ_LOG(LogLevel::Plain, ViewText("slotOnScreenSharing screen_sharing_ null"));
        return false;
    }
    if (int(GetCourseStyle()) == kOpenClassStyle) {
        QZ_LOG(LogLevel::Info, QStringLiteral("current course style is open."));
        return true;
    }
    if (is_teacher_on_wall) {
        return false;
    }
    if (is_sharing) {
        return true;
    }
    if (!model->GetCameraStatus()) {
        IStudentMessageBox::CreateModleStudentMessageBox(
            true, QString(), Translated("#TIP_COMFIRM"), QString(), Translated("#TIP_OPEN_CAMERA"), 0,
            DataProvider::GetInstance()->GetMessageBoxParent(), 132, 558, 290);
        return false;
    }
    return true;
}

void ScreenSharingView::ShowPreview(bool show)
{
    // The sharer sees what is shared in the middle tile, the shared window,
    // painted from the capture frames.
    auto* tile = qobject_cast<MediaWindow*>(FindRoomChildWidget(kMiddle));
    if (!tile) {
        return;
    }
    // Media is set up only in a tile that has none. A tile already used by another member keeps
    // it, and the id test below then leaves its visibility alone too.
    if (show && !tile->GetMediaManager()) {
        tile->InitMedia(GetRoomContext(), kSharedWindowUid, MEDIA_TOOLBAR_STYLE::OneToOne);
    }
    if (tile->GetMediaManager() && tile->GetMediaManager()->Member().GetUID() == kSharedWindowUid) {
        tile->setVisible(show);
    }
}

void ScreenSharingView::slotOnScreenSharing()
{
    if (!canStartShareWindows()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("cant start share windows."));
        return;
    }
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service || service->GetCurrentSDK() != SDK_STRELL8) {
        QZ_LOG(LogLevel::Info, ViewText("slotOnScreenSharing is not SDK_STRELL8 "));
        return;
    }
    ScreenSharingModel* model = Model();
    if (!screen_sharing_ || !model) {
        QZ_LOG(LogLevel::Info, ViewText("slotOnScreenSharing screen_sharing_ null"));
        return;
    }
    // With the teacher on the wall, only an open class gets this far, because canStartShareWindows
    // turns the other styles away earlier.
    if (is_teacher_on_wall) {
        Toast::showTip(QStringLiteral("please off  the stage"), kToastMs, MainWindowParent());
        return;
    }
    auto hub = IRoomStateNotifyInstance::instance();
    // A click during a share ends it. The flag is cleared first, then the renderer is detached and
    // the capture stopped before the room is told through the model.
    if (is_sharing) {
        if (hub) {
            hub->notifySnapletChange(false, nullptr);
        }
        is_sharing = false;
        service->setCaptureRender(nullptr);
        service->StopScreenSharing();
        model->SendStopScreenSharing();
        emit RoomBridge::GetInstance()->signalScreenSharingStatus(false);
        ShowPreview(false);
        ShowButtonState(false, true);
        return;
    }
    if (hub) {
        hub->notifySnapletChange(true, service->getCaptureVideoSource());
    }
    is_sharing = true;
    ShowButtonState(true, true);
    const bool openClass = int(GetCourseStyle()) == kOpenClassStyle;
    const int width = openClass ? kOpenClassShareWidth : kShareWidth;
    const int height = kShareHeight;
    ShowPreview(true);
    // The renderer belongs to the middle tile, so there is none in a room without that tile; the
    // share then starts without a local preview.
    if (ICaptureRender* render = model->getCaptureRender()) {
        service->setCaptureRender(render);
    }
    // The size goes to the service before the capture starts, and to the model before it announces
    // the share, so that the stored size matches the captured one: 960 by 720 in an open class,
    // 1280 by 720 elsewhere.
    service->SetCaptureSize(width, height);
    service->StartScreenSharing();
    model->SetCaptureSize(width, height);
    model->SendStartScreenSharing();
    emit RoomBridge::GetInstance()->signalScreenSharingStatus(true);
}

// Stops the local capture without writing the storage; the model calls it after
// SendStopScreenSharing has done that. It can be called when nothing is shared: the flag skips the
// service calls and only the button's look is reset.
void ScreenSharingView::StopScreenSharing()
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service || service->GetCurrentSDK() != SDK_STRELL8) {
        return;
    }
    if (is_sharing) {
        is_sharing = false;
        service->setCaptureRender(nullptr);
        service->StopScreenSharing();
        ShowPreview(false);
    }
    // The button keeps its text.
    ShowButtonState(false, false);
}
