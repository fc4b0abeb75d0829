#pragma once

#include "common/QZExport.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

// Named server hosts of a class (kind 1 holds the courseware hosts of the
// enter-class JSON) and the groups of a grouped one-to-many video class.
// All are held by QSharedPointer made from the concrete type.
//
// Threads: no locks; used on the thread of the user interface.

class QZ_API IQZCourseHost
{
public:
    virtual ~IQZCourseHost() = default;
    // The host's place in the list it came from (from 0).
    virtual int GetIndex() const = 0;
    virtual QString GetName() const = 0;
    virtual QString GetHost() const = 0;
};

class QZ_API IQZGroupMember
{
public:
    // False, storing nothing, for an empty name or user id 0.
    virtual bool Init(quint64 uid, quint64 userId, int role, QString name, int position) = 0;
    // (role << 56) | user id, as the parse supplied it.
    virtual quint64 GetUid() const = 0;
    virtual quint64 GetUserId() const = 0;
    virtual QString GetName() const = 0;
    // The member's place in its list; 0 for a group's teacher.
    virtual int GetPosition() const = 0;

protected:
    ~IQZGroupMember() = default;
};

class QZ_API IQZGroup
{
public:
    virtual ~IQZGroup() = default;
    virtual bool Init(quint64 groupId, QString groupName, int groupIndex) = 0;
    // False for a null member.
    virtual bool AddMember(QSharedPointer<IQZGroupMember> member) = 0;
    virtual bool SetTeacher(QSharedPointer<IQZGroupMember> member) = 0;
    virtual quint64 GetGroupId() const = 0;
    virtual QString GetGroupName() const = 0;
    virtual int GetGroupIndex() const = 0;
    // The members without the teacher (unless it was also added).
    virtual void GetMembers(QList<QSharedPointer<IQZGroupMember>>& out) const = 0;
};
