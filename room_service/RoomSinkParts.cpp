/*
 * Stands between the callers of a room and the parts of its sink manager. Most calls write their
 * line first, then go on to the sink's part; with no sink they end here with zero, false, a
 * lowered hand or an untouched out-argument. RoomSinkParts takes the addresses of all five parts
 * from one sink, or leaves all five null, so they are present or absent together. The set owns
 * none of them, so the sink must outlive it.
 */
#include "RoomSinkParts.h"

#include "RoomLines.h"

using namespace roomlines;

namespace {

// Whether part is there; the line of a missing sink when not.
template <class Part> bool Present(const char* op, Part* part)
{
    // The qualified name is needed: the two-argument template here hides the one that the using
    // directive brings in.
    return roomlines::Present(op, part, kSinkNull);
}

} // namespace

// ---------------------------------------------------------------- users

quint32 RoomUsersPart::GetCount()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetCount"), LogLevel::Info, QString());
    // Zero therefore means either an empty room or no sink; only the log tells them apart.
    return Present("GetCount", m_part) ? m_part->GetCount() : 0u;
}

bool RoomUsersPart::GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user)
{
    // The && stops before the call when the part is null, so user keeps what it held and the
    // answer is false.
    return Present("GetUser", m_part) && m_part->GetUser(position, user);
}

bool RoomUsersPart::FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user)
{
    return Present("FindUser", m_part) && m_part->FindUser(uid, user);
}

void RoomUsersPart::GetAllUsers(QSharedPointer<IQZRemoteUserList>& list)
{
    // With no sink the list is not emptied or replaced, so a caller that passes a null pointer
    // gets it back null.
    if (Present("GetAllUsers", m_part)) {
        m_part->GetAllUsers(list);
    }
}

void RoomUsersPart::KickUserLogOut(qint64 uid)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::KickUserLogOut"), LogLevel::Plain,
              QStringLiteral("(uID=%1)").arg(uid));
    if (Present("KickUserLogOut", m_part)) {
        m_part->KickUserLogOut(uid);
    }
}

// ---------------------------------------------------------------- hands

void RoomHandsPart::SetHandState(EHandState eState, USERID uid)
{
    // Written before the test for a sink, so the arguments reach the log even when the call goes
    // no further.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SetHandState"), LogLevel::Plain,
              QStringLiteral("(eState=%1,uid=%2)").arg(QString::number(int(eState)), N(uid)));
    if (Present("SetHandState", m_part)) {
        m_part->SetHandState(eState, uid);
    }
}

EHandState RoomHandsPart::GetHandState()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetHandState"), LogLevel::Info, QString());
    // With no sink the hand counts as down, the same answer as for a user who has not raised it.
    return Present("GetHandState", m_part) ? m_part->GetHandState() : HAND_STATE_DOWN;
}

void RoomHandsPart::GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetHandupUserList"), LogLevel::Info, QString());
    if (Present("GetHandupUserList", m_part)) {
        m_part->GetHandupUserList(list);
    }
}

void RoomHandsPart::GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::GetOnMicUserList"), LogLevel::Info, QString());
    if (Present("GetOnMicUserList", m_part)) {
        m_part->GetOnMicUserList(list);
    }
}

// ---------------------------------------------------------------- text

quint32 RoomTextPart::SendTextMessage(QString lpwsText, QString lpwsFontOption)
{
    // Both strings go into one arg call, which fills the places in a single pass. A message "a%2"
    // is logged as typed; with chained calls its %2 would be replaced by the font option.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SendTextMessage"), LogLevel::Plain,
              QStringLiteral("(lpwsText=%1,lpwsFontOption=%2)").arg(lpwsText, lpwsFontOption));
    // This test must come before the right check: with no sink CheckSentTextRight answers 0, which
    // passes as permission, and the send below would go through a null pointer.
    if (!Present("SendTextMessage", m_part)) {
        return 0;
    }
    // Calls this class's own method, not the sink's, so the code is logged too. With code 3 the
    // log shows "return 3", then the refusal, and the caller gets 0, as it does with no sink.
    if (CheckSentTextRight() != 0) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SendTextMessage"), LogLevel::Info,
                  QStringLiteral("user no power send text"));
        return 0;
    }
    return m_part->SendTextMessage(lpwsText, lpwsFontOption);
}

void RoomTextPart::SendTextMessage2(QString lpwsText, QString lpwsFontOption)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::SendTextMessage2"), LogLevel::Plain,
              QStringLiteral("(lpwsText=%1,lpwsFontOption=%2)").arg(lpwsText, lpwsFontOption));
    // No right is checked at this step, unlike in SendTextMessage; the text goes straight to the
    // sink's part.
    if (Present("SendTextMessage2", m_part)) {
        m_part->SendTextMessage2(lpwsText, lpwsFontOption);
    }
}

void RoomTextPart::EnableSendText(USERID uid, bool bEnable)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::EnableSendText"), LogLevel::Plain,
              QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (Present("EnableSendText", m_part)) {
        m_part->EnableSendText(uid, bEnable);
    }
}

bool RoomTextPart::IsForbidAllUser()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsForbidAllUser"), LogLevel::Info, QString());
    return Present("IsForbidAllUser", m_part) && m_part->IsForbidAllUser();
}

void RoomTextPart::HideUser(USERID uid, bool bHide)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::HideUser"), LogLevel::Plain,
              QStringLiteral("(uid=%1,bHide=%2)").arg(N(uid), B(bHide)));
    if (Present("HideUser", m_part)) {
        m_part->HideUser(uid, bHide);
    }
}

quint32 RoomTextPart::CheckSentTextRight()
{
    // The 0 given here is also the code that lets a message through, so a caller cannot take it as
    // proof that a sink is there.
    if (!Present("CheckSentTextRight", m_part)) {
        return 0;
    }
    const quint32 code = m_part->CheckSentTextRight();
    // Logged after the job, since the line carries its answer; the code is kept in a local so that
    // the sink is asked only once.
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::CheckSentTextRight"), LogLevel::Info,
              QStringLiteral("return %1").arg(code));
    return code;
}

void RoomTextPart::EnableSendImage(USERID uid, bool bEnable)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::EnableSendImage"), LogLevel::Plain,
              QStringLiteral("(uid=%1,bEnable=%2)").arg(N(uid), B(bEnable)));
    if (Present("EnableSendImage", m_part)) {
        m_part->EnableSendImage(uid, bEnable);
    }
}

// ---------------------------------------------------------------- sub-class text

bool RoomSubClassTextPart::IsForbidCurUser()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsForbidCurUser"), LogLevel::Info, QString());
    // Tests the pointer directly instead of through Present, so a missing sink adds no line of its
    // own and simply reads as not forbidden. The two methods below do the same.
    return m_part != nullptr && m_part->IsForbidCurUser();
}

bool RoomSubClassTextPart::IsRoomForbidAllUser()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsRoomForbidAllUser"), LogLevel::Info, QString());
    return m_part != nullptr && m_part->IsRoomForbidAllUser();
}

bool RoomSubClassTextPart::IsSubClassRoomForbidAllUser()
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::IsSubClassRoomForbidAllUser"), LogLevel::Info, QString());
    return m_part != nullptr && m_part->IsSubClassRoomForbidAllUser();
}

// ---------------------------------------------------------------- board

void RoomBoardPart::ChangeWBPage(quint32 page, quint32 total)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ChangeWBPage"), LogLevel::Info, QString());
    // The page numbers are not in the line above; they only reach the sink's part, unchanged and
    // without a range check here.
    if (Present("ChangeWBPage", m_part)) {
        m_part->ChangeWBPage(page, total);
    }
}

void RoomBoardPart::ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                                      quint32 currentPage)
{
    QZ_LOG_FN(QStringLiteral("ServiceQZRoom::ChangeWBScrollPos"), LogLevel::Info, QString());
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
