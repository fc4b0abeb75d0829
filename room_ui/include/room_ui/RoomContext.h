#pragma once

#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"
#include "records/IQZCourse.h"
#include "room_ui/QZUIRoomExport.h"

#include <QList>
#include <QSharedPointer>
#include <functional>
#include <memory>

class FunctionalModuleManager;
class IMediaManager;
class IQZRoom;
class IQZUser;
class IServiceCourseMgr;
class IServiceQZRoom;
class IWBControl;
class QWidget;
class RoomDialogBase;
class RoomRegions;
class RoomMembers;

// The eight privilege flags of a room; each room kind's context decides
// what they mean for it.
class QZUIROOM_API Context_privilege
{
public:
    Context_privilege() = default;
    Context_privilege(const Context_privilege&) = default;
    Context_privilege(Context_privilege&&) = default;
    Context_privilege& operator=(const Context_privilege&) = default;
    Context_privilege& operator=(Context_privilege&&) = default;

protected:
    bool m_canBlockChat = false;
    bool m_canKick = false;
    bool m_canFilterMsg = false;
    bool m_canOpVideo = false;
    bool m_canOpMicrophone = false;
    bool m_canSendPicture = false;
    bool m_canSnapShot = false;
    bool m_canVideoBeautify = false;
};

// Everything one classroom reads about itself: the course and user records
// with the identities taken from them once, the course role and the
// privileges derived from it, the class UI style, and the objects the room
// owns for its whole life (the room service object, the room feature
// object, the functional modules, the member list, the whiteboard control).
// The room controller makes it, each room kind may derive its own, and the
// delegates, views and models keep a pointer to it.
//
// Threads: GUI thread only, no lock. The course and user records must
// outlive the context.
class QZUIROOM_API RoomContext : public Context_privilege, public classrules::ClassMembers
{
    friend class RoomDialogBase;
    // The controller deletes the context it made.
    friend class RoomControllerBase;

public:
    RoomContext(const RoomContext& other);
    RoomContext& operator=(const RoomContext&) = delete;

    bool IsCanBlockChat() const { return m_canBlockChat; }
    bool IsCanKick() const { return m_canKick; }
    bool IsCanFilterMsg() const { return m_canFilterMsg; }
    bool IsCanOpVideo() const { return m_canOpVideo; }
    bool IsCanOpMicrophone() const { return m_canOpMicrophone; }
    bool IsCanSendPicture() const { return m_canSendPicture; }
    bool IsCanSnapShot() const { return m_canSnapShot; }
    bool IsCanVideoBeautify() const { return m_canVideoBeautify; }

    IServiceQZRoom* GetServiceQZRoom() const;
    quint64 GetCID() const { return m_cid; }
    quint64 GetCourseID() const { return m_courseId; }
    quint64 GetCurrentUserUID() const { return m_currentUserUid; }
    quint64 GetCurrentUserID() const { return m_currentUserId; }
    quint64 GetTeacherUID() const { return m_teacherUid; }
    quint64 GetTeacherID() const { return m_teacherId; }
    quint64 GetStudentUID() const { return m_studentUid; }
    ECourseStyle GetCourseStyle() const { return m_courseStyle; }

    const QWidget* GetRoomWidget() const { return m_roomWidget; }
    const QWidget* GetMainWidget() const { return m_mainWidget; }
    const IQZCourse* GetCourse() const { return m_course; }
    const IQZUser* GetUser() const { return m_user; }
    const IQZRoom* GetRoom() const;
    // The objects a feature acts on, reached through a context it only
    // reads: the room dialog as the parent of the windows opened over it
    // (null before it exists), the whiteboard control and the course
    // manager. The context owns none of them for its readers.
    QWidget* RoomWindowParent() const { return m_roomWidget; }
    QWidget* MainWindowParent() const { return m_mainWidget; }
    // A board left for after the room's first picture is made here, at the
    // first call that needs it (SetWhiteBoardMaker).
    IWBControl* WhiteBoardControl() const;
    // What makes the board left for later; cleared once it ran.
    void SetWhiteBoardMaker(std::function<void()> make) const { m_makeWhiteBoard = std::move(make); }
    IServiceCourseMgr* CourseManager() const { return m_courseMgr; }
    // The course record for the class state a room keeps on it (who controls
    // the class, whose book is in use), as the main program lent it; every
    // other reader takes GetCourse.
    IQZCourse* CourseToChange() const;
    // The context a media window's manager keeps for its life and lists
    // itself on (AddMediaManager); only the media managers take it.
    RoomContext* MediaManagerContext() const;
    // Puts the whiteboard control on that frame of the room dialog and starts
    // its board with the room's records; false without a control or a frame,
    // or when the board does not start.
    bool StartWhiteBoard(QWidget* frame) const;

    // The user's role in this course: the course's value 10003, else the
    // user's role style; an administrator who is no teacher of role 1 or
    // 126 counts as a student (240). -1 without a course or a user.
    EUserRole GetCourseRole() const;
    bool IsTeacher() const;
    bool IsStudent() const;
    bool IsAssistant() const;
    bool IsCC() const;
    bool IsH5InteractCourse() const;
    bool IsSupport1V1H5() const { return false; }
    FunctionalModuleManager* GetModuleManager() const;
    bool IsYoungClass() const;
    // The layout style the whiteboard and the bandwidth model read; 255
    // without a course.
    int GetClassUIStyle() const;

    // InitWhiteBoard makes a fresh control (the whiteboard view starts its
    // board later) and answers whether there is one; ReloadWhiteBoard
    // reloads its teaching page when there is a control.
    bool InitWhiteBoard();
    void UnInitWhiteBoard();
    const IWBControl* GetWhiteBoardControl() const;
    void ReloadWhiteBoard() const;

    RoomMembers* GetRoomMembers() const;
    QSharedPointer<IQZRemoteUser> FindRemoteUserByUID(quint64 uid) const;

    // What the class rules read of the room.
    quint64 RuleSelfUid() const override { return m_currentUserUid; }
    quint64 RuleTeacherUid() const override { return m_teacherUid; }
    quint64 RuleControllerUid() const override;
    quint64 RuleControllerIdUid() const override;
    quint64 RulePairedStudentUid() const override;
    int RuleMemberRole(quint64 uid) const override;
    // The course_type of the room's web requests; needs a course.
    int GetPHPCourseType() const;
    const IServiceCourseMgr* GetCourseManager() const { return m_courseMgr; }

    // Areas of the room dialog; null while there is no room dialog.
    QWidget* GetRoomTopCaptionWidget() const;
    QWidget* GetRoomCaptionFrame() const;
    QWidget* GetRoomTopLeftWidget() const;
    QWidget* GetRoomCourseWareWidget() const;
    QWidget* GetRoomTopMiddleWidget() const;
    QWidget* GetRoomTopRightWidget() const;

    // The media windows' managers add and remove themselves; the list does
    // not own them. Null is ignored; a manager added twice is listed twice
    // and removing it takes every occurrence.
    void AddMediaManager(IMediaManager* manager);
    void RemoveMediaManager(IMediaManager* manager);
    QList<IMediaManager*> GetMediaManagerList() const { return m_mediaManagers; }

    void CloseRoomDeviceDetect() const;

    // Sets only the microphone flag: false for the roles that never speak
    // (3, 64, 65, 176, 192, 224 and no role), true for every other.
    virtual void InitContextPrivilege();

protected:
    RoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget, IServiceCourseMgr* courseMgr);
    // With a room service object of the caller's making (owned from now on;
    // a test's recording service), or the product's own when null.
    RoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget, IServiceCourseMgr* courseMgr,
                IServiceQZRoom* service);
    virtual ~RoomContext();
    // What a room kind's InitContextPrivilege grants besides the microphone
    // rule. moderate: block chat, kick, filter messages and operate others'
    // video.
    void Grant(bool moderate, bool sendPicture, bool snapShot, bool videoBeautify);
    // Puts another room service in place of the one the context made; a
    // room kind or a test with its own does so before any media manager.
    void ReplaceServiceQZRoom(std::shared_ptr<IServiceQZRoom> service) { m_service = std::move(service); }

private:
    // The dialog enters and leaves itself on the context it is given to read.
    void SetRoomDialog(QWidget* dialog, const RoomRegions* regions) const
    {
        m_roomWidget = dialog;
        m_regions = regions;
    }

    std::shared_ptr<IServiceQZRoom> m_service;
    // Held as the owner lends it; readers get it read-only through GetCourse.
    IQZCourse* m_course = nullptr;
    std::shared_ptr<IQZRoom> m_room;
    std::shared_ptr<FunctionalModuleManager> m_moduleManager;
    std::shared_ptr<RoomMembers> m_members;
    const IQZUser* m_user = nullptr;
    mutable QWidget* m_roomWidget = nullptr;
    mutable const RoomRegions* m_regions = nullptr;
    IServiceCourseMgr* m_courseMgr = nullptr;
    QWidget* m_mainWidget = nullptr;
    quint64 m_cid = 0;
    quint64 m_courseId = 0;
    quint64 m_currentUserUid = 0;
    quint64 m_currentUserId = 0;
    ECourseStyle m_courseStyle = COURSE_STYLE_UNSET;
    quint64 m_teacherUid = 0;
    quint64 m_teacherId = 0;
    quint64 m_studentUid = 0;
    std::shared_ptr<IWBControl> m_whiteBoard;
    mutable std::function<void()> m_makeWhiteBoard;
    QList<IMediaManager*> m_mediaManagers;
};
