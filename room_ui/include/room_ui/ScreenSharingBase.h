#pragma once

#include "bus/ServiceTypes.h"
#include "room/IRoomStateNotify.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <string>

class ICaptureRender;
class IMediaManager;
class IQZRemoteUser;
class ImageColorButton;
class MediaWindow;

// The server's screen-sharing settings as the room state hub hands them
// over (the AV room's client information).
struct QZUIROOM_API ScreenSharingSettings
{
    int mostPersonNumber = 0;
    bool ccEnable = true;
    bool teacherEnable = true;
    bool teacherZhEnable = false;
    bool openClassEnable = true;

    // False when the threshold text is empty (the settings stay as they
    // were); a text that is no decimal number counts 0.
    bool Apply(const std::string& threshold, const std::string& cc, const std::string& teacher,
               const std::string& teacherZh, const std::string& openClass);
};

// Who is asking, for the sharing rules.
struct ScreenSharingAsker
{
    bool hasContext = false;
    bool hasCourse = false;
    int studentCount = 0;
    bool cc = false;
    bool teacher = false;
    QString teacherGroup;
    int courseStyle = 0;
};

// Screen sharing in class. The teacher (or the class's consultant) starts
// the room service's screen capture with the share button and announces it
// in the class's consistent storage ("teacher_screen_sharing_"); the
// sharer's own preview is painted in the shared-window tile
// ("middle_mediawindow") from the capture frames. The student follows the
// announcement: the sharer's tile, whose video the engine now fills with the
// screen, floats over the whiteboard and goes back when the share ends. Only
// a teacher's or a consultant's announcement counts.
//
// Two sister families run these rules: the base family (the group rooms'
// 80 by 28 button with its text) and the one-to-one family (the caption's
// 28 by 28 picture). They differ only where Kind says; neither derives from
// the other, and each view takes only a model of its own family.
//
// Threads: GUI thread. onScreenSharingMostNumbers comes on the notifying
// thread and is posted to the GUI thread.
enum class ScreenSharingKind : int
{
    Base = 1,
    OneToOne = 2,
};

class QZUIROOM_API ScreenSharingModel : public RoomModelDelegate, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    static const QString kStorageKey;
    // The largest capture side a sharer's announcement may name.
    static constexpr int kMaxCaptureSide = 16384;
    // Seams for tests: where the announcement goes, and the screen size.
    using StorageWriter = std::function<void(const QString& key, const QString& value)>;
    using ScreenSize = std::function<QSize()>;

    ~ScreenSharingModel() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterConsistentStorageHandle() override;
    void OnBeginCloseRoom() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void onScreenSharingMostNumbers(const std::string& threshold, const std::string& cc,
                                    const std::string& teacher, const std::string& teacherZh,
                                    const std::string& openClass) override;

    void SetCaptureSize(const int& width, const int& height);
    ICaptureRender* getCaptureRender();
    void SendStartScreenSharing();
    void SendStopScreenSharing();
    bool IsVisibleSharing() const;
    bool GetCameraStatus() const;

    ScreenSharingKind Kind() const { return m_kind; }
    const ScreenSharingSettings& Settings() const { return m_settings; }
    bool IsSharing() const { return is_sharing; }
    int CaptureWidth() const { return capture_width_; }
    int CaptureHeight() const { return capture_height_; }
    void SetStorageWriter(StorageWriter writer) { m_writer = std::move(writer); }
    void SetScreenSize(ScreenSize size) { m_screenSize = std::move(size); }

    // The rules, on their own.
    static bool VisibleSharing(const ScreenSharingSettings& settings, const ScreenSharingAsker& asker);
    // Screen width over capture width, 6 significant digits; above 1.7 it
    // is 1.5; a screen width of 0 or less gives 1.
    static QString ScaleText(int screenWidth, int captureWidth);
    // Where the sharer's video goes over a whiteboard at that rectangle
    // outside the open class.
    static QRect ZoomRect(const QRect& board, int captureWidth, int captureHeight);
    // The announcement counts only from a teacher (role 1 or the course's
    // teacher) or a consultant (role 64 or 65); cc tells which.
    enum class Writer : int
    {
        Refused = 1,
        Teacher = 2,
        Consultant = 3,
    };
    static Writer WriterKind(quint64 writer, quint64 teacherUid);

public slots:
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error);
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    void SwitchScreenSharing(EAVSDKType type);

protected:
    ScreenSharingModel(const RoomContext* context, ScreenSharingKind kind);

private:
    // The family's own class name leads its log lines.
    QString ModelText(const char* text) const;
    class ScreenSharingView* View() const;
    void RegisterBroadcastSignal(bool connect);
    void ApplySettings(const ScreenSharingSettings& settings);
    void SetButtonVisible(bool visible);
    void StopViewSharing();
    QRect GetWbRectInScreen() const;
    MediaWindow* GetBigVideoWindow(bool sharerIsTeacher) const;
    void ScreenSharingZoomInBigVideo(IMediaManager* manager);
    void WriteStorage(const QString& value);
    void WriteShareLog(int action);
    int StudentCount() const;

    ScreenSharingKind m_kind;
    QPointer<MediaWindow> above_media_window;
    QPointer<MediaWindow> middle_media_window;
    int capture_width_ = 800;
    int capture_height_ = 450;
    ScreenSharingSettings m_settings;
    bool is_sharing = false;
    bool m_observing = false;
    StorageWriter m_writer;
    ScreenSize m_screenSize;
};

// The share button and the local capture.
class QZUIROOM_API ScreenSharingView : public RoomViewDelegate
{
    Q_OBJECT
public:
    void InitView() override;
    void StopScreenSharing();
    void SetScreenSharingBtnVisible(const bool& visible);
    bool canStartShareWindows();

    bool IsSharing() const { return is_sharing; }
    ImageColorButton* Button() const;

public slots:
    void slotOnScreenSharing();
    void slotSetTeacherVideoWall(const bool& onWall);
    void slotSetScreenSharingBtn(const bool& visible);

    ScreenSharingKind Kind() const { return m_kind; }

protected:
    ScreenSharingView(const RoomContext* context, ScreenSharingKind kind);

private:
    // The model of this view's family only.
    ScreenSharingModel* Model() const;
    QString ViewText(const char* text) const;
    QString Translated(const char* key) const;
    void ShowPreview(bool show);
    // The base family's button: start or stop picture, text and colour.
    void ShowButtonState(bool sharing, bool withText);
    // The base family's pill: 80 wide, or what its longer text needs.
    int PillWidth() const;

    ScreenSharingKind m_kind;
    bool is_sharing = false;
    QPointer<ImageColorButton> screen_sharing_;
    bool is_teacher_on_wall = false;
    bool is_view_ready = false;
    bool is_button_visible = false;
};

class QZUIROOM_API ModelScreenSharingBase : public ScreenSharingModel
{
    Q_OBJECT
public:
    explicit ModelScreenSharingBase(const RoomContext* context)
        : ScreenSharingModel(context, ScreenSharingKind::Base)
    {
    }
};

class QZUIROOM_API ViewScreenSharingBase : public ScreenSharingView
{
    Q_OBJECT
public:
    explicit ViewScreenSharingBase(const RoomContext* context)
        : ScreenSharingView(context, ScreenSharingKind::Base)
    {
    }
};
