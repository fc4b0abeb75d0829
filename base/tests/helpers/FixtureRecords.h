#pragma once

// Small stand-ins for the user and course records and the signalling
// façade's user source, for tests of code that only reads them.

#include "data/IQZUserSource.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"

#include <QJsonObject>

namespace fixtures {

class FixtureUser : public IQZUser
{
public:
    quint64 relId = 0;
    int roleStyle = -1;
    int occup = 0;
    QString type;
    QString chatToken;
    QString ssoToken;
    QString nickName;

    bool ParseUserInfo(const QJsonObject&) override { return false; }
    quint64 GetRelId() const override { return relId; }
    quint64 GetUID() const override
    {
        return (static_cast<quint64>(static_cast<qint64>(roleStyle)) << 56) | (relId & 0x00FFFFFFFFFFFFFFULL);
    }
    QString GetLoginName() const override { return QString(); }
    QString GetNickName() const override { return nickName; }
    void SetNickName(QString name) override { nickName = name; }
    QString GetRealName() const override { return nickName; }
    int GetSex() const override { return 1; }
    QString GetHeadImg() const override { return QString(); }
    int GetRoleStyle() const override { return roleStyle; }
    int GetUserType() const override { return 0; }
    int GetOccup() const override { return occup; }
    void Reset() override {}
    QString GetType() const override { return type; }
    QString GetChatToken() const override { return chatToken; }
    QString GetSsoToken() const override { return ssoToken; }
    QString GetUserOccup() const override { return QString(); }
    QString GetTeaGroup() const override { return QStringLiteral("0"); }
    bool IsBuy() const override { return false; }
    QString GetUserInfoJson() const override { return QString(); }
    void SetIsBuy(bool) override {}
    int GetAccentSwitch() const override { return 0; }
    void ResetAccentSwitch() override {}
    int GetIntValue(int) const override { return 0; }
};

class FixtureCourse : public IQZCourse
{
public:
    quint64 id = 0;
    int style = -1;
    int subType = -1;
    qint64 startTime = 0;
    qint64 endTime = 0;
    qint64 courseId = 0;
    quint64 subClassId = 0;
    QString countryCode;

    // IQZCourseInfo
    int GetIntValue(unsigned) const override { return 0; }
    QString GetStringValue(unsigned) const override { return QString(); }
    quint64 GetInt64Value(unsigned) const override { return 0; }
    void SetIntValue(unsigned, qint32) override {}
    void SetInt64Value(unsigned, quint64) override {}
    void SetStringValue(unsigned, const QString&) override {}
    // IQZCourse1VMv
    int Get1VMvSubCourseType() const override { return -1; }
    void GetGroupList(QList<QSharedPointer<IQZGroup>>&) const override {}
    void GetVirtualGroup(QSharedPointer<IQZGroup>&) const override {}
    int GetStudentCount() const override { return 1; }
    // IQZCourse1VMLC
    quint64 GetSubClassKey() const override { return 0; }
    quint64 GetSubClassId() const override { return subClassId; }
    int GetSubClassType() const override { return -1; }
    quint32 GetAppointNum() const override { return 0; }
    quint32 GetSubAppointNum() const override { return 0; }
    int GetClassType() const override { return 0; }
    bool IsExperience() const override { return false; }
    // IQZCourseRBC
    bool IsRecordCourse() const override { return false; }
    QString GetRecordUrl() const override { return QString(); }
    // IQZCourseHostManager
    bool GetHostList(int, QList<QSharedPointer<IQZCourseHost>>&) const override { return false; }
    void SelectHost(int, int) override {}
    bool GetSelectedHost(int, IQZCourseHost**) const override { return false; }
    // IQZCourseBookManager
    bool GetDefaultBook(int, IQZBook**) const override { return false; }
    bool SelectBook(int, quint64) override { return false; }
    IQZBook* GetCurrentBook(int) const override { return nullptr; }
    bool FindBook(int, quint64, IQZBook**) const override { return false; }
    bool GetBookList(int, QList<QSharedPointer<IQZBook>>&) const override { return false; }
    bool FindSecondBook(int, quint64, IQZBook**) const override { return false; }
    bool CreateBookCreator(int, QSharedPointer<IQZBookCreator>&) override { return false; }
    bool AddBook(int, QSharedPointer<IQZBook>, QSharedPointer<IQZBook>) override { return false; }
    bool ReservedSlot8(int, quint64, void*) override { return false; }
    int ReservedSlot9() override { return 0; }
    bool ReservedSlot10() override { return false; }
    bool ReservedSlot11() override { return false; }
    // IQZCourse
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override
    {
        return (static_cast<quint64>(static_cast<qint64>(style)) << 56) | (id & 0x00FFFFFFFFFFFFFFULL);
    }
    quint64 GetId() const override { return id; }
    QString GetCourseName() const override { return QString(); }
    bool IsCourseTypeExFlag() const override { return false; }
    int GetCourseTypeEx() const override { return 0; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    int GetCourseStyleGroup() const override { return -1; }
    int GetClassTypeCode() const override { return 0; }
    ECourseSubType GetSubCourseType() const override { return static_cast<ECourseSubType>(subType); }
    qint64 GetStartTime() const override { return startTime; }
    qint64 GetEndTime() const override { return endTime; }
    qint64 GetClassEndTime() const override { return endTime; }
    int GetRoomType() const override { return 0; }
    int GetRecordMode() const override { return 0; }
    int GetH5CdnCount() const override { return 0; }
    const H5CdnEntry* GetH5CdnAt(int) const override { return nullptr; }
    qint64 GetCourseId() const override { return courseId; }
    bool IsH5ClassRoom() const override { return false; }
    bool IsDemoClassRoom() const override { return false; }
    bool IsZodMock() const override { return false; }
    int GetProcessId() const override { return 0; }
    int GetSubProcessId() const override { return 0; }
    bool IsRecordEnabled() const override { return false; }
    bool IsTrackingEvent() const override { return false; }
    int GetRecordMaxTime() const override { return 1800; }
    int GetRecordMinTime() const override { return 60; }
    bool CheckCourseSourceValid() const override { return false; }
    void SetCourseId(qint64 value) override { courseId = value; }
    bool IsShowFt() const override { return false; }
    QString GetUsePoint() const override { return QString(); }
    bool IsMath() const override { return false; }
    bool IsAllowControl() const override { return false; }
    bool GetRuntimeFlag() const override { return false; }
    void SetRuntimeFlag(bool) override {}
    bool IsUsingCourseExtraData() const override { return false; }
    void SetUsingCourseExtraData(bool) override {}
    void SetCourseExtraData(const CourseExtraData*) override {}
    const CourseExtraData* GetCourseExtraData() const override { return &extra; }
    void UpdateCourseExtraData() override {}
    quint64 GetCreateTime() const override { return 0; }
    const QList<QPair<QString, QString>>* GetMemberList() const override { return &members; }
    void SetCameraOpen(bool) override {}
    bool IsCameraOpen() const override { return true; }
    void GetStudentInfo(quint64& uid, QString& name) const override
    {
        uid = 0;
        name.clear();
    }
    QString GetStudentUserInfoJson() const override { return QString(); }
    QString GetStuSetLevelUrl() const override { return QString(); }
    QString GetCountryCode() const override { return countryCode; }

private:
    CourseExtraData extra;
    QList<QPair<QString, QString>> members;
};

// Records every question the code under test asks of the façade.
class RecordingUserSource : public IQZUserSource
{
public:
    const IQZUser* user = nullptr;
    quint64 userId = 0;
    mutable int userAsked = 0;
    mutable int idAsked = 0;

    quint64 GetCurrentUserID() const override
    {
        ++idAsked;
        return userId;
    }
    const IQZUser* GetQZUser() const override
    {
        ++userAsked;
        return user;
    }
};

} // namespace fixtures
