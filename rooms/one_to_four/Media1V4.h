#pragma once

// The bases' inline getters need these windows first.
// clang-format off
#include "room_ui/MediaWindow.h"
// clang-format on
#include "room_ui/MediaTileModels.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>

class IMediaManager;
#include "widgets/ImageColorButton.h"
class RoomMembers;

// A student's own microphone and camera. The teacher's flags
// "micDisabledByTeaFlag_<uid>" (lock) and "videoDisabledFlag_<uid>"
// (camera) count only from a teacher; the student's own
// "micDisabledByMeFlag_<uid>" only from the student. Only the own uid's
// entries act on this client.
//
// Threads: GUI thread.
class ModelMediaStudentMe1V4 : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelMediaStudentMe1V4(const RoomContext* context) : RoomModelDelegate(context) {}

    void RegisterConsistentStorageHandle() override;
    void UnInitModel() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    bool IsMicDisabledByTea() const { return m_micDisabledByTea; }

    void OnCSDisableMicByTea(const QString& key, const QString& value);
    void OnCSDisableMicByMe(const QString& key, const QString& value);
    void OnCSVideoDisabled(const QString& key, const QString& value);

private:
    bool m_micDisabledByTea = false;
};

class ViewMediaStudentMe1V4 : public RoomViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kInputOn = 0x7EFFFFFF;
    static constexpr int kInputOff = 0x7EFFFFFE;
    static constexpr int kUnmute = 0x7FFFFFFE;
    static constexpr int kMute = 0x7FFFFFFF;
    static constexpr int kNoticeMs = 3000;

    explicit ViewMediaStudentMe1V4(const RoomContext* context) : RoomViewDelegate(context) {}

    void InitView() override;
    void EnableMicrophone(bool enable);
    bool IsMicrophoneEnabled() const { return m_enabled; }
    ImageColorButton* MicrophoneButton() const { return m_button; }

public slots:
    void OnBtnMicrophone();

private:
    QPointer<ImageColorButton> m_button;
    bool m_enabled = true;
};

// The teacher's tile "above_mediawindow" on every client; after a
// successful engine switch the teacher's own client reopens the camera and
// its buttons, every other client subscribes the teacher's video again.
class ModelMediaTeacher1V4 : public ModelMediaBase
{
    Q_OBJECT
public:
    ModelMediaTeacher1V4(const RoomContext* context, quint64 uid, QString mediaWindowName);

    void InitModel() override;
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void RestoreMediaAfterSwitch(EAVSDKType engine) override;

protected:
    // The tile's manager (tests put a recording one in its place).
    virtual IMediaManager* TileManager() const { return GetMediaManager(); }
};

class ViewMediaTeacher1V4 : public ViewMediaBase
{
    Q_OBJECT
public:
    ViewMediaTeacher1V4(const RoomContext* context, quint64 uid, QString mediaWindowName);
};
