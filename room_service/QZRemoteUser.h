#pragma once

#include "bus/ServiceTypes.h"
#include "utils/VersionUtils.h"

#include <QMap>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

struct ClassEnterMember;

// The member record: built once from a member entry and the JSON user data
// its client sent with its class entry; a plain value.
class QZRemoteUser
{
public:
    QZRemoteUser() = default;
    explicit QZRemoteUser(const ClassEnterMember* entry);

    // False when the user data could not be read; the fields taken from the
    // entry itself are set either way. A null entry changes nothing.
    bool Init(const ClassEnterMember* entry);
    bool HasFeature(const QString& name) const { return features.contains(name); }

    // Client device kind of an entry's device code.
    static int MapDeviceType(quint8 code);

    USERID uid = 0;
    qint32 role = -1;
    qint32 courseRole = -1;
    QString nickName;
    qint32 deviceType = 0;
    QString userData;
    VersionUtils version;
    qint32 sex = 1;
    QString realName;
    QString smallImage;
    QMap<QString, bool> features;

private:
    bool ReadUserData();
};

// A member of the room: its record and its live state. The record is filled
// before the member is published; right and hand state are atomic.
class QZRemoteUserObject final : public IQZRemoteUser
{
public:
    QZRemoteUserObject() = default;

    void SetUserInfo(const QZRemoteUser* record) override;
    USERID GetUID() override { return m_record.uid; }
    int GetRole() override { return m_record.role; }
    EUserRole GetCourseRole() override { return static_cast<EUserRole>(m_record.courseRole); }
    int GetSex() override { return m_record.sex; }
    QString GetNickName() override { return m_record.nickName; }
    QString GetRealName() override { return m_record.realName; }
    QString GetSmallImage() override { return m_record.smallImage; }
    int GetDeviceType() override { return m_record.deviceType; }
    quint64 GetClientVersion() override;
    quint32 GetRight() override { return m_right.load(); }
    EHandState GetHandState() override { return static_cast<EHandState>(m_handState.load()); }
    QString GetUserJson(int kind) override;
    quint64 GetRelID() override { return m_record.uid & 0x00FFFFFFFFFFFFFFull; }
    bool HasFeature(const QString& name) override { return !name.isEmpty() && m_record.HasFeature(name); }
    bool HasFeatureEx(const QString&) override { return false; }
    void ChangeRight(quint32 setBits, quint32 clearBits) override;
    void SetHandState(EHandState state) override;
    void SetLocalImage(const QString& path) override;
    bool HasRaisedHand() override { return m_raisedHand.load(); }
    int GetHandUpCount() override { return m_handUpCount.load(); }

private:
    QZRemoteUser m_record;
    std::atomic<qint32> m_handState{0};
    std::atomic<quint32> m_right{0};
    QString m_userJsonCache;
    QString m_localImage;
    std::atomic<bool> m_raisedHand{false};
    std::atomic<qint32> m_handUpCount{0};
};

// The room's member list: safe for concurrent use; positions follow the
// order of first addition.
class QZRemoteUserList final : public IQZRemoteUserList
{
public:
    ~QZRemoteUserList() override;

    bool AddUser(QSharedPointer<IQZRemoteUser> user) override;
    bool RemoveUser(USERID uid) override;
    void GetCount(qint32* count) override;
    bool GetUserAt(quint32 position, QSharedPointer<IQZRemoteUser>& user) override;
    bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user) override;
    void Clear() override;
    void Reserved(quint32, quint32, quint32) override {}
    bool UpdateUser(USERID uid, QSharedPointer<IQZRemoteUser> user) override;

private:
    std::mutex m_lock;
    std::map<USERID, QSharedPointer<IQZRemoteUser>> m_members;
    std::vector<USERID> m_order;
};
