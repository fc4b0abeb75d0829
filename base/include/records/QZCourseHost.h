#pragma once

#include "common/QZExport.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class QZ_API CQZCourseHost final : public IQZCourseHost
{
public:
    int GetIndex() const override { return m_index; }
    QString GetName() const override { return m_name; }
    QString GetHost() const override { return m_host; }

    // Written directly by the course parses.
    int m_index = 0;
    QString m_name;
    QString m_host;
};

// The hosts of one course by kind 1, 2 or 3; any other kind is refused.
class QZ_API CQZCourseHostManager final : public IQZCourseHostManager
{
public:
    bool GetHostList(int kind, QList<QSharedPointer<IQZCourseHost>>& out) const override;
    // A negative index changes nothing. Otherwise the first host whose index
    // equals it becomes the selected one; none matching leaves none selected.
    void SelectHost(int kind, int index) override;
    bool GetSelectedHost(int kind, IQZCourseHost** out) const override;

    bool AddHost(int kind, QSharedPointer<IQZCourseHost> host);
    void ClearHosts(int kind);

private:
    struct Kind
    {
        QList<QSharedPointer<IQZCourseHost>> hosts;
        QSharedPointer<IQZCourseHost> selected;
    };
    Kind* Find(int kind);
    const Kind* Find(int kind) const;

    // Declared in the order 1, 3, 2.
    Kind m_kind1;
    Kind m_kind3;
    Kind m_kind2;
};

class QZ_API QZGroupMember final : public IQZGroupMember
{
public:
    bool Init(quint64 uid, quint64 userId, int role, QString name, int position) override;
    quint64 GetUid() const override { return m_uid; }
    quint64 GetUserId() const override { return m_userId; }
    QString GetName() const override { return m_name; }
    int GetPosition() const override { return m_position; }

private:
    quint64 m_uid = 0;
    quint64 m_userId = 0;
    int m_role = -1;
    QString m_name;
    int m_position = -1;
};

class QZ_API QZGroup final : public IQZGroup
{
public:
    bool Init(quint64 groupId, QString groupName, int groupIndex) override;
    bool AddMember(QSharedPointer<IQZGroupMember> member) override;
    bool SetTeacher(QSharedPointer<IQZGroupMember> member) override;
    quint64 GetGroupId() const override { return m_groupId; }
    QString GetGroupName() const override { return m_groupName; }
    int GetGroupIndex() const override { return m_groupIndex; }
    void GetMembers(QList<QSharedPointer<IQZGroupMember>>& out) const override { out = m_members; }

    // The teacher set through SetTeacher, or null.
    QSharedPointer<IQZGroupMember> GetTeacher() const { return m_teacher; }

private:
    quint64 m_groupId = 0;
    QString m_groupName;
    int m_groupIndex = -1;
    QList<QSharedPointer<IQZGroupMember>> m_members;
    QSharedPointer<IQZGroupMember> m_teacher;
};
