/*
 * Keeps the signed-in user's data as plain fields that a parse of the login JSON fills and the
 * getters return as stored. One of two private parse forms reads the JSON, depending on the
 * client. MakeUid packs a role above a 56-bit id, so role 2 with id 5 gives 0x0200000000000005,
 * and a larger id would run into the role bits. The class has no lock, so callers must keep writes
 * and reads in order.
 */
#pragma once

#include "common/QZExport.h"
#include "records/IQZUser.h"

#include <QJsonObject>
#include <QString>

// The signed-in user, filled from the login reply's user object: the
// teacher form in the teacher client, the student form in the student
// client (DataProvider::IsStudyCenter).
class QZ_API QZUser final : public IQZUser
{
public:
    bool ParseUserInfo(const QJsonObject& json) override;
    quint64 GetRelId() const override { return m_relId; }
    quint64 GetUID() const override { return m_uid; }
    QString GetLoginName() const override { return m_loginName; }
    QString GetNickName() const override { return m_nickName; }
    void SetNickName(QString name) override;
    QString GetRealName() const override { return m_fullName; }
    int GetSex() const override { return m_sex; }
    QString GetHeadImg() const override { return m_headImage; }
    int GetRoleStyle() const override { return m_roleStyle; }
    int GetUserType() const override { return m_userKind; }
    int GetOccup() const override { return m_occup; }
    // Works on the record in place, so pointers to it stay valid while the values behind them
    // change.
    void Reset() override;
    QString GetType() const override { return m_type; }
    QString GetChatToken() const override { return m_chatToken; }
    QString GetSsoToken() const override { return m_ssoToken; }
    QString GetUserOccup() const override { return m_userOccup; }
    QString GetTeaGroup() const override { return m_teacherGroup; }
    bool IsBuy() const override { return m_isBuy; }
    // Returns the stored text and builds nothing on the call, so a field changed later shows here
    // once the text is rebuilt.
    QString GetUserInfoJson() const override { return m_userJson; }
    void SetIsBuy(bool buy) override;
    int GetAccentSwitch() const override { return m_accentSwitch; }
    void ResetAccentSwitch() override;
    int GetIntValue(int kind) const override;

    // (role << 56) | id, the role taken as a signed 64-bit value.
    static quint64 MakeUid(int role, quint64 id);
    // The user kind of a role style in the teacher client.
    static int UserKindOfRole(int roleStyle);

private:
    bool ParseTeacherForm(const QJsonObject& json);
    bool ParseStudentForm(const QJsonObject& json);
    void BuildUserJson();

    quint64 m_uid = 0;
    quint64 m_relId = 0;
    bool m_isAdmin = false;
    QString m_loginName;
    QString m_nickName;
    QString m_fullName;
    QString m_pwdToken;
    QString m_headImage;
    QString m_type;
    QString m_chatToken;
    QString m_ssoToken;
    // Starts at -1 so that an unset role differs from role 0.
    int m_roleStyle = -1;
    int m_userKind = 0;
    int m_customerType = 0;
    int m_sex = 1;
    int m_occup = 0;
    QString m_userOccup;
    // Starts as the text "0", so a test for empty does not tell that no group was read.
    QString m_teacherGroup = QStringLiteral("0");
    bool m_isBuy = false;
    QString m_userImage;
    QString m_userJson;
    int m_accentSwitch = 0;
};
