#include "room_ui/IntelliSenseMgr.h"

namespace {

EISSTATE State(qint32 value)
{
    return static_cast<EISSTATE>(value);
}

EISSUBSTATE Sub(qint32 value)
{
    return static_cast<EISSUBSTATE>(value);
}

EISUSERSTATE UserState(const QZIntelliSense& record)
{
    return record.GetAbnormal() != 0 ? IS_USER_PROBLEM : IS_USER_OK;
}

} // namespace

IntelliSenseQZState::IntelliSenseQZState()
{
    words.fill(kIntelliSenseUnknown);
    SetUid(0);
    words[UserState] = IS_USER_OK;
}

quint64 IntelliSenseQZState::Uid() const
{
    return (quint64(quint32(words[UidHigh])) << 32) | quint32(words[UidLow]);
}

void IntelliSenseQZState::SetUid(quint64 uid)
{
    words[UidLow] = static_cast<qint32>(quint32(uid & 0xFFFFFFFFu));
    words[UidHigh] = static_cast<qint32>(quint32(uid >> 32));
}

CServiceIntelliSenseMgr::CServiceIntelliSenseMgr(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<EISDERVICETYPE>("EISDERVICETYPE");
    qRegisterMetaType<EISUSERSTATE>("EISUSERSTATE");
    qRegisterMetaType<EISCLEARSTATETYPE>("EISCLEARSTATETYPE");
}

void CServiceIntelliSenseMgr::SetSelfRole(int role)
{
    m_ownRole = role;
    ClearIntelliSenseList();
    m_list.SetOwnRole(role);
}

void CServiceIntelliSenseMgr::SetClassStyle(int style)
{
    m_classStyle = style;
    m_list.SetClassStyle(style);
}

EISUSERSTATE CServiceIntelliSenseMgr::ClassRoomState() const
{
    return m_list.AnyAbnormal() ? IS_USER_PROBLEM : IS_USER_OK;
}

bool CServiceIntelliSenseMgr::AddIntelliSense(const QString& text, bool isSelf, bool isTeacher)
{
    if (text.isEmpty()) {
        return false;
    }
    m_list.SetOwnRole(m_ownRole);
    m_list.SetClassStyle(m_classStyle);
    auto record = std::make_shared<QZIntelliSense>();
    if (!record->Parse(text, isSelf, isTeacher, m_classStyle)) {
        return false;
    }
    const USERID uid = record->GetUid();
    if (isSelf) {
        m_list.SetOwnId(uid);
    }
    if (isTeacher) {
        m_list.SetTeacherId(uid);
    }
    const EISUSERSTATE member = UserState(*record);
    std::shared_ptr<QZIntelliSense> old;
    m_list.Find(uid, &old);
    if (old) {
        CompareChangeState(old.get(), record.get());
        m_list.Remove(uid);
        m_list.Insert(record, -1);
        const EISUSERSTATE room = ClassRoomState();
        if (room != m_lastClassRoomState) {
            m_lastClassRoomState = room;
            emit OnClassRoomIntelliSenseChange(room);
        }
    } else {
        emit OnIntelliSenseStateChange(uid, IS_DEVICE_CAMERA, State(record->GetCamera().dataState),
                                       Sub(record->GetCamera().isOpen), member);
        emit OnIntelliSenseStateChange(uid, IS_DEVICE_MIC, State(record->GetMic().dataState),
                                       Sub(record->GetMic().isOpen), member);
        emit OnIntelliSenseStateChange(uid, IS_DEVICE_SPEAKER, State(record->GetSpeaker().dataState),
                                       Sub(record->GetSpeaker().isOpen), member);
        emit OnIntelliSenseStateChange(uid, IS_DEVICE_CPU, State(record->GetHardware().cpu), IS_SUB_UNKNOWN,
                                       member);
        emit OnIntelliSenseStateChange(uid, IS_DEVICE_MEMORY, State(record->GetHardware().memory),
                                       IS_SUB_UNKNOWN, member);
        emit OnIntelliSenseStateChange(uid, IS_DEVICE_NETWORK, State(record->GetNet().netDataState),
                                       IS_SUB_UNKNOWN, member);
        m_list.Insert(record, -1);
        const EISUSERSTATE room = ClassRoomState();
        m_lastClassRoomState = room;
        emit OnClassRoomIntelliSenseChange(room);
    }
    emit OnClassRoomUserIntelliSenseChange(uid, member);
    return true;
}

void CServiceIntelliSenseMgr::FindIntelliSense(USERID uid, std::shared_ptr<QZIntelliSense>* out) const
{
    if (uid == 0 || out == nullptr) {
        return;
    }
    m_list.Find(uid, out);
}

void CServiceIntelliSenseMgr::RemoveIntelliSense(USERID uid)
{
    m_list.Remove(uid);
    if (m_list.Count() == 0) {
        emit OnClassRoomIntelliSenseChange(IS_USER_OK);
    }
    emit OnClassRoomUserIntelliSenseChange(uid, IS_USER_OK);
}

void CServiceIntelliSenseMgr::RequestIntelliSenseState(EISDERVICETYPE type)
{
    emit OnRequestIntelliSenseState(type);
}

void CServiceIntelliSenseMgr::ResponseIntelliSenseState(USERID uid, EISDERVICETYPE type, EISSTATE state,
                                                        EISSUBSTATE subState, EISUSERSTATE userState)
{
    emit OnIntelliSenseStateChange(uid, type, state, subState, userState);
}

void CServiceIntelliSenseMgr::ClearIntelliSenseList()
{
    m_list.Clear();
}

void CServiceIntelliSenseMgr::UpdateIntelliSenseByAvSDK(EISCLEARSTATETYPE type)
{
    ClearIntelliSenseList();
    emit OnClearIntelliSenseState(type);
}

void CServiceIntelliSenseMgr::ResetIntelliSenseState(USERID uid)
{
    for (int type = IS_DEVICE_CAMERA; type <= IS_DEVICE_NETWORK; ++type) {
        emit OnIntelliSenseStateChange(uid, static_cast<EISDERVICETYPE>(type), IS_STATE_UNKNOWN,
                                       IS_SUB_UNKNOWN, IS_USER_OK);
    }
    RemoveIntelliSense(uid);
    const EISUSERSTATE room = ClassRoomState();
    emit OnClassRoomIntelliSenseChange(room);
    emit OnClassRoomUserIntelliSenseChange(uid, IS_USER_OK);
    m_lastClassRoomState = room;
}

void CServiceIntelliSenseMgr::CompareChangeState(const QZIntelliSense* before, const QZIntelliSense* after)
{
    if (before == nullptr || after == nullptr) {
        return;
    }
    const EISUSERSTATE member = UserState(*after);
    const auto& oc = before->GetCamera();
    const auto& nc = after->GetCamera();
    if (oc.right != nc.right || oc.isOpen != nc.isOpen || oc.dataState != nc.dataState) {
        const qint32 sub = oc.right == nc.right ? nc.isOpen : nc.right;
        emit OnIntelliSenseStateChange(before->GetUid(), IS_DEVICE_CAMERA, State(nc.dataState), Sub(sub),
                                       member);
    }
    const auto& om = before->GetMic();
    const auto& nm = after->GetMic();
    if (om.right != nm.right || om.isOpen != nm.isOpen || om.dataState != nm.dataState ||
        om.reserved != nm.reserved) {
        const qint32 sub = om.right == nm.right ? nm.isOpen : nm.right;
        emit OnIntelliSenseStateChange(before->GetUid(), IS_DEVICE_MIC, State(nm.dataState), Sub(sub),
                                       member);
    }
    const auto& os = before->GetSpeaker();
    const auto& ns = after->GetSpeaker();
    if (os.isOpen != ns.isOpen || os.dataState != ns.dataState) {
        emit OnIntelliSenseStateChange(after->GetUid(), IS_DEVICE_SPEAKER, State(ns.dataState),
                                       Sub(ns.isOpen), member);
    }
    if (before->GetHardware().cpu != after->GetHardware().cpu) {
        emit OnIntelliSenseStateChange(after->GetUid(), IS_DEVICE_CPU, State(after->GetHardware().cpu),
                                       IS_SUB_UNKNOWN, member);
    }
    if (before->GetHardware().memory != after->GetHardware().memory) {
        emit OnIntelliSenseStateChange(after->GetUid(), IS_DEVICE_MEMORY, State(after->GetHardware().memory),
                                       IS_SUB_UNKNOWN, member);
    }
    if (before->GetNet().netDataState != after->GetNet().netDataState) {
        emit OnIntelliSenseStateChange(after->GetUid(), IS_DEVICE_NETWORK,
                                       State(after->GetNet().netDataState), IS_SUB_UNKNOWN, member);
    }
}
