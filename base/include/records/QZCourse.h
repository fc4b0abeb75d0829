#pragma once

#include "common/QZExport.h"
#include "records/IQZCourse.h"
#include "records/LentRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <memory>
#include <mutex>

class CQZCourseBookManager;
class CQZCourseHostManager;
class IQZGroup;
class IQZUser;

// The base of both course kinds: every field and every operation except the
// enter-class parse, which the teacher kind (QZCourseQZ) and the student
// kind (QZCourseStudyCenter) supply.
//
// Threads: the owner's (the interface thread) writes; a room lent the
// record reads it on its workers under lentrecords::Lock(). Every writer of
// the interface is final here and writes through Written(), so a worker's read
// never meets a write halfway. The enter-class parse runs on a new record
// before anything may borrow it, so it takes no lock.
class QZ_API QZCourse : public IQZCourse
{
public:
    QZCourse();
    ~QZCourse() override;
    QZCourse(const QZCourse&) = delete;
    QZCourse& operator=(const QZCourse&) = delete;

    // IQZCourseInfo
    int GetIntValue(unsigned key) const override;
    QString GetStringValue(unsigned key) const override;
    quint64 GetInt64Value(unsigned key) const override;
    void SetIntValue(unsigned, qint32) final {}
    void SetInt64Value(unsigned, quint64) final {}
    void SetStringValue(unsigned, const QString&) final {}

    // IQZCourse1VMv
    int Get1VMvSubCourseType() const override;
    void GetGroupList(QList<QSharedPointer<IQZGroup>>& out) const override { out = m_groupList; }
    void GetVirtualGroup(QSharedPointer<IQZGroup>& out) const override { out = m_virtualGroup; }
    int GetStudentCount() const override { return m_studentCount; }

    // IQZCourse1VMLC
    quint64 GetSubClassKey() const override { return m_subClassKey; }
    quint64 GetSubClassId() const override { return m_subClassId; }
    int GetSubClassType() const override { return m_subClassType; }
    quint32 GetAppointNum() const override { return m_appointNum; }
    quint32 GetSubAppointNum() const override { return m_subAppointNum; }
    int GetClassType() const override { return m_classType; }
    bool IsExperience() const override { return m_isExperience; }

    // IQZCourseRBC
    bool IsRecordCourse() const override { return m_isRecordCourse; }
    QString GetRecordUrl() const override { return m_recordUrl; }

    // IQZCourseHostManager: forwarded to the owned host manager.
    bool GetHostList(int kind, QList<QSharedPointer<IQZCourseHost>>& out) const override;
    void SelectHost(int kind, int index) final;
    bool GetSelectedHost(int kind, IQZCourseHost** out) const override;

    // IQZCourseBookManager: forwarded to the owned book manager.
    bool GetDefaultBook(int kind, IQZBook** out) const override;
    bool SelectBook(int kind, quint64 id) final;
    IQZBook* GetCurrentBook(int kind) const override;
    bool FindBook(int kind, quint64 id, IQZBook** out) const override;
    bool GetBookList(int kind, QList<QSharedPointer<IQZBook>>& out) const override;
    bool FindSecondBook(int kind, quint64 id, IQZBook** out) const override;
    bool CreateBookCreator(int kind, QSharedPointer<IQZBookCreator>& out) final;
    bool AddBook(int kind, QSharedPointer<IQZBook> book, QSharedPointer<IQZBook> second) final;
    bool ReservedSlot8(int kind, quint64 id, void* data) final;
    int ReservedSlot9() final;
    bool ReservedSlot10() final;
    bool ReservedSlot11() final;

    // IQZCourse
    quint64 GetCourseKey() const override { return m_courseKey; }
    quint64 GetId() const override { return m_classId; }
    QString GetCourseName() const override { return m_courseName; }
    bool IsCourseTypeExFlag() const override;
    int GetCourseTypeEx() const override { return m_courseTypeEx; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(m_courseStyle); }
    int GetCourseStyleGroup() const override;
    int GetClassTypeCode() const override;
    ECourseSubType GetSubCourseType() const override { return static_cast<ECourseSubType>(m_subCourseType); }
    qint64 GetStartTime() const override { return m_startTime; }
    qint64 GetEndTime() const override { return m_endTime; }
    qint64 GetClassEndTime() const override { return m_classEndTime; }
    int GetRoomType() const override { return m_roomType; }
    int GetRecordMode() const override { return m_recordMode; }
    int GetH5CdnCount() const override { return m_cdnList.size(); }
    const H5CdnEntry* GetH5CdnAt(int index) const override { return &m_cdnList[index]; }
    qint64 GetCourseId() const override { return m_courseId; }
    bool IsH5ClassRoom() const override { return m_isH5ClassRoom; }
    bool IsDemoClassRoom() const override { return m_isDemoClass; }
    bool IsZodMock() const override { return m_mockType == QLatin1String("ZOD"); }
    int GetProcessId() const override { return m_processId; }
    int GetSubProcessId() const override { return m_subProcessId; }
    bool IsRecordEnabled() const override { return m_recordEnabled; }
    bool IsTrackingEvent() const override { return m_trackingEvent; }
    int GetRecordMaxTime() const override { return m_recordMaxTime; }
    int GetRecordMinTime() const override { return m_recordMinTime; }
    bool CheckCourseSourceValid() const override;
    void SetCourseId(qint64 id) final;
    bool IsShowFt() const override { return m_showFt; }
    QString GetUsePoint() const override { return m_usePoint; }
    bool IsMath() const override { return m_isMath; }
    bool IsAllowControl() const override { return m_allowControl; }
    bool GetRuntimeFlag() const override { return m_runtimeFlag; }
    void SetRuntimeFlag(bool flag) final;
    bool GetRuntimeFlag2() const override { return m_runtimeFlag2; }
    void SetRuntimeFlag2(bool flag) final;
    bool IsUsingCourseExtraData() const override { return m_useExtraData; }
    void SetUsingCourseExtraData(bool use) final;
    void SetCourseExtraData(const CourseExtraData* data) final;
    const CourseExtraData* GetCourseExtraData() const override { return &m_ownExtraData; }
    void UpdateCourseExtraData() final;
    quint64 GetCreateTime() const override { return m_createTime; }
    const QList<QPair<QString, QString>>* GetMemberList() const override { return &m_memberList; }
    void SetCameraOpen(bool open) final;
    bool IsCameraOpen() const override { return m_cameraOpen; }
    void GetStudentInfo(quint64& uid, QString& name) const override;
    QString GetStudentUserInfoJson() const override;
    QString GetStuSetLevelUrl() const override { return m_levelUrl; }
    bool HasBookH5List() const override { return m_hasBookH5List; }
    QString GetCountryCode() const override { return m_countryCode; }
    QString GetBookType() const override { return m_bookType; }

    // The text after the first "http://" up to the next "/"; empty without
    // "http://".
    static QString ExtractUrlHost(const QString& url);
    // (kind << 56) | id, the kind taken as a signed 64-bit value.
    static quint64 MakeKey(int kind, quint64 id);
    // The style group and class type code of a style and sub type.
    static int StyleGroupOf(int style, int subType);
    static int ClassTypeCodeOf(int style, int subType);
    // The course role of the JSON courseRole's code with the course type
    // flags.
    static int RoleCodeOf(int code, int courseTypeEx);

    // The origin ("fromEnv") of the enter-class JSON.
    QString GetOrigin() const { return m_origin; }
    bool IsUseInstruction() const { return m_useInstruction; }
    // The courseware fields, as the parse left them.
    QString GetCoursewareSourceUrl() const { return m_coursewareSourceUrl; }
    QString GetCoursewareMd5() const { return m_coursewareMd5; }
    QString GetCoursewareSourceType() const { return m_coursewareSourceType; }
    int GetCoursewareScale() const { return m_coursewareScale; }
    QString GetStudentCoursewareSource() const { return m_studentCoursewareSource; }
    QString GetStudentCoursewareMd5() const { return m_studentCoursewareMd5; }

protected:
    // The one door of a write to a record that may be lent: the lent
    // records' lock for the length of write().
    template <typename Write> auto Written(Write&& write) -> decltype(write())
    {
        std::lock_guard<std::recursive_mutex> guard(lentrecords::Lock());
        return write();
    }

    struct ClassDetail
    {
        bool peerIsTeacher = false;
        quint64 studentUid = 0;
        quint64 studentId = 0;
        qint32 studentRole = -1;
        QString studentName;
        QString materialType;
        quint32 coursewareSize = 0;
        QString materialUrl;
        QString materialMd5;
        QString materialSourceType;
        bool absent = false;
        QString absentInfo;
        QString h5Controller;
        QString h5PageCount;
        QString h5Source;
    };

    // Logs "json node [key] parse fail " when ok is false; returns ok.
    static bool CheckJsonResult(bool ok, const QString& key);
    // A flag: an integer read into a temporary starting at 0, stored as
    // "not 0". True when the key was read.
    static bool ReadFlag(const QJsonObject& json, const QString& key, bool& target);
    // The signed-in user record, or null.
    static const IQZUser* CurrentUser();
    // The signed-in user's role in this class (text key 24): -1 without a
    // user.
    int ClassRoleOfUser() const;

    CQZCourseHostManager& HostManager() { return *m_hostManager; }
    CQZCourseBookManager& BookManager() { return *m_bookManager; }
    // The default PDF and H5 books made from the courseware fields; the
    // PDF book carries the student's courseware when withStudent is set and
    // there is one.
    void SetDefaultBooks(bool withStudent);
    // The lecturer from a "teacher_info" object (id, role and the name under
    // nameKey); the lecturer key only when all three were read.
    void ReadLecturer(const QJsonObject& teacher, const QString& nameKey);
    // UpdateCourseExtraData's body, under the lock.
    void UpdateOwnExtraData();
    // Replaces the host list of kind 1 from an array of objects with "host"
    // and "name" texts, each keeping its position in the array.
    void ReplaceHostsFromCourseData(const QJsonArray& array);
    // Empties the CDN list, then appends each object with non-empty "name"
    // and "host".
    void FillCdnList(const QJsonValue& value);

    quint64 m_courseKey = 0;
    quint64 m_classId = 0;
    qint64 m_startTime = 0;
    qint64 m_endTime = 0;
    qint64 m_classEndTime = 0;
    QString m_courseName;
    QString m_secondCourseText;
    qint32 m_courseTypeEx = 0;
    qint32 m_courseStyle = -1;
    qint32 m_subCourseType = -1;
    qint64 m_courseId = 0;
    QString m_coursewareSourceType;
    QString m_coursewareSourceUrl;
    QString m_studentCoursewareSource;
    QString m_studentCoursewareMd5;
    QString m_spareText1;
    QString m_coursewareMd5;
    QString m_spareText2;
    qint32 m_coursewareScale = 0;
    qint32 m_courseRole = -1;
    qint32 m_roomType = 0;
    qint32 m_recordMode = 0;
    quint32 m_sdkType = 8;
    quint64 m_sdkId = 0;
    QString m_className;
    QString m_classNameEn;
    QString m_courseNameCn;
    QString m_courseNameEn;
    quint64 m_teacherUid = 0;
    quint64 m_teacherId = 0;
    qint32 m_teacherRole = 0;
    QString m_teacherName;
    quint64 m_lecturerKey = 0;
    quint64 m_lecturerId = 0;
    qint32 m_lecturerRole = 0;
    QString m_lecturerName;
    quint64 m_controllerKey = 0;
    quint64 m_controllerId = 0;
    qint32 m_controllerRole = 0;
    QString m_controllerName;
    bool m_useExtraData = false;
    CourseExtraData m_extraData;
    CourseExtraData m_ownExtraData;
    quint64 m_subClassKey = 0;
    quint64 m_subClassId = 0;
    qint32 m_subClassType = -1;
    quint32 m_appointNum = 0;
    quint32 m_subAppointNum = 0;
    bool m_answer = false;
    bool m_videoSwitch = false;
    qint32 m_chatSpan = 5;
    quint64 m_nextClassId = 0;
    qint32 m_nextClassStyle = -1;
    qint32 m_jumpTime = 0;
    qint32 m_jumpWaitTime = 0;
    QString m_jumpCourseName;
    bool m_isH5ClassRoom = false;
    bool m_isDemoClass = false;
    bool m_spareFlag = false;
    qint32 m_processId = 0;
    qint32 m_subProcessId = 0;
    QString m_mockType;
    bool m_recordEnabled = false;
    qint32 m_recordMaxTime = 1800;
    qint32 m_recordMinTime = 60;
    bool m_trackingEvent = false;
    bool m_showFt = false;
    QString m_usePoint;
    bool m_isExperience = false;
    qint32 m_classType = 0;
    bool m_isMath = false;
    bool m_allowControl = false;
    bool m_runtimeFlag = false;
    bool m_runtimeFlag2 = false;
    bool m_cameraOpen = true;
    ClassDetail m_detail;
    bool m_pdfPage = true;
    qint32 m_activityId = 0;
    bool m_black = false;
    bool m_handUp = true;
    quint32 m_popUrlTime = 0;
    quint32 m_closePopUrlTime = 0;
    QString m_popUrl;
    QString m_closePopUrl;
    QMap<qint32, QString> m_affiliates;
    QSharedPointer<IQZGroup> m_virtualGroup;
    QList<QSharedPointer<IQZGroup>> m_groupList;
    QList<QPair<QString, QString>> m_memberList;
    QString m_courseJson;
    QString m_roleJson;
    QVector<H5CdnEntry> m_cdnList;
    QString m_recordUrl;
    bool m_isRecordCourse = false;
    quint64 m_createTime = 0;
    std::unique_ptr<CQZCourseHostManager> m_hostManager;
    std::unique_ptr<CQZCourseBookManager> m_bookManager;
    qint32 m_studentCount = 1;
    quint64 m_studentUid = 0;
    QString m_studentName;
    QString m_levelUrl;
    QString m_origin = QStringLiteral("other");
    bool m_useInstruction = false;
    bool m_hasBookH5List = false;
    QString m_countryCode;
    QString m_bookType;
};
