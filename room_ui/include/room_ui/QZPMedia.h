#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <functional>

class IQZRemoteUser;
class MediaPlay;
class QTimer;
class QZPNetTask;

// Courseware video names: 32 hexadecimal digits, nothing else, since the
// name becomes a file name.
QZUIROOM_API bool IsQZPVideoMd5(const QString& md5);
// The player's download folder (IniManager's, unless a test set another).
QZUIROOM_API QString QZPDownloadFolder();
QZUIROOM_API void SetQZPDownloadFolderForTests(const QString& folder);
QZUIROOM_API QString QZPVideoPath(const QString& md5);

// The courseware video of the one-to-one room kept in step. A page of the
// courseware opens a video the player keeps in its download folder; the
// teacher's client first asks the student's whether it holds the file, then
// play, pause, continue, seek and stop of the teacher's player are repeated
// on the student's (class transfer data). The payloads are written with a
// JSON writer; a name that is no MD5 is refused wherever it comes from.
//
// Threads: GUI thread.
class QZUIROOM_API ModelQZPMediaBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    static const QString kRequestKey;
    static const QString kResponseKey;
    static const QString kPlayKey;
    static const QString kPauseKey;
    static const QString kSeekKey;
    static const QString kContinueKey;
    static const QString kStopKey;
    static constexpr int kRecheckMs = 3000;

    // Where transfer data goes (tests record it).
    using Sender = std::function<void(quint64 target, const QString& key, const QString& payload)>;

    explicit ModelQZPMediaBase(const RoomContext* context);
    ~ModelQZPMediaBase() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterClassTransferDataHandle() override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString key,
                                           QString value) override;

    int OnCustomMessagePuaseMedia();
    int OnCustomMessagePlayMedia();
    int OnCustomMessageSeekMedia(int position);
    int OnCustomMessageStopMedia();
    void OnRePlayQZPMedia();

    void TeaSendCanPlayToSVC(bool failtip, const QString& md5);
    void TeaSendPuaseMediaToSVC();
    void TeaSendPlayMediaToSVC();
    void TeaSendSeekMediaToSVC(quint32 position);
    void TeaSendStopMediaToSVC();
    void StudentCanPlayReply(bool failtip);

    void H5AutoVideo(int type, const QString& text);
    void H5AutoVideoOpen(const QString& md5, int left, int top, int width, int height, qint64 start);
    void H5AutoVideoClose();

    void SetSender(Sender sender) { m_sender = std::move(sender); }
    QTimer* RecheckTimer() const { return m_recheck; }
    QString FileMd5() const { return file_md5; }
    bool IsStudentInRoom() const { return is_student_in_room; }
    bool IsCanPlayPending() const { return is_can_play_pending; }

    // Payload readers: a number also from its decimal text, a boolean also
    // from a number; false when absent or of another kind.
    static bool ReadInt64(const QJsonObject& object, const QString& key, qint64* out);
    static bool ReadBool(const QJsonObject& object, const QString& key, bool* out);

public slots:
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error);
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnCourseAreaNotify(quint32 x, quint32 y, quint32 width, quint32 height);
    void OnWBCallBackNotify(WBCallbackType type, QString text);
    void OnAutoVideoSlot(int type, QString text);

private:
    void RegisterBroadcastSignal(bool connect);
    class ViewQZPMediaBase* View() const;
    QJsonObject Payload() const;
    void Send(quint64 target, const QString& key, const QJsonObject& payload);
    void SendEmpty(const QString& key);
    void OnCanPlayVedio(const QString& value);
    void OnReponsePlayVedio(const QString& value);
    void OnPlayVedio(const QString& value);
    void OnSeekMedia(const QString& value);
    int PlayerStatus() const;

    bool is_student_in_room = false;
    int video_area[4] = {0, 0, 0, 0};
    quint64 student_uid = 0;
    QString file_md5;
    bool is_can_play_pending = false;
    bool is_av_ready = false;
    bool m_answeredTrue = false;
    QTimer* m_recheck = nullptr;
    Sender m_sender;
};

// The player window of the courseware video over the courseware area, made
// with the first video this room plays.
class QZUIROOM_API ViewQZPMediaBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewQZPMediaBase(const RoomContext* context);
    ~ViewQZPMediaBase() override;

    void PlayMedia(const QString& md5, int left, int top, int right, int bottom, bool unused, qint64 start);
    void StopMedia();
    void PuaseMedia();
    void ContinueMedia();
    void SeekMedia(quint32 position);
    void ShowToastWnd(const QString& text, unsigned kind);
    int GetMediaStatus() const;
    int GetPlayPos() const;
    void SetCourseArea(quint32 x, quint32 y, quint32 width, quint32 height);
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);

    void DestroyAllWnd() override;
    void OnMove() override;
    void OnSize() override;

    MediaPlay* Player() const;
    QRect CourseArea() const { return course_area; }
    // The player's rectangle in room-widget coordinates for a video at that
    // place of the 1920 by 1080 page.
    QRect GetMediaArea(int x, int y, int w, int h);

public slots:
    void CloseQZPSlot();
    void PuaseQZPSlot(bool pause);
    void SeekQZPSlot(int position);
    void ReStartQZPSlot();

private:
    ModelQZPMediaBase* Model() const;
    MediaPlay* MakePlayer();
    void UpdataPlayMediaRect();

    QPointer<MediaPlay> player;
    QRect course_area;
    QRect media_rect;
    bool m_teacherPresent = false;
};
