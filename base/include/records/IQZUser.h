#pragma once

#include "common/QZExport.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// The signed-in user: ids, names, role, the tokens issued at sign-in and a
// few commercial flags. One record per process, owned by the signalling
// façade; everyone else reads it through a constant pointer.
//
// The uid packs the role style into bits 56 to 63 (taken as a signed 64-bit
// value before the shift) and the user id into bits 0 to 55.
//
// Threads: filled and read on the GUI thread; no locks.
class QZ_API IQZUser
{
public:
    virtual ~IQZUser() = default;

    // Fills the record from the login reply's user object; true when filled.
    virtual bool ParseUserInfo(const QJsonObject& json) = 0;
    virtual quint64 GetRelId() const = 0;
    virtual quint64 GetUID() const = 0;
    virtual QString GetLoginName() const = 0;
    virtual QString GetNickName() const = 0;
    virtual void SetNickName(QString name) = 0;
    virtual QString GetRealName() const = 0;
    // 1 man, 0 otherwise.
    virtual int GetSex() const = 0;
    virtual QString GetHeadImg() const = 0;
    // -1 until signed in.
    virtual int GetRoleStyle() const = 0;
    // The user kind derived from the role style.
    virtual int GetUserType() const = 0;
    virtual int GetOccup() const = 0;
    virtual void Reset() = 0;
    virtual QString GetType() const = 0;
    virtual QString GetChatToken() const = 0;
    virtual QString GetSsoToken() const = 0;
    virtual QString GetUserOccup() const = 0;
    virtual QString GetTeaGroup() const = 0;
    virtual bool IsBuy() const = 0;
    virtual QString GetUserInfoJson() const = 0;
    virtual void SetIsBuy(bool buy) = 0;
    virtual int GetAccentSwitch() const = 0;
    virtual void ResetAccentSwitch() = 0;
    // 1: customer type; 4: the admin flag as 0 or 1; anything else 0.
    virtual int GetIntValue(int kind) const = 0;
};
