#pragma once

#include "common/QZExport.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

// The record of one class: ids, names, times, style and sub type, members,
// courseware sources and the many flags of the enter-class data. Built once
// per class entry, filled by ParseEnterClassJson and read everywhere through
// a QSharedPointer<IQZCourse>; the last strong holder destroys it.
//
// Every key of the form (kind << 56) | id packs a style or role (taken as a
// signed 64-bit value) into bits 56 to 63 and the id into bits 0 to 55.
//
// Threads: no lock; filled and read on the callers' threads.

// Numeric keys of GetIntValue / GetStringValue / GetInt64Value.
enum ECourseValueKey : unsigned
{
    COURSE_KEY_PEER = 1,            // int64: the peer's uid
    COURSE_KEY_PEER_NAME = 2,       // text
    COURSE_KEY_MATERIAL_TYPE = 7,   // text
    COURSE_KEY_COURSEWARE_SIZE = 8, // int
    COURSE_KEY_PEER_ROLE = 11,      // int
    COURSE_KEY_CLASS_NAME = 16,
    COURSE_KEY_ABSENT = 18,
    COURSE_KEY_ABSENT_INFO = 19,
    COURSE_KEY_CLASS_NAME_EN = 20,
    COURSE_KEY_COURSE_NAME_EN = 21,
    COURSE_KEY_COURSE_NAME_CN = 22,
    COURSE_KEY_H5_CONTROLLER = 23,
    COURSE_KEY_H5_SOURCE = 24,
    COURSE_KEY_H5_PAGE_COUNT = 25,
    COURSE_KEY_LECTURER_KEY = 26,
    COURSE_KEY_LECTURER_ID = 27,
    COURSE_KEY_LECTURER_ROLE = 28,
    COURSE_KEY_LECTURER_NAME = 29,
    COURSE_KEY_TEACHER_ROLE = 33,
    COURSE_KEY_TEACHER_NAME = 34,
    COURSE_KEY_TEACHER_ROLE_2 = 38,
    COURSE_KEY_SDK_TYPE = 1001,
    COURSE_KEY_PDF_PAGE = 1004,
    COURSE_KEY_BLACK = 1006,
    COURSE_KEY_ACTIVITY_ID = 1007,
    COURSE_KEY_SECOND_COURSE_TEXT = 10002,
    COURSE_KEY_COURSE_ROLE = 10003,
    COURSE_KEY_COURSE_JSON = 10004,
    COURSE_KEY_CHAT_SPAN = 10005,
    COURSE_KEY_ROLE_JSON = 10006,
    COURSE_KEY_NEXT_CLASS_ID = 10007,
    COURSE_KEY_JUMP_TIME = 10008,
    COURSE_KEY_JUMP_WAIT_TIME = 10009,
    COURSE_KEY_JUMP_COURSE_NAME = 10010,
    COURSE_KEY_TEACHER_NAME_2 = 10011,
    COURSE_KEY_NEXT_CLASS_STYLE = 10012,
    COURSE_KEY_NEXT_CLASS_KEY = 10013,
    COURSE_KEY_STUDENT_NAME = 10014,
    COURSE_KEY_POP_URL_TIME = 20001,
    COURSE_KEY_CLOSE_POP_URL_TIME = 20002,
    COURSE_KEY_POP_URL = 20003,
    COURSE_KEY_CLOSE_POP_URL = 20004,
    COURSE_KEY_HAND_UP = 20005,
    COURSE_KEY_AFFILIATE_COUNT = 20006,
    COURSE_KEY_AFFILIATE_FIRST = 28000,
    COURSE_KEY_AFFILIATE_LAST = 29990,
    COURSE_KEY_STUDENT_UID = 30001,
    COURSE_KEY_TEACHER_UID = 30002,
    COURSE_KEY_TEACHER_ID = 30003,
    COURSE_KEY_ANSWER = 30010,
    COURSE_KEY_VIDEO_SWITCH = 30011,
    COURSE_KEY_CONTROLLER_KEY = 31001,
    COURSE_KEY_CONTROLLER_ID = 31002,
    COURSE_KEY_CONTROLLER_ROLE = 31003,
    COURSE_KEY_CONTROLLER_NAME = 31004,
};

// Course style: any 32-bit value may occur; these are the ones the product
// tests.
enum ECourseStyle : int
{
    COURSE_STYLE_UNSET = -1,
    COURSE_STYLE_1V1 = 0,   // one teacher, one student
    COURSE_STYLE_1VMLC = 1, // open lecture
    COURSE_STYLE_GROUP = 2, // group class
    COURSE_STYLE_COMMON = 8,
    COURSE_STYLE_1VMV = 9, // many students on video
    COURSE_STYLE_B2S = 12,
    COURSE_STYLE_OPEN = 14,
    COURSE_STYLE_1VMV_NEW = 16,
    COURSE_STYLE_LECTURE = 26, // lecture room with sub-classes
    COURSE_STYLE_126 = 126,
    COURSE_STYLE_DEVICE_TEST = 9999,
};

// Course sub type; 5 to 8 are tested together with styles 9 and 16.
enum ECourseSubType : int
{
    COURSE_SUB_TYPE_UNSET = -1,
};

// A courseware item as a caller hands it to the course: id, kind and ten
// texts (0 id text, 1 display name, 6 teacher-side address, 7 student-side
// address, 8 page count, 9 controller address; the rest pass through).
struct QZ_API CourseExtraData
{
    enum Text
    {
        TEXT_ID = 0,
        TEXT_NAME = 1,
        TEXT_TEACHER_URL = 6,
        TEXT_STUDENT_URL = 7,
        TEXT_PAGE_COUNT = 8,
        TEXT_CONTROLLER_URL = 9,
        TEXT_COUNT = 10,
    };
    quint64 id = 0;
    qint32 kind = 0;
    QString text[TEXT_COUNT];
};

// One courseware CDN host.
struct QZ_API H5CdnEntry
{
    QString name;
    QString host;
};

class IQZBook;
class IQZBookCreator;
class IQZCourseHost;
class IQZGroup;

class QZ_API IQZCourseInfo
{
public:
    virtual ~IQZCourseInfo() = default;
    // Values by numeric key; 0 or the empty text for an unknown key.
    virtual int GetIntValue(unsigned key) const = 0;
    virtual QString GetStringValue(unsigned key) const = 0;
    virtual quint64 GetInt64Value(unsigned key) const = 0;
    virtual void SetIntValue(unsigned key, qint32 value) = 0;
    virtual void SetInt64Value(unsigned key, quint64 value) = 0;
    virtual void SetStringValue(unsigned key, const QString& value) = 0;
};

// One-to-many video classes.
class QZ_API IQZCourse1VMv
{
public:
    virtual ~IQZCourse1VMv() = default;
    // The sub type for styles 9 and 16, else -1.
    virtual int Get1VMvSubCourseType() const = 0;
    virtual void GetGroupList(QList<QSharedPointer<IQZGroup>>& out) const = 0;
    virtual void GetVirtualGroup(QSharedPointer<IQZGroup>& out) const = 0;
    virtual int GetStudentCount() const = 0;
};

// Lecture classes with sub-classes.
class QZ_API IQZCourse1VMLC
{
public:
    virtual ~IQZCourse1VMLC() = default;
    virtual quint64 GetSubClassKey() const = 0;
    virtual quint64 GetSubClassId() const = 0;
    virtual int GetSubClassType() const = 0;
    virtual quint32 GetAppointNum() const = 0;
    virtual quint32 GetSubAppointNum() const = 0;
    virtual int GetClassType() const = 0;
    virtual bool IsExperience() const = 0;
};

// Recorded courses.
class QZ_API IQZCourseRBC
{
public:
    virtual ~IQZCourseRBC() = default;
    virtual bool IsRecordCourse() const = 0;
    virtual QString GetRecordUrl() const = 0;
};

// Named server hosts of a class, by host kind 1, 2 or 3.
class QZ_API IQZCourseHostManager
{
public:
    virtual ~IQZCourseHostManager() = default;
    virtual bool GetHostList(int kind, QList<QSharedPointer<IQZCourseHost>>& out) const = 0;
    virtual void SelectHost(int kind, int index) = 0;
    virtual bool GetSelectedHost(int kind, IQZCourseHost** out) const = 0;
};

// Courseware books by kind: 0 PDF, 1 H5.
class QZ_API IQZCourseBookManager
{
public:
    virtual bool GetDefaultBook(int kind, IQZBook** out) const = 0;
    virtual bool SelectBook(int kind, quint64 id) = 0;
    // The selected book, else the default one, else null.
    virtual IQZBook* GetCurrentBook(int kind) const = 0;
    virtual bool FindBook(int kind, quint64 id, IQZBook** out) const = 0;
    virtual bool GetBookList(int kind, QList<QSharedPointer<IQZBook>>& out) const = 0;
    virtual bool FindSecondBook(int kind, quint64 id, IQZBook** out) const = 0;
    virtual bool CreateBookCreator(int kind, QSharedPointer<IQZBookCreator>& out) = 0;
    virtual bool AddBook(int kind, QSharedPointer<IQZBook> book, QSharedPointer<IQZBook> second) = 0;
    // Kept for the layout of the interface; they do nothing.
    virtual bool ReservedSlot8(int kind, quint64 id, void* data) = 0;
    virtual int ReservedSlot9() = 0;
    virtual bool ReservedSlot10() = 0;
    virtual bool ReservedSlot11() = 0;

protected:
    // Never deleted through this interface.
    ~IQZCourseBookManager() = default;
};

class QZ_API IQZCourse : public IQZCourseInfo,
                         public IQZCourse1VMv,
                         public IQZCourse1VMLC,
                         public IQZCourseRBC,
                         public IQZCourseHostManager,
                         public IQZCourseBookManager
{
public:
    ~IQZCourse() override = default;

    virtual bool ParseEnterClassJson(const QJsonObject& json) = 0;
    // (course style << 56) | class id.
    virtual quint64 GetCourseKey() const = 0;
    // The class (appointment) id.
    virtual quint64 GetId() const = 0;
    virtual QString GetCourseName() const = 0;
    virtual bool IsCourseTypeExFlag() const = 0;
    virtual int GetCourseTypeEx() const = 0;
    virtual ECourseStyle GetCourseStyle() const = 0;
    // The room family the main program picks the room library by.
    virtual int GetCourseStyleGroup() const = 0;
    virtual int GetClassTypeCode() const = 0;
    virtual ECourseSubType GetSubCourseType() const = 0;
    // Seconds since the epoch.
    virtual qint64 GetStartTime() const = 0;
    virtual qint64 GetEndTime() const = 0;
    virtual qint64 GetClassEndTime() const = 0;
    virtual int GetRoomType() const = 0;
    virtual int GetRecordMode() const = 0;
    virtual int GetH5CdnCount() const = 0;
    // index must be below GetH5CdnCount().
    virtual const H5CdnEntry* GetH5CdnAt(int index) const = 0;
    // The courseware (book) id of the lesson.
    virtual qint64 GetCourseId() const = 0;
    virtual bool IsH5ClassRoom() const = 0;
    virtual bool IsDemoClassRoom() const = 0;
    virtual bool IsZodMock() const = 0;
    virtual int GetProcessId() const = 0;
    virtual int GetSubProcessId() const = 0;
    virtual bool IsRecordEnabled() const = 0;
    virtual bool IsTrackingEvent() const = 0;
    virtual int GetRecordMaxTime() const = 0;
    virtual int GetRecordMinTime() const = 0;
    virtual bool CheckCourseSourceValid() const = 0;
    virtual void SetCourseId(qint64 id) = 0;
    virtual bool IsShowFt() const = 0;
    virtual QString GetUsePoint() const = 0;
    virtual bool IsMath() const = 0;
    virtual bool IsAllowControl() const = 0;
    virtual bool GetRuntimeFlag() const = 0;
    virtual void SetRuntimeFlag(bool flag) = 0;
    virtual bool IsUsingCourseExtraData() const = 0;
    virtual void SetUsingCourseExtraData(bool use) = 0;
    // Copies the whole record; null changes nothing.
    virtual void SetCourseExtraData(const CourseExtraData* data) = 0;
    virtual const CourseExtraData* GetCourseExtraData() const = 0;
    virtual void UpdateCourseExtraData() = 0;
    // Milliseconds since the epoch at construction.
    virtual quint64 GetCreateTime() const = 0;
    virtual const QList<QPair<QString, QString>>* GetMemberList() const = 0;
    virtual void SetCameraOpen(bool open) = 0;
    virtual bool IsCameraOpen() const = 0;
    virtual void GetStudentInfo(quint64& uid, QString& name) const = 0;
    virtual QString GetStudentUserInfoJson() const = 0;
    virtual QString GetStuSetLevelUrl() const = 0;
    virtual bool HasBookH5List() const { return false; }
    virtual QString GetCountryCode() const { return QString(); }
    virtual QString GetBookType() const { return QString(); }
    // A second run-time flag; false until a caller sets it.
    virtual bool GetRuntimeFlag2() const { return false; }
    virtual void SetRuntimeFlag2(bool flag) { Q_UNUSED(flag) }
};
