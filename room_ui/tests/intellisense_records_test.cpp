// The intellisense records and their list, and the state manager's signal
// sequences for first, repeated, changed and reset records.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "helpers/LogLines.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "helpers/SvcRecordingManagers.h"
#include "room_ui/IntelliSenseMgr.h"
#include "room_ui/IntelliSenseRecords.h"
#include "room_ui/IntellisenseWidgets.h"
#include "room_ui/ModelIntellisenseBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ViewIntellisenseBase.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QTranslator>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using W = IntelliSenseQZState;

// A member's JSON with every state 0 except the overrides ("group/key").
QString MemberJson(quint64 uid, const QMap<QString, int>& overrides = {}, const QStringList& drop = {})
{
    // All five groups are present, so a call without arguments gives a record that parses and
    // judges normal. The exception to the zeros is isopen, which starts at 2.
    QJsonObject groups{
        {"mic", QJsonObject{{"right", 0}, {"isopen", 2}, {"datastate", 0}}},
        {"camera", QJsonObject{{"right", 0}, {"isopen", 2}, {"datastate", 0}}},
        {"speaker", QJsonObject{{"isopen", 2}, {"datastate", 0}}},
        {"hardware", QJsonObject{{"cpu", 0}, {"memory", 0}}},
        {"net", QJsonObject{{"uplinkpacketloss", 0},
                            {"downlinkpacketloss", 0},
                            {"remotecamerastate", 0},
                            {"remotemicstate", 0},
                            {"audiodely", 0},
                            {"netdatastate", 0}}},
    };
    // A key such as "hardware/cpu" is split at the slash and must have both parts, since parts[1]
    // is read unchecked. QJsonObject gives its values out as copies, so the changed group has to
    // be inserted again or the override would be lost.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const QStringList parts = it.key().split('/');
        QJsonObject group = groups.value(parts[0]).toObject();
        group.insert(parts[1], it.value());
        groups.insert(parts[0], group);
    }
    // Dropping comes after the overrides: an override inserts its group again, so the other order
    // could bring a dropped group back.
    for (const QString& name : drop) {
        groups.remove(name);
    }
    // The uid goes in last, so neither argument can replace or remove it. As text it keeps all 64
    // bits, while a JSON number held as a double is exact only up to 2^53.
    groups.insert("uid", QString::number(uid));
    return QString::fromUtf8(QJsonDocument(groups).toJson(QJsonDocument::Compact));
}

std::shared_ptr<QZIntelliSense> Record(quint64 uid, int abnormalCpu, bool self = true)
{
    auto record = std::make_shared<QZIntelliSense>();
    record->Parse(MemberJson(uid, {{"hardware/cpu", abnormalCpu}}), self, false, 1);
    return record;
}

// ---------------------------------------------------------------- records

TEST(IntelliSenseRecords, ParseReadsGroupsAndJudgesByWhoseRecordItIs)
{
    // The result of Parse and the judgement are separate. A text with a uid but without its
    // speaker group fails and still counts as abnormal (false, 1), while an empty text, broken
    // JSON or a missing uid fails with 0. For the processor value 1, an own record counts it in
    // style 0, a teacher's ignores it in style 1, and for anybody else the style decides: 1
    // counts, 0 does not.
    struct Case
    {
        const char* what;
        QString text;
        bool self;
        bool teacher;
        int style;
        bool ok;
        int abnormal;
    } cases[] = {
        {"all normal", MemberJson(7), true, false, 1, true, 0},
        {"no speaker group", MemberJson(7, {}, {"speaker"}), true, false, 1, false, 1},
        {"no speaker, teacher's", MemberJson(7, {}, {"speaker"}), false, true, 0, false, 1},
        {"processor only, own", MemberJson(7, {{"hardware/cpu", 1}}), true, false, 0, true, 1},
        {"processor only, teacher's", MemberJson(7, {{"hardware/cpu", 1}}), false, true, 1, true, 0},
        {"processor only, style 1", MemberJson(7, {{"hardware/cpu", 1}}), false, false, 1, true, 1},
        {"processor only, style 0", MemberJson(7, {{"hardware/cpu", 1}}), false, false, 0, true, 0},
        {"camera data 2, closed", MemberJson(7, {{"camera/datastate", 2}, {"camera/isopen", 3}}), false, true,
         0, true, 0},
        {"microphone data 2, closed", MemberJson(7, {{"mic/datastate", 2}, {"mic/isopen", 3}}), false, true,
         0, true, 1},
        {"values as text",
         QStringLiteral(R"({"uid":"7","mic":{"datastate":"0","isopen":2,"right":0},)"
                        R"("camera":{},"speaker":{"isopen":2,"datastate":0},"hardware":{},)"
                        R"("net":{"netdatastate":0}})"),
         false, true, 0, true, 0},
        {"empty", QString(), true, false, 1, false, 0},
        {"not JSON", QStringLiteral("{uid"), true, false, 1, false, 0},
        {"no uid", QStringLiteral(R"({"mic":{}})"), true, false, 1, false, 0},
    };
    for (const Case& c : cases) {
        QZIntelliSense record;
        EXPECT_EQ(record.Parse(c.text, c.self, c.teacher, c.style), c.ok) << c.what;
        EXPECT_EQ(record.GetAbnormal(), c.abnormal) << c.what;
    }
    QZIntelliSense partial;
    // The uid survives the failed parse, but the 3 given for mic/isopen does not reach the record,
    // although the mic group itself is intact.
    ASSERT_FALSE(partial.Parse(MemberJson(7, {{"mic/isopen", 3}}, {"net"}), true, false, 1));
    EXPECT_EQ(partial.GetUid(), 7u);
    EXPECT_EQ(partial.GetMic().isOpen, kIntelliSenseUnknown) << "nothing is read while a group is missing";
}

TEST(IntelliSenseRecords, ListOrderFindRemoveAndWhoIsWarned)
{
    IntelliSenseList list;
    // Index -1 appends, so the list starts as 1, 2, 3.
    for (quint64 uid : {1, 2, 3}) {
        ASSERT_TRUE(list.Insert(Record(uid, 0), -1));
    }
    EXPECT_FALSE(list.Insert(nullptr, 0));
    const auto late = Record(9, 0);
    ASSERT_TRUE(list.Insert(late, 5));
    std::shared_ptr<QZIntelliSense> at;
    list.At(3, &at);
    EXPECT_EQ(at, late) << "index 5 of 4 appends";
    list.At(9, &at);
    EXPECT_EQ(at, late) << "out of range leaves the output";

    // Equal uids may stand in the list together. It now reads 2, 1, 2, 3, 9 with first2 in front;
    // Find(2) gives the one at index 2, and Remove(2) takes the one at index 0, leaving 1, 2, 3,
    // 9.
    const auto first2 = Record(2, 1);
    ASSERT_TRUE(list.Insert(first2, 0));
    std::shared_ptr<QZIntelliSense> found;
    list.Find(2, &found);
    EXPECT_NE(found, first2) << "Find gives the later record";
    list.Remove(2);
    list.Find(2, &found);
    list.At(0, &at);
    EXPECT_EQ(at->GetUid(), 1u) << "Remove drops the earlier one";
    EXPECT_EQ(list.Count(), 4);

    // Who is warned: every abnormal record counts outside the group styles;
    // in them only the own (for a student) and the teacher's.
    IntelliSenseList warn;
    warn.SetOwnId(10);
    warn.SetTeacherId(20);
    warn.Insert(Record(30, 1), -1);
    struct Case
    {
        int style;
        int role;
        bool warned;
    } cases[] = {{0, 64, true}, {16, 64, false}, {16, 1, false}, {9, 0, false}, {126, 192, false}};
    for (const Case& c : cases) {
        warn.SetClassStyle(c.style);
        warn.SetOwnRole(c.role);
        EXPECT_EQ(warn.AnyAbnormal(), c.warned) << c.style << "/" << c.role;
    }
    warn.Insert(Record(10, 1), -1);
    // Style 2 behaves as a group style, so the abnormal record of 30 does not count. Role 0 is
    // warned through the own record 10; role 1 is not, as no record of 20 is there yet.
    warn.SetClassStyle(2);
    warn.SetOwnRole(0);
    EXPECT_TRUE(warn.AnyAbnormal()) << "a student's own record";
    warn.SetOwnRole(1);
    EXPECT_FALSE(warn.AnyAbnormal()) << "a teacher looks at the teacher's record only";
    warn.SetOwnRole(64);
    // The teacher's abnormal record is now present as well, so the false comes from role 64
    // itself. That holds here in style 2; in style 0 the first row above warns the same role.
    warn.Insert(Record(20, 1), 0);
    EXPECT_FALSE(warn.AnyAbnormal()) << "course consultants are never warned";
    EXPECT_FALSE(IntelliSenseList().AnyAbnormal());
}

// ---------------------------------------------------------------- manager

struct ManagerLog
{
    // Three signals go into one list, so their order relative to each other is compared too. The
    // lambdas capture this and no receiver object ends the connections, so the manager must not
    // emit after the log is destroyed.
    explicit ManagerLog(CServiceIntelliSenseMgr& mgr)
    {
        QObject::connect(
            &mgr, &CServiceIntelliSenseMgr::OnIntelliSenseStateChange,
            [this](USERID uid, EISDERVICETYPE t, EISSTATE s, EISSUBSTATE u, EISUSERSTATE m) {
                lines << QStringLiteral("state %1 %2 %3 %4 %5").arg(uid).arg(t).arg(s).arg(u).arg(m);
            });
        QObject::connect(&mgr, &CServiceIntelliSenseMgr::OnClassRoomIntelliSenseChange,
                         [this](EISUSERSTATE s) { lines << QStringLiteral("room %1").arg(s); });
        QObject::connect(
            &mgr, &CServiceIntelliSenseMgr::OnClassRoomUserIntelliSenseChange,
            [this](USERID uid, EISUSERSTATE s) { lines << QStringLiteral("member %1 %2").arg(uid).arg(s); });
    }
    QStringList Take()
    {
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;
};

TEST(IntelliSenseManager, SignalSequencesOfFirstSameChangedAndResetRecords)
{
    CServiceIntelliSenseMgr mgr;
    mgr.SetSelfRole(0);
    mgr.SetClassStyle(0);
    ManagerLog log(mgr);
    // A first record reports each service type from 0 to 5, then the room, then the member. For
    // type 1 the data state 1 and the open state 3 give "1 1 3"; types 3 to 5 have no open state
    // and show 100. The last number judges the whole member, so it is 1 on the lines of normal
    // devices as well.
    ASSERT_TRUE(mgr.AddIntelliSense(MemberJson(5, {{"mic/datastate", 1}, {"mic/isopen", 3}}), true, false));
    EXPECT_EQ(log.Take(),
              (QStringList{"state 5 0 0 2 1", "state 5 1 1 3 1", "state 5 2 0 2 1", "state 5 3 0 100 1",
                           "state 5 4 0 100 1", "state 5 5 0 100 1", "room 1", "member 5 1"}));
    ASSERT_TRUE(mgr.AddIntelliSense(MemberJson(5, {{"mic/datastate", 1}, {"mic/isopen", 3}}), true, false));
    EXPECT_EQ(log.Take(), QStringList{"member 5 1"});

    // The camera permission changed: the new permission is the sub-state;
    // only the open state: the new open state.
    ASSERT_TRUE(mgr.AddIntelliSense(MemberJson(5, {{"camera/right", 1}}), true, false));
    EXPECT_EQ(log.Take(), (QStringList{"state 5 0 0 1 0", "state 5 1 0 2 0", "room 0", "member 5 0"}));
    // The permission stays 1, so the sub-state is the open state 3. The room was at 0 already and
    // gets no line.
    ASSERT_TRUE(mgr.AddIntelliSense(MemberJson(5, {{"camera/right", 1}, {"camera/isopen", 3}}), true, false));
    EXPECT_EQ(log.Take(), (QStringList{"state 5 0 0 3 0", "member 5 0"}));

    EXPECT_FALSE(mgr.AddIntelliSense(QString(), true, false));
    EXPECT_FALSE(mgr.AddIntelliSense(MemberJson(5, {}, {"net"}), true, false));
    EXPECT_TRUE(log.Take().isEmpty()) << "a refused text changes nothing";

    std::shared_ptr<QZIntelliSense> out = Record(77, 0);
    const auto before = out;
    mgr.FindIntelliSense(0, &out);
    EXPECT_EQ(out, before);
    mgr.FindIntelliSense(5, &out);
    EXPECT_EQ(out->GetUid(), 5u);

    // A reset sends 100 as state and sub-state for all six types and removes the record. The room
    // and member pair comes twice in the expected sequence.
    mgr.ResetIntelliSenseState(5);
    EXPECT_EQ(log.Take(), (QStringList{"state 5 0 100 100 0", "state 5 1 100 100 0", "state 5 2 100 100 0",
                                       "state 5 3 100 100 0", "state 5 4 100 100 0", "state 5 5 100 100 0",
                                       "room 0", "member 5 0", "room 0", "member 5 0"}));
    EXPECT_EQ(mgr.Count(), 0);
}

} // namespace
