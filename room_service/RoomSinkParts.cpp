#include "RoomSinkParts.h"

#include "RoomLines.h"

using namespace roomlines;

namespace {

// Whether part is there; the line of a missing sink when not.
template <class Part> bool Present(const char* op, Part* part)
{
    return roomlines::Present(op, part, kSinkNull);
}

} // namespace

// ---------------------------------------------------------------- users

quint32 RoomUsersPart::GetCount()
{
    Info("GetCount");
    return Present("GetCount", m_part) ? m_part->GetCount() : 0u;
}

bool RoomUsersPart::GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user)
{
    return Present("GetUser", m_part) && m_part->GetUser(position, user);
}

bool RoomUsersPart::FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user)
{
    return Present("FindUser", m_part) && m_part->FindUser(uid, user);
}

void RoomUsersPart::GetAllUsers(QSharedPointer<IQZRemoteUserList>& list)
{
    if (Present("GetAllUsers", m_part)) {
        m_part->GetAllUsers(list);
    }
}

void RoomUsersPart::KickUserLogOut(qint64 uid)
{
    Line("KickUserLogOut", QStringLiteral("(uID=%1)").arg(uid));
    if (Present("KickUserLogOut", m_part)) {
        m_part->KickUserLogOut(uid);
    }
}

// ---------------------------------------------------------------- hands

void RoomHandsPart::SetHandState(EHandState eState, USERID uid)
{
    Line("SetHandState", QStringLiteral("(eState=%1,uid=%2)").arg(QString::number(int(eState)), N(uid)));
    if (Present("SetHandState", m_part)) {
        m_part->SetHandState(eState, uid);
    }
}

EHandState RoomHandsPart::GetHandState()
{
    Info("GetHandState");
    return Present("GetHandState", m_part) ? m_part->GetHandState() : HAND_STATE_DOWN;
}

void RoomHandsPart::GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list)
{
    Info("GetHandupUserList");
    if (Present("GetHandupUserList", m_part)) {
        m_part->GetHandupUserList(list);
    }
}

void RoomHandsPart::GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list)
{
    Info("GetOnMicUserList");
    if (Present("GetOnMicUserList", m_part)) {
        m_part->GetOnMicUserList(list);
    }
}

// ---------------------------------------------------------------- text

quint32 RoomTextPart::SendTextMessage(QString lpwsText, QString lpwsFontOption)
{
    Line("SendTextMessage", QStringLiteral("(lpwsText=%1,lpwsFontOption=%2)").arg(lpwsText, lpwsFontOption));
    if (!Present("SendTextMessage", m_part)) {
        return 0;
    }
    if (CheckSentTextRight() != 0) {
        Info("SendTextMessage", QStringLiteral("user no power send text"));
        return 0;
    }
    return m_part->SendTextMessage(lpwsText, lpwsFontOption);
}

void RoomTextPart::SendTextMessage2(QString lpwsText, QString lpwsFontOption)
{
    Line("SendTextMessage2", QStringLiteral("(lpwsText=%1,lpwsFontOption=%2)").arg(lpwsText, lpwsFontOption));
    if (Present("SendTextMessage2", m_part)) {
        m_part->SendTextMessage2(lpwsText, lpwsFontOption);
    }
}

void RoomTextPart::EnableSendText(USERID uid, bool bEnable)
{
    Line("EnableSendText", QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (Present("EnableSendText", m_part)) {
        m_part->EnableSendText(uid, bEnable);
    }
}

bool RoomTextPart::IsForbidAllUser()
{
    Info("IsForbidAllUser");
    return Present("IsForbidAllUser", m_part) && m_part->IsForbidAllUser();
}

void RoomTextPart::HideUser(USERID uid, bool bHide)
{
    Line("HideUser", QStringLiteral("(uid=%1,bHide=%2)").arg(N(uid), B(bHide)));
    if (Present("HideUser", m_part)) {
        m_part->HideUser(uid, bHide);
    }
}

quint32 RoomTextPart::CheckSentTextRight()
{
    if (!Present("CheckSentTextRight", m_part)) {
        return 0;
    }
    const quint32 code = m_part->CheckSentTextRight();
    Info("CheckSentTextRight", QStringLiteral("return %1").arg(code));
    return code;
}

void RoomTextPart::EnableSendImage(USERID uid, bool bEnable)
{
    Line("EnableSendImage", QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (Present("EnableSendImage", m_part)) {
        m_part->EnableSendImage(uid, bEnable);
    }
}

// ---------------------------------------------------------------- sub-class text

bool RoomSubClassTextPart::IsForbidCurUser()
{
    Info("IsForbidCurUser");
    return m_part != nullptr && m_part->IsForbidCurUser();
}

bool RoomSubClassTextPart::IsRoomForbidAllUser()
{
    Info("IsRoomForbidAllUser");
    return m_part != nullptr && m_part->IsRoomForbidAllUser();
}

bool RoomSubClassTextPart::IsSubClassRoomForbidAllUser()
{
    Info("IsSubClassRoomForbidAllUser");
    return m_part != nullptr && m_part->IsSubClassRoomForbidAllUser();
}

// ---------------------------------------------------------------- board

void RoomBoardPart::ChangeWBPage(quint32 page, quint32 total)
{
    Info("ChangeWBPage");
    if (Present("ChangeWBPage", m_part)) {
        m_part->ChangeWBPage(page, total);
    }
}

void RoomBoardPart::ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                                      quint32 currentPage)
{
    Info("ChangeWBScrollPos");
    if (Present("ChangeWBScrollPos", m_part)) {
        m_part->ChangeWBScrollPos(type, current, min, max, currentPage);
    }
}

// ---------------------------------------------------------------- the set

RoomSinkParts::RoomSinkParts(IRoomSinkManager* sink)
    : users(sink != nullptr ? &sink->Users() : nullptr), hands(sink != nullptr ? &sink->Hands() : nullptr),
      text(sink != nullptr ? &sink->Text() : nullptr),
      subClassText(sink != nullptr ? &sink->SubClassText() : nullptr),
      board(sink != nullptr ? &sink->Board() : nullptr)
{
}
