#pragma once

#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"

#include <QMap>

// A signed-in user with the few facts the room service reads.
class FakeUser final : public IQZUser
{
public:
    // The top eight bits carry a number of their own, here 0, and the low 56 bits the id. GetRelId
    // masks the top off: (2 << 56) | 1001 still gives 1001.
    quint64 uid = (quint64(0) << 56) | 1001;
    int roleStyle = 0;
    int admin = 0;
    int userType = 0; // 1: a teacher
    int accentSwitch = 0;
    int accentResets = 0;

    bool ParseUserInfo(const QJsonObject&) override { return false; }
    quint64 GetRelId() const override { return uid & 0x00FFFFFFFFFFFFFFull; }
    quint64 GetUID() const override { return uid; }
    QString GetLoginName() const override { return {}; }
    QString GetNickName() const override { return QStringLiteral("nick"); }
    void SetNickName(QString) override {}
    QString GetRealName() const override { return {}; }
    int GetSex() const override { return 1; }
    QString GetHeadImg() const override { return {}; }
    int GetRoleStyle() const override { return roleStyle; }
    int GetUserType() const override { return userType; }
    int GetOccup() const override { return 0; }
    void Reset() override {}
    QString GetType() const override { return {}; }
    QString GetChatToken() const override { return {}; }
    QString GetSsoToken() const override { return {}; }
    QString GetUserOccup() const override { return {}; }
    QString GetTeaGroup() const override { return {}; }
    bool IsBuy() const override { return false; }
    QString GetUserInfoJson() const override { return {}; }
    void SetIsBuy(bool) override {}
    int GetAccentSwitch() const override { return accentSwitch; }
    void ResetAccentSwitch() override
    {
        // Counted even when the switch is already 0, so a test sees a reset that changes nothing.
        ++accentResets;
        accentSwitch = 0;
    }
    // Kind 4 reads admin; other kinds give 0.
    int GetIntValue(int kind) const override { return kind == 4 ? admin : 0; }
};

// A course of a given style, key and demo flag; integer properties by key.
class FakeCourse final : public QZCourse
{
public:
    FakeCourse(int style, quint64 id, bool demo = false) : m_style(style), m_id(id), m_demo(demo) {}

    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return MakeKey(m_style, m_id); }
    quint64 GetId() const override { return m_id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(m_style); }
    bool IsDemoClassRoom() const override
    {
        ++demoAsked;
        return m_demo;
    }
    // An unset key 10003 reads as -1, other unset keys as 0. To get 0 for 10003 a test must store
    // it.
    int GetIntValue(unsigned key) const override { return ints.value(key, key == 10003 ? -1 : 0); }
    quint64 GetInt64Value(unsigned key) const override { return int64s.value(key, 0); }
    QString GetUsePoint() const override { return usePoint; }
    int GetCourseTypeEx() const override { return typeEx; }
    // Writes a field inherited from QZCourse, in seconds.
    void SetStartTime(qint64 secondsSinceEpoch) { m_startTime = secondsSinceEpoch; }

    QString usePoint;
    int typeEx = 0;
    QMap<unsigned, int> ints;
    QMap<unsigned, quint64> int64s;
    // Mutable because the const IsDemoClassRoom increments it.
    mutable int demoAsked = 0;

private:
    int m_style;
    quint64 m_id;
    bool m_demo;
};

class FakeRoom final : public IQZRoom
{
public:
    bool GetFeatures(QString& features) override
    {
        features = QStringLiteral("a;b");
        return true;
    }
};
