#pragma once

#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"
#include "records/IQZCourse.h"
#include "room/ClassNotices.h"
#include "room_ui/QZUIRoomExport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class FunctionalModuleManager;
class IClassMgr;
class IClassMgrLC;
class IClassSink;
class IClassSinkLC;
class IQZUser;
class IServiceCourseMgr;
class IWBControl;
class QWidget;
class RoomContext;
class RoomMembers;
class RoomViewDelegate;
class RoomWidgetDelegate;

// The numbers of a course-data log record; the features name their values.
enum CourseDataLogEvent : int
{
};
enum CourseDataLogAction : int
{
};
enum CourseDataLogModule : int
{
};
enum CourseDataLogStatus : int
{
};

// The common base of the room's models, views, areas and modules: caches
// the room's identities from the context once, answers the role tests,
// reaches both class managers of the signed-in façade and writes course
// data logs.
//
// Threads: GUI thread only.
class QZUIROOM_API RoomDelegate : public QObject
{
    Q_OBJECT
public:
    ~RoomDelegate() override;

protected:
    explicit RoomDelegate(const RoomContext* context);

    const RoomContext* GetRoomContext() const { return m_context; }
    quint64 GetCID() const { return m_cid; }
    quint64 GetCourseID() const { return m_courseId; }
    quint64 GetCurrentUserUID() const { return m_currentUserUid; }
    quint64 GetCurrentUserID() const { return m_currentUserId; }
    quint64 GetTeacherUID() const { return m_teacherUid; }
    quint64 GetTeacherID() const { return m_teacherId; }
    ECourseStyle GetCourseStyle() const { return m_courseStyle; }
    EUserRole GetUserRole() const { return m_userRole; }
    EUserRole GetCourseRole() const;
    bool IsTeacher() const;
    bool IsStudent() const;
    bool IsCC() const;
    bool IsAssistant() const;
    // Neither student, teacher nor assistant (a course consultant is one).
    bool IsGuest() const;
    // "student", "teacher" or "anonymous".
    QString GetUserRoleDesc() const;
    const IQZCourse* GetCourse() const;
    const IQZUser* GetUser() const;
    quint64 Get1V1StudentUID() const;
    const QWidget* GetRoomWidget() const;
    const QWidget* GetMainWidget() const;
    // The context's objects to act on (RoomContext::RoomWindowParent and the
    // others beside it); null without a context.
    QWidget* RoomWindowParent() const;
    QWidget* MainWindowParent() const;
    IQZCourse* CourseToChange() const;
    RoomContext* MediaManagerContext() const;
    IWBControl* WhiteBoardControl() const;
    IServiceCourseMgr* CourseManager() const;
    const RoomMembers* GetRoomMembers() const;
    FunctionalModuleManager* GetModuleManager() const;
    bool IsH5InteractCourse() const;
    int GetPHPCourseType() const;
    // The room widget's descendant of that object name; null without one.
    QWidget* FindRoomChildWidget(const QString& objectName) const;
    bool IsEnglishLang() const;
    QString GetLang() const;

    void AddClassMgrSink(IClassSink* sink);
    void RemoveClassMgrSink(IClassSink* sink);
    void AddClassLCMgrSink(IClassSinkLC* sink);
    void RemoveClassLCMgrSink(IClassSinkLC* sink);

    void InsertLog(CourseDataLogEvent event, CourseDataLogAction action, quint64 targetUid,
                   CourseDataLogModule module, CourseDataLogStatus status, const QString& text);

private:
    const RoomContext* m_context = nullptr;
    IClassMgr* m_classMgr = nullptr;
    IClassMgrLC* m_classMgrLC = nullptr;
    quint64 m_currentUserUid = 0;
    quint64 m_currentUserId = 0;
    EUserRole m_userRole = USER_ROLE_UNSET;
    quint64 m_teacherUid = 0;
    quint64 m_teacherId = 0;
    quint64 m_cid = 0;
    quint64 m_courseId = 0;
    ECourseStyle m_courseStyle = COURSE_STYLE_UNSET;
};

// The base of every feature model. Init runs the model's set-up in a fixed
// order (InitModel, the three key registrations, RegisterObserver, then the
// paired view's Init); UnInit undoes it. The key registrations only work
// inside Init, while the model has its owning area.
class QZUIROOM_API RoomModelDelegate : public RoomDelegate
{
    Q_OBJECT
public:
    void Init(RoomWidgetDelegate* owner);
    void UnInit();
    void SetRoomView(const std::shared_ptr<RoomViewDelegate>& view) { m_view = view; }
    // The paired view; one made when first needed is made here, on the
    // model's first use of it, so nothing the model hands it waits.
    std::shared_ptr<RoomViewDelegate> GetRoomView() const;
    bool IsInitialised() const { return m_initialised; }

    virtual void InitModel() {}
    virtual void UnInitModel() {}
    virtual void RegisterObserver() {}
    virtual void UnRegisterObserver() {}
    virtual void RegisterUserDataHandle() {}
    virtual void RegisterConsistentStorageHandle() {}
    virtual void RegisterClassTransferDataHandle() {}
    virtual void OnBeginCloseRoom() {}
    virtual void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) {}
    virtual void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text)
    {
        Q_UNUSED(classId)
        Q_UNUSED(senderUid)
        Q_UNUSED(dataType)
        Q_UNUSED(text)
    }
    virtual void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64,
                                                   QString, QString)
    {
    }
    virtual void OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body,
                                   QVariant userData)
    {
        Q_UNUSED(requestId)
        Q_UNUSED(resultCode)
        Q_UNUSED(body)
        Q_UNUSED(userData)
    }

protected:
    explicit RoomModelDelegate(const RoomContext* context);
    ~RoomModelDelegate() override;

    void RegisterUserDataKey(long key);
    void RegisterConsistentStorageKey(const QString& key);
    void RegisterClassTransferDataKey(const QString& key);

private:
    std::weak_ptr<RoomViewDelegate> m_view;
    bool m_initialised = false;
    RoomWidgetDelegate* m_owner = nullptr;
};

// The base of every feature view; holds its model.
class QZUIROOM_API RoomViewDelegate : public RoomDelegate
{
    Q_OBJECT
public:
    void Init(RoomWidgetDelegate* owner);
    void UnInit();
    bool IsInitialised() const { return m_initialised; }
    // A view whose windows the room's first picture does not show (a page
    // in its own native window, a board, a hidden dialog) is made on the
    // first turns after that picture, or earlier when its model first
    // uses it (RoomModelDelegate::GetRoomView).
    virtual bool MadeWhenFirstNeeded() const { return false; }
    // Makes a view left for later with the area its model was set up with;
    // nothing for a view made already or whose model is not set up.
    void MakeIfLeft();
    // Told when its model leaves it for later: where else a need for it
    // shows, it may arrange to be made there.
    virtual void LeftForLater() {}

    virtual void InitView() {}
    virtual void UnInitView() {}
    virtual void DestroyAllWnd() {}
    virtual void RegisterNotify() {}
    virtual void OnSize() {}
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnMove() {}

    void SetRoomModel(const std::shared_ptr<RoomModelDelegate>& model) { m_model = model; }
    RoomModelDelegate* GetRoomModel() const { return m_model.get(); }

protected:
    explicit RoomViewDelegate(const RoomContext* context);
    ~RoomViewDelegate() override;

private:
    std::shared_ptr<RoomModelDelegate> m_model;
    bool m_initialised = false;
    RoomWidgetDelegate* m_owner = nullptr;
    // The area a view left for later is made with.
    RoomWidgetDelegate* m_leftFor = nullptr;
    friend class RoomModelDelegate;
    friend class RoomWidgetDelegate;
};

// One area of the room dialog (caption, IM, media, other, whiteboard): owns
// the model and view pairs of its features and routes keyed class data to
// the models that registered the keys, only when the key's rule
// (ClassRules.h) obeys the entry's writer.
//
// Routing walks a copy of the registries and calls a model only while the
// area still holds it, so a handler may register keys or un-initialise the
// area during a notification. From the start of UnInit no notification
// reaches a model.
class QZUIROOM_API RoomWidgetDelegate : public RoomDelegate
{
    Q_OBJECT

public:
    explicit RoomWidgetDelegate(const RoomContext* context);
    ~RoomWidgetDelegate() override;

    virtual void InitWidget() {}
    virtual void UnInitWidget() {}
    virtual void RegisterModelViews() {}
    virtual void RegisterUserDataKey(long key, RoomModelDelegate* model);
    virtual void RegisterConsistentStorageKey(QString key, RoomModelDelegate* model);
    virtual void RegisterClassTransferDataKey(QString key, RoomModelDelegate* model);
    // Every key the area's models registered, for the rule walk.
    std::vector<std::pair<classrules::ClassData, QString>> RegisteredClassKeys() const;

    // An area whose pairs the room's first picture does not need (the
    // whiteboard's window) is set up by the controller on the turn after
    // the dialog is shown: after the first paint where the window paints
    // as it shows, and always ahead of anything that entering the room
    // (from the show) brings.
    virtual bool InitAfterShow() const { return false; }

    // Called by the room controller.
    void Init();
    void UnInit();
    // Between Init and UnInit.
    bool IsSetUp() const { return m_setUp; }
    void OnBeginCloseRoom();
    void OnConsistentStorageNotify(const room::StorageNotice& notice);
    // Transfer data and playback notices alike.
    void OnClassTransferDataNotify(const room::TransferData& data);
    void OnUserDefineDataNotify(const room::UserData& data);

    // Called by the room dialog.
    void OnSize();
    void OnShow();
    void OnHide();
    void OnMove();

    // Makes the views left for after the first picture; true when there
    // was one.
    bool MakeLeftViews();
    // Makes the first of them only (in creation order); false when none is
    // left.
    bool MakeNextLeftView();

protected:
    // Appends the pair in creation order; the model must already be
    // initialised with this area (the room library's RegisterModelViews).
    void AddModelView(const std::shared_ptr<RoomModelDelegate>& model,
                      const std::shared_ptr<RoomViewDelegate>& view);
    void UnRegisterRoomView();
    const std::vector<std::shared_ptr<RoomModelDelegate>>& Models() const { return m_models; }
    const std::vector<std::shared_ptr<RoomViewDelegate>>& Views() const { return m_views; }

private:
    void ClearRegistries();
    // The area's strong reference to the model, or null once it let go.
    std::shared_ptr<RoomModelDelegate> Held(RoomModelDelegate* model) const;

    std::vector<std::shared_ptr<RoomModelDelegate>> m_models;
    std::vector<std::shared_ptr<RoomViewDelegate>> m_views;
    const RoomContext* m_areaContext = nullptr;
    QMap<QString, QList<RoomModelDelegate*>> m_transferKeys;
    QList<QPair<QString, RoomModelDelegate*>> m_storageKeys;
    QMap<long, QList<RoomModelDelegate*>> m_userDataKeys;
    bool m_closing = false;
    bool m_setUp = false;
};

// The base of the room's non-visual modules.
class QZUIROOM_API FunctionalModuleDelegate : public RoomDelegate
{
    Q_OBJECT
public:
    virtual void InitModule() {}
    virtual void UnInitModule() {}
    virtual void RegisterObserver() {}
    virtual void UnRegisterObserver() {}

protected:
    explicit FunctionalModuleDelegate(const RoomContext* context);
    ~FunctionalModuleDelegate() override;
    void Init();
    void UnInit();

    friend class FunctionalModuleManager;

private:
    bool m_initialised = false;
};

// The room's modules by name; one per room, owned by the room context.
class QZUIROOM_API FunctionalModuleManager
{
public:
    FunctionalModuleManager() = default;
    virtual ~FunctionalModuleManager();
    FunctionalModuleManager(const FunctionalModuleManager&) = delete;
    FunctionalModuleManager& operator=(const FunctionalModuleManager&) = delete;

    void AddModule(const QString& name, const std::shared_ptr<FunctionalModuleDelegate>& module);
    // UnInit on every module in name order, then forgets them.
    void UnInitAll();
    int Count() const { return static_cast<int>(m_modules.size()); }

private:
    std::map<QString, std::shared_ptr<FunctionalModuleDelegate>> m_modules;
};
