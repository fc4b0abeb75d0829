/*
 * Lets rooms enter without the class service and adapts the small class's media rules and quality
 * report. Each EnterQZRoom moves to the sink thread, clears the entry flags and then plays the
 * server's part: the demo rooms announce members built from local records, and all three entries
 * finish by handing the sink a made-up engine list. SinkManagerSmallClass stands apart from this,
 * limiting the microphone by role and sending quality data to the class manager.
 */
#include "SinkManagerDemo.h"

#include "QZRemoteUser.h"
#include "imora/ClassOrderRecords.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {

// Fills only uid and name; the other fields keep whatever the record's defaults are.
ClassEnterMember FakeEntry(quint64 uid, const QString& name)
{
    ClassEnterMember entry;
    entry.uid = static_cast<int64_t>(uid);
    entry.name = name.toStdWString();
    return entry;
}

} // namespace

// The sink must not be null. It is called through the same callback as a real notice, so the
// engine choice takes its usual path.
void HandFakeEngineNotice(SinkManager* sink, quint64 classKey)
{
    QZSDKListChangeNotify_New notice;
    notice.context = 0;
    notice.cid_ = static_cast<int64_t>(classKey);
    notice.source_uid_ = -1;
    // Has to match the length of vec_sdk_ below.
    notice.sdk_num_ = 1;
    notice.vec_sdk_ = {static_cast<int8_t>(SDK_STRELL8)};
    sink->OnAVSDKListChangeNotify_New(&notice);
}

// ---------------------------------------------------------------- one-to-one demo

void SinkManager1V1Demo::EnterQZRoom()
{
    if (!OnSinkThread()) {
        Run("EnterQZRoom", [this] { EnterQZRoom(); });
        return;
    }
    QZ_LOG(LogLevel::Info, QString());
    // Both flags are cleared on each entry, so entering again after a leave does not start with
    // old state.
    b_entered = false;
    b_leaving = false;
    FakeOnEnterClass();
}

void SinkManager1V1Demo::FakeOnEnterClass()
{
    QZ_LOG_FN(QStringLiteral("SinkManager1V1Demo::_FakeOnEnterClass"), LogLevel::Info,
              QStringLiteral("start"));
    if (m_pUser != nullptr) {
        QSharedPointer<IQZRemoteUser> self =
            SinkMembers::MakeMember(FakeEntry(m_pUser->GetUID(), m_pUser->GetNickName()));
        // A teaching user is announced twice, first as teacher and then as an ordinary member;
        // others get only the second signal.
        if (roles::IsTeachingRole(EffectiveRole())) {
            m_members.EmitTeacherEnterRoom(self);
        }
        m_members.EmitUserEnterRoom(self);
    }
    HandFakeEngineNotice(this, m_pCourse != nullptr ? m_cid : 0);
    QZ_LOG_FN(QStringLiteral("SinkManager1V1Demo::_FakeOnEnterClass"), LogLevel::Info, QStringLiteral("end"));
}

// ---------------------------------------------------------------- small class

void SinkManagerSmallClass::RestrictMediaByRole()
{
    const int role = EffectiveRole();
    // A student keeps the microphone in a small class of sub type 5.
    if (role == roles::kStudent || role == roles::kQzStudent) {
        // A missing course counts as not being sub type 5, so the student's microphone is switched
        // off.
        if (m_pCourse == nullptr || int(m_pCourse->GetSubCourseType()) != 5) {
            ClearMicEnabled();
        }
    } else if (roles::EntersWithMicrophoneOff(role)) {
        ClearMicEnabled();
    }
}

void SinkManagerSmallClass::SVCReportAVQualityData(int rtt, int p2pRtt, double lossRate)
{
    if (!OnSinkThread()) {
        Run("SVCReportAVQualityData",
            [this, rtt, p2pRtt, lossRate] { SVCReportAVQualityData(rtt, p2pRtt, lossRate); });
        return;
    }
    if (m_members.GetCount() <= 1 || !m_pClassMgr.IsLinked()) {
        return;
    }
    // Turns the fraction into per mille, bounded to 0 to 1000: 0.025 gives 25, 1.2 gives 1000 and
    // a negative rate gives 0. The upper bound is applied before the cast, so a huge value cannot
    // overflow the integer.
    const double rate = lossRate > 0 ? lossRate * 1000 : 0;
    ClassAVQualityData data;
    data.classId = m_pCourse != nullptr ? static_cast<int64_t>(m_cid) : 0;
    data.p2pRtt = p2pRtt;
    data.rtt = rtt;
    data.lossPerMille = rate >= 1000 ? 1000 : static_cast<int32_t>(rate);
    data.avEngineType = m_pMediaManager != nullptr ? m_pMediaManager->GetCurrentSDK() : SDK_NONE;
    m_pClassMgr.With([&data](IClassMgr& classMgr) { classMgr.ReportAVQualityData(&data); });
}

// ---------------------------------------------------------------- one-to-many demo

void SinkManager1VMvDemo::EnterQZRoom()
{
    if (!OnSinkThread()) {
        Run("EnterQZRoom", [this] { EnterQZRoom(); });
        return;
    }
    QZ_LOG(LogLevel::Info, QString());
    b_entered = false;
    b_leaving = false;
    FakeOnEnterClass();
}

void SinkManager1VMvDemo::FakeOnEnterClass()
{
    QZ_LOG_FN(QStringLiteral("SinkManager1VMvDemo::_FakeOnEnterClass"), LogLevel::Info,
              QStringLiteral("start"));
    // The members come from the course's groups, so without a course nobody is announced and no
    // engine list is handed over.
    if (m_pCourse == nullptr) {
        return;
    }
    QVector<ClassEnterMember> students;
    QList<QSharedPointer<IQZGroup>> groups;
    m_pCourse->GetGroupList(groups);
    for (const QSharedPointer<IQZGroup>& group : groups) {
        if (!group) {
            continue;
        }
        QList<QSharedPointer<IQZGroupMember>> members;
        group->GetMembers(members);
        // Each group contributes its first member only; an empty group or a null first entry adds
        // nobody. Three groups, one of them empty, give two students.
        if (!members.isEmpty() && members.first()) {
            students.push_back(FakeEntry(members.first()->GetUid(), members.first()->GetName()));
        }
    }
    // The local user is announced only in a teaching role, and only as teacher. A local student
    // appears just when listed first in a group.
    if (m_pUser != nullptr) {
        QSharedPointer<IQZRemoteUser> self =
            SinkMembers::MakeMember(FakeEntry(m_pUser->GetUID(), m_pUser->GetNickName()));
        if (roles::IsTeachingRole(EffectiveRole())) {
            m_members.EmitTeacherEnterRoom(self);
        }
    }
    for (const ClassEnterMember& entry : students) {
        m_members.EmitUserEnterRoom(SinkMembers::MakeMember(entry));
    }
    HandFakeEngineNotice(this, m_cid);
    QZ_LOG_FN(QStringLiteral("SinkManager1VMvDemo::_FakeOnEnterClass"), LogLevel::Info,
              QStringLiteral("end"));
}

// ---------------------------------------------------------------- device test

void SinkManagerTest::EnterQZRoom()
{
    if (!OnSinkThread()) {
        Run("EnterQZRoom", [this] { EnterQZRoom(); });
        return;
    }
    b_entered = false;
    b_leaving = false;
    // The device test announces no members; the engine list is all it needs from entry. Without a
    // course the class key is 0.
    HandFakeEngineNotice(this, m_pCourse != nullptr ? m_cid : 0);
}
