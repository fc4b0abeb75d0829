#pragma once

#include "bus/ServiceTypes.h"
#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"
#include "room/ClassNotices.h"
#include "room/RoomTypes.h"
#include "room_ui/IRoomController.h"
#include "room_ui/QZUIRoomExport.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IQZRemoteUser;
class QTimer;
class QTranslator;
class RoomContext;
class RoomDialogBase;
class RoomWidgetDelegate;

// The student's time in a teacher's class since the last report: counted on
// the interface thread as the student comes and goes, and taken by the
// periodic report on its own thread, which must not wait for the interface
// thread; so it has a lock of its own.
class StudentPresence
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    void SetClock(Clock clock);
    void Arrived();
    // A departure without an arrival counts nothing.
    void Left();
    // The whole seconds counted since the last take.
    std::string Take();

private:
    std::chrono::steady_clock::time_point NowLocked() const;

    std::mutex m_lock;
    Clock m_now;
    std::chrono::steady_clock::time_point m_start{};
    bool m_present = false;
    int m_seconds = 0;
};

// The base every room kind's controller derives from. It builds the room
// context, initialises the room service and the whiteboard control, asks
// the room kind for its area delegates, modules and dialog (InitController
// makes these and answers; the dialog's own parts and the areas the first
// picture needs follow one per event-loop turn, then the dialog shows and
// RoomBuiltSignal comes, so that building a room never holds the interface
// in one go), holds keyed
// class data back until the engine has switched and then hands it to every
// area in kind order, watches the room entry, keeps the member list and
// runs the close road that ends with DestroyRoomControllerSignal (the main
// program may destroy the controller inside that emission).
//
// A failed InitController leaves nothing behind, and a controller destroyed
// while still initialised (the main program's own close timer) tears the
// room down first.
//
// Threads: GUI thread. Bus signals from the room service's threads arrive
// queued; the class managers call the sink faces on the GUI thread.
class QZUIROOM_API RoomControllerBase : public IRoomController, public IClassSink, public IClassSinkLC
{
    Q_OBJECT
public:
    using WidgetDelegates = std::vector<std::shared_ptr<RoomWidgetDelegate>>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    bool InitController(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                        IServiceCourseMgr* courseMgr) override;
    int GetClassIndex() override { return m_classIndex; }
    void CloseRoom() override;
    qint64 GetCloseTime() override;
    bool SetQZPlayerStatus(bool playing) override;

    void StartRecordPlayBack();
    void StopRecordPlayBack();

    // Test seams: the enter-room watch's interval (60 s) and the clock the
    // student's presence is measured by.
    void SetEnterRoomWatchMs(int ms) { m_enterRoomWatchMs = ms; }
    void SetPresenceClock(SteadyClock clock) { m_presence.SetClock(std::move(clock)); }
    // The presence report's value, as the periodic report reads it.
    std::string TakeStudentPresenceSeconds();
    bool IsInitialised() const { return b_init_controller_; }

signals:
    void DestroyRoomControllerSignal(IRoomController* controller);
    void BeginCloseRoomSignal();
    // The dialog is shown and painted with every area its first picture
    // needs: the room built, as a caller of InitController waits for it.
    void RoomBuiltSignal();
    // Every area is set up, the late ones included, and the picture that
    // shows them is on its way: the room as a user enters it.
    void AreasReadySignal();
    // The views left for after the room's first picture with its areas are
    // made (RoomViewDelegate::MadeWhenFirstNeeded).
    void LeftPartsMadeSignal();

public slots:
    void OnCloseRoomDialogSlot();
    void OnBeginCloseRoomSlot();
    void OnEnterRoomTimeout();
    void OnEnterQZRoom(unsigned long code);
    void OnLeaveQZRoom(unsigned long code);
    void OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType type, unsigned long code);
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long code);
    void OnAVSDKValidList(QVector<EAVSDKType> list);
    void OnDeviceOpenStatus(int type, bool isSucceeded);
    void OnDeviceCloseStatus(int type, bool isSucceeded);
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnRealTimeStatusFlag(bool enable);
    void OnKicked(ERoomKickedType type, unsigned long reason, QString message);
    void OnFinishedQZRoom();
    // The bus's courseware-area callback; the base reads only the area of
    // its own courseware widget.
    virtual bool OnCourseAreaNotify(quint32 x, quint32 y, quint32 w, quint32 h);

    // A room catalogue's resource, ":/qm/res/lang/<prefix>_<lang>.qm"
    // (prefix "langRoom" for the framework's, "lang1V1" ... for a kind's).
    static QString CataloguePath(const QString& prefix, const QString& lang);
    // The catalogue to load for a language code: its own, or En's when the
    // room has none for it (one log line), so no text shows as its key.
    static QString CatalogueFor(const QString& prefix, const QString& lang);
    // The installed catalogue of a prefix; null when none loaded.
    const QTranslator* Catalogue(const QString& prefix) const;

protected:
    explicit RoomControllerBase(int classIndex);
    ~RoomControllerBase() override;

    RoomContext* GetRoomContext() const { return m_context; }
    RoomDialogBase* GetRoomDialog() const { return m_dialog; }
    void RegisterBroadcastSignal(bool connect);
    // Installs the catalogue CatalogueFor names for the interface language
    // (ConfigManager), kept for the program while the language and the
    // room kind stay.
    void RegisterCatalogue(const QString& prefix);
    // The room kind's areas, each made on the room context, in the given
    // order.
    template <class... Areas> void AddAreas(WidgetDelegates& delegates) const
    {
        (delegates.push_back(std::make_shared<Areas>(GetRoomContext())), ...);
    }

    virtual void RegisterFunctionalModules() = 0;
    virtual void CreateWidget(WidgetDelegates& delegates) = 0;
    virtual RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                             QWidget* mainWidget) = 0;
    virtual RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                           IServiceCourseMgr* courseMgr);

    // IClassSink
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* record) override;
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* record) override;
    int OnClassTransferDataNotify(const ClassTransferDataNotify* record) override;
    int OnClassCommPlayBackNotice(const ClassCommPlayBackNotice* record) override;

private:
    // What InitController has done so far, so that a failure and the
    // destructor undo exactly that.
    struct Made
    {
        bool roomService = false;
        bool whiteBoard = false;
        bool dialogConnected = false;
        bool bus = false;
        bool modules = false;
        bool widgets = false;
        bool classSink = false;
        bool classSinkLC = false;
    };

    bool InitQZRoom();
    bool InitWhiteBoard();
    void InitUtilsManager() {}
    // One step of the room's build: the dialog's next part, else the next
    // area the first picture needs, else the show; each posts the next.
    void BuildNextStep();
    void ShowRoom();
    // Set up, with that dialog, and not closing.
    bool StillEntering(const RoomDialogBase* dialog) const;
    // Runs step on a later turn with the dialog of now, unless the room
    // went or began closing by then.
    void PostForDialog(std::function<void(RoomDialogBase*)> step);
    // The areas that follow the show, on the turn after it.
    void PostInitAfterShow();
    // After the areas: the first picture of the dialog, then on the next
    // turn the views left for later; at the latest after kLeftPartsLatestMs
    // (a dialog not on screen paints later).
    void WatchFirstPicture();
    void MakeLeftParts();
    // One view left for later per turn, in their order, so that no single
    // turn holds the interface for all of them (a page's browser, a board,
    // their dialogs); LeftPartsMadeSignal after the last.
    void MakeNextLeftPart();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void initReportLogInfo();
    void UnInitController();
    // Undoes the steps recorded in m_made, newest first; deletes the dialog
    // and the context.
    void TearDown();
    void UnInitWidget();
    void UnRegisterFunctionalModules();
    void UnInitWhiteBoard();
    void UnInitQZRoom();
    void UnInitUtilsManager() {}
    void doConsistentStorageNotify(const room::StorageNotice& notice);
    // Transfer data and playback notices alike.
    void doClassTransferDataNotify(const room::TransferData& data);
    void doUserDefineDataNotify(const room::UserData& data);
    // The courseware rectangle in screen pixels and the room window; false
    // when a part is missing.
    bool CourseRect(QZWindowHandle& window, int& x, int& y, int& w, int& h) const;

    const int m_classIndex = 0;
    RoomContext* m_context = nullptr;
    RoomDialogBase* m_dialog = nullptr;
    QTimer* m_enterRoomTimer = nullptr;
    WidgetDelegates m_widgets;
    bool b_init_controller_ = false;
    bool m_ready = false;
    QList<room::StorageNotice> m_pendingStorage;
    QList<room::TransferData> m_pendingTransfer;
    QList<room::TransferData> m_pendingPlayBack;
    QList<room::UserData> m_pendingUserData;
    // Prefix -> the catalogue family it was installed as.
    QHash<QString, QString> m_catalogues;
    StudentPresence m_presence;
    Made m_made;
    int m_enterRoomWatchMs = 60000;
    bool m_reportRegistered = false;
    bool m_leftPartsPending = false;
    bool m_leftPartsPosted = false;
    // The build's place: shown (or given up), and the next area to set up.
    bool m_built = false;
    std::size_t m_nextArea = 0;
};
