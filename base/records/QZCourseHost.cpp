#include "records/QZCourseHost.h"

CQZCourseHostManager::Kind* CQZCourseHostManager::Find(int kind)
{
    switch (kind) {
    case 1:
        return &m_kind1;
    case 2:
        return &m_kind2;
    case 3:
        return &m_kind3;
    default:
        return nullptr;
    }
}

const CQZCourseHostManager::Kind* CQZCourseHostManager::Find(int kind) const
{
    return const_cast<CQZCourseHostManager*>(this)->Find(kind);
}

bool CQZCourseHostManager::GetHostList(int kind, QList<QSharedPointer<IQZCourseHost>>& out) const
{
    const Kind* k = Find(kind);
    if (k == nullptr) {
        return false;
    }
    out = k->hosts;
    return true;
}

void CQZCourseHostManager::SelectHost(int kind, int index)
{
    Kind* k = Find(kind);
    // Host indices are list positions and start at 0, so 0 is a real choice.
    if (k == nullptr || index < 0) {
        return;
    }
    k->selected.reset();
    for (const QSharedPointer<IQZCourseHost>& host : k->hosts) {
        if (host->GetIndex() == index) {
            k->selected = host;
            return;
        }
    }
}

bool CQZCourseHostManager::GetSelectedHost(int kind, IQZCourseHost** out) const
{
    const Kind* k = Find(kind);
    if (k == nullptr || out == nullptr || k->selected.isNull()) {
        return false;
    }
    *out = k->selected.data();
    return true;
}

bool CQZCourseHostManager::AddHost(int kind, QSharedPointer<IQZCourseHost> host)
{
    Kind* k = Find(kind);
    if (k == nullptr || host.isNull()) {
        return false;
    }
    k->hosts.append(host);
    return true;
}

void CQZCourseHostManager::ClearHosts(int kind)
{
    Kind* k = Find(kind);
    if (k == nullptr) {
        return;
    }
    k->selected.reset();
    k->hosts.clear();
}

bool QZGroupMember::Init(quint64 uid, quint64 userId, int role, QString name, int position)
{
    if (name.isEmpty() || userId == 0) {
        return false;
    }
    m_uid = uid;
    m_userId = userId;
    m_role = role;
    m_name = std::move(name);
    m_position = position;
    return true;
}

bool QZGroup::Init(quint64 groupId, QString groupName, int groupIndex)
{
    m_groupId = groupId;
    m_groupName = std::move(groupName);
    m_groupIndex = groupIndex;
    return true;
}

bool QZGroup::AddMember(QSharedPointer<IQZGroupMember> member)
{
    if (member.isNull()) {
        return false;
    }
    m_members.append(member);
    return true;
}

bool QZGroup::SetTeacher(QSharedPointer<IQZGroupMember> member)
{
    if (member.isNull()) {
        return false;
    }
    m_teacher = member;
    return true;
}
