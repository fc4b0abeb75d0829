#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

// Types owned by the course records and the class manager; the bridge only
// carries them. Whoever defines the enumerations keeps int as their
// underlying type.
class IQZCourse;
enum EEnterRoomMode : int;
enum ECourseStyle : int;
typedef quint64 COURSEID;

// The class's live push as the tiles show it. NoPush: this class pushes
// nothing of its own (the badge follows the room alone).
enum class ELivePushState : int
{
    NoPush = 1,
    Connecting = 2,
    Publishing = 3,
};

// The process-wide bridge whose signals link the main program and its
// libraries. It only carries signals; it has no state.
//
// Threads: signals are raised and received on the GUI thread. The query
// signals with a reference argument (SignalInClassRes, SignalIsInAgoraClass,
// SignalSetTeacherBigVideoStatus, SignalLivePushState) must be connected with
// Qt::DirectConnection, so the receiver's answer is in place when emit
// returns.
class QZ_API MainCommonBridge : public QObject
{
    Q_OBJECT
public:
    static MainCommonBridge* GetInstance();

signals:
    // Main window loading layer and toasts.
    void ShowLoadingStatusSignal();
    void HideLoadingStatusSignal(int delayMs);
    void ShowToastMessageSignal(const QString& text, int durationMs);

    void SetNeedRestartSignal();
    void LoginUserKickout();
    void SetOutclassSpeechgrading(bool open);
    void SignalClassList(const QString& classListJson);
    void ChangeMirrorModeSignal(bool mirror);
    void UpdateDeviceSettingStatusSignal(bool normal);
    void SignalSetTeacherBigVideoStatus(const bool& zoomIn);

    // Class entry.
    void SignalFinishedCreateCourse(QSharedPointer<IQZCourse> course);
    void SignalEnterClassCourseJson(const QString& json);
    void SignalEnterClassCourseJson(const QString& json, EEnterRoomMode mode);
    void SignalEnterClassCourseByCidAndStyle(COURSEID cid, ECourseStyle style);

    // "Is a class open?": the asker emits SignalIsInClass; the class manager
    // answers before it returns by emitting SignalInClassRes.
    void SignalIsInClass();
    void SignalInClassRes(bool& res);
    // The page host sets res to true when its web classroom is open.
    void SignalIsInAgoraClass(bool& res);
    void SignalOutClassTokenError();

    // The live push: the class manager answers the query (connected
    // directly) and raises each change.
    void SignalLivePushState(ELivePushState& state);
    void LivePushStateChanged(ELivePushState state);

private:
    MainCommonBridge() = default;
};
