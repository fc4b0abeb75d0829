#pragma once

// The made-up course of the device test room: course style 9999 makes the
// room service build its test media manager and sink. Every question gets
// the fixed answer of a course that has no members, books or hosts.
//
// Threads: no state; any thread.

#include "records/IQZCourse.h"

class CQZCourseTestRoom : public IQZCourse
{
public:
    // IQZCourseInfo
    int GetIntValue(unsigned) const override { return 0; }
    QString GetStringValue(unsigned) const override { return QString(); }
    quint64 GetInt64Value(unsigned) const override { return 0; }
    void SetIntValue(unsigned, qint32) override {}
    void SetInt64Value(unsigned, quint64) override {}
    void SetStringValue(unsigned, const QString&) override {}
    // IQZCourse1VMv
    int Get1VMvSubCourseType() const override { return -1; }
    void GetGroupList(QList<QSharedPointer<IQZGroup>>& out) const override { out.clear(); }
    void GetVirtualGroup(QSharedPointer<IQZGroup>& out) const override { out.reset(); }
    int GetStudentCount() const override { return 0; }
    // IQZCourse1VMLC
    quint64 GetSubClassKey() const override { return 0; }
    quint64 GetSubClassId() const override { return 0; }
    int GetSubClassType() const override { return -1; }
    quint32 GetAppointNum() const override { return 0; }
    quint32 GetSubAppointNum() const override { return 0; }
    int GetClassType() const override { return 0; }
    bool IsExperience() const override { return false; }
    // IQZCourseRBC
    bool IsRecordCourse() const override { return false; }
    QString GetRecordUrl() const override { return QString(); }
    // IQZCourseHostManager
    bool GetHostList(int, QList<QSharedPointer<IQZCourseHost>>& out) const override
    {
        out.clear();
        return false;
    }
    void SelectHost(int, int) override {}
    bool GetSelectedHost(int, IQZCourseHost** out) const override
    {
        if (out != nullptr) {
            *out = nullptr;
        }
        return false;
    }
    // IQZCourseBookManager
    bool GetDefaultBook(int, IQZBook** out) const override { return NoBook(out); }
    bool SelectBook(int, quint64) override { return false; }
    IQZBook* GetCurrentBook(int) const override { return nullptr; }
    bool FindBook(int, quint64, IQZBook** out) const override { return NoBook(out); }
    bool GetBookList(int, QList<QSharedPointer<IQZBook>>& out) const override
    {
        out.clear();
        return false;
    }
    bool FindSecondBook(int, quint64, IQZBook** out) const override { return NoBook(out); }
    bool CreateBookCreator(int, QSharedPointer<IQZBookCreator>& out) override
    {
        out.reset();
        return false;
    }
    bool AddBook(int, QSharedPointer<IQZBook>, QSharedPointer<IQZBook>) override { return false; }
    bool ReservedSlot8(int, quint64, void*) override { return false; }
    int ReservedSlot9() override { return 0; }
    bool ReservedSlot10() override { return true; }
    bool ReservedSlot11() override { return false; }
    // IQZCourse
    bool ParseEnterClassJson(const QJsonObject&) override { return true; }
    quint64 GetCourseKey() const override { return 1; }
    quint64 GetId() const override { return 1; }
    QString GetCourseName() const override { return QStringLiteral("测试课程"); }
    bool IsCourseTypeExFlag() const override { return false; }
    int GetCourseTypeEx() const override { return 0x8000; }
    ECourseStyle GetCourseStyle() const override { return COURSE_STYLE_DEVICE_TEST; }
    int GetCourseStyleGroup() const override { return -1; }
    int GetClassTypeCode() const override { return 0; }
    ECourseSubType GetSubCourseType() const override { return COURSE_SUB_TYPE_UNSET; }
    qint64 GetStartTime() const override { return 0; }
    qint64 GetEndTime() const override { return 1000000000; }
    qint64 GetClassEndTime() const override { return 1000000000; }
    int GetRoomType() const override { return 4096; }
    int GetRecordMode() const override { return 0; }
    int GetH5CdnCount() const override { return 0; }
    const H5CdnEntry* GetH5CdnAt(int) const override { return nullptr; }
    qint64 GetCourseId() const override { return 0; }
    bool IsH5ClassRoom() const override { return false; }
    bool IsDemoClassRoom() const override { return false; }
    bool IsZodMock() const override { return false; }
    int GetProcessId() const override { return 0; }
    int GetSubProcessId() const override { return 0; }
    bool IsRecordEnabled() const override { return false; }
    bool IsTrackingEvent() const override { return false; }
    int GetRecordMaxTime() const override { return 0; }
    int GetRecordMinTime() const override { return 0; }
    bool CheckCourseSourceValid() const override { return false; }
    void SetCourseId(qint64) override {}
    bool IsShowFt() const override { return false; }
    QString GetUsePoint() const override { return QString(); }
    bool IsMath() const override { return false; }
    bool IsAllowControl() const override { return false; }
    bool GetRuntimeFlag() const override { return false; }
    void SetRuntimeFlag(bool) override {}
    bool IsUsingCourseExtraData() const override { return false; }
    void SetUsingCourseExtraData(bool) override {}
    void SetCourseExtraData(const CourseExtraData*) override {}
    const CourseExtraData* GetCourseExtraData() const override { return nullptr; }
    void UpdateCourseExtraData() override {}
    quint64 GetCreateTime() const override { return 0; }
    const QList<QPair<QString, QString>>* GetMemberList() const override { return &m_members; }
    void SetCameraOpen(bool) override {}
    bool IsCameraOpen() const override { return false; }
    void GetStudentInfo(quint64& uid, QString& name) const override
    {
        uid = 0;
        name.clear();
    }
    QString GetStudentUserInfoJson() const override { return QString(); }
    QString GetStuSetLevelUrl() const override { return QString(); }

private:
    static bool NoBook(IQZBook** out)
    {
        if (out != nullptr) {
            *out = nullptr;
        }
        return false;
    }
    const QList<QPair<QString, QString>> m_members;
};
