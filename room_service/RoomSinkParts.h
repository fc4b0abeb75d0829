#pragma once

#include "RoomFaces.h"

#include <tuple>

// The room's own step in front of each part of the classroom sink that it
// hands out (RoomPart): the room's line of the call ("ServiceQZRoom::<op>"),
// then the sink's part, or, with no part behind it, the room's answer for a
// missing sink (its line, the face's zero, out-arguments left as they are).
// The room makes one set per sink; the set with no sink behind it is of
// static storage (RoomPartSlots), so a handle kept past its room still
// reaches one.
class RoomUsersPart final : public IServiceQZRoomUsersCtrl2
{
public:
    explicit RoomUsersPart(IServiceQZRoomUsersCtrl2* part) : m_part(part) {}

    quint32 GetCount() override;
    bool GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user) override;
    bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user) override;
    void GetAllUsers(QSharedPointer<IQZRemoteUserList>& list) override;
    void KickUserLogOut(qint64 uid) override;

private:
    IServiceQZRoomUsersCtrl2* const m_part;
};

class RoomHandsPart final : public IServiceQZRoomHandsCtrl
{
public:
    explicit RoomHandsPart(IServiceQZRoomHandsCtrl* part) : m_part(part) {}

    void SetHandState(EHandState eState, USERID uid) override;
    EHandState GetHandState() override;
    void GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list) override;
    void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list) override;

private:
    IServiceQZRoomHandsCtrl* const m_part;
};

class RoomTextPart final : public IServiceQZRoomTextCtrl
{
public:
    explicit RoomTextPart(IServiceQZRoomTextCtrl* part) : m_part(part) {}

    // Sent only when the room's own CheckSentTextRight answers 0; the sink
    // checks again on its thread, after the notices queued before.
    quint32 SendTextMessage(QString lpwsText, QString lpwsFontOption) override;
    void SendTextMessage2(QString lpwsText, QString lpwsFontOption) override;
    void EnableSendText(USERID uid, bool bEnable) override;
    bool IsForbidAllUser() override;
    void HideUser(USERID uid, bool bHide) override;
    quint32 CheckSentTextRight() override;
    void EnableSendImage(USERID uid, bool bEnable) override;

private:
    IServiceQZRoomTextCtrl* const m_part;
};

// With no sink: false and only the entry line.
class RoomSubClassTextPart final : public IServiceQZSubClassRoomTextCtrl
{
public:
    explicit RoomSubClassTextPart(IServiceQZSubClassRoomTextCtrl* part) : m_part(part) {}

    bool IsForbidCurUser() override;
    bool IsRoomForbidAllUser() override;
    bool IsSubClassRoomForbidAllUser() override;

private:
    IServiceQZSubClassRoomTextCtrl* const m_part;
};

class RoomBoardPart final : public IServiceQZRoomWBControl
{
public:
    explicit RoomBoardPart(IServiceQZRoomWBControl* part) : m_part(part) {}

    void ChangeWBPage(quint32 page, quint32 total) override;
    void ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                           quint32 currentPage) override;

private:
    IServiceQZRoomWBControl* const m_part;
};

// The five in front of one sink's parts (none: the absent sink's).
struct RoomSinkParts
{
    explicit RoomSinkParts(IRoomSinkManager* sink);
    RoomSinkParts(const RoomSinkParts&) = delete;
    RoomSinkParts& operator=(const RoomSinkParts&) = delete;

    // The parts in the order of the room's slots.
    auto All() { return std::tie(users, hands, text, subClassText, board); }

    RoomUsersPart users;
    RoomHandsPart hands;
    RoomTextPart text;
    RoomSubClassTextPart subClassText;
    RoomBoardPart board;
};
