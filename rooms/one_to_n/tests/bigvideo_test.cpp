// The one-to-N big video in the real dialog: the stored "BigVideo_" entry
// enlarges and restores the tile on a student's client only from a teacher
// and only while the teacher is in the room; the teacher's leaving restores.
#include "Media1VN.h"
#include "Room1VNFixture.h"
#include "helpers/LogLines.h"
#include "helpers/RoutingArea.h"

#include <gtest/gtest.h>

using namespace room1vntest;

namespace {

constexpr quint64 kTeacherWriter = (quint64(1) << 56) | kTeacher;

} // namespace

TEST(BigVideo1VN, EntriesCountFromTheTeacherWhileTheTeacherIsIn)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.dialog->resize(1280, 800);
    room.dialog->show();
    room.InitAreas();
    auto* big = room.Area(2)->FindModel<ModelBigVideo1VN>();
    ASSERT_NE(big, nullptr);
    const QString key = QStringLiteral("BigVideo_%1").arg(kTeacherWriter);
    const auto entry = [&](quint64 writer, const QString& value) {
        RoutingArea::StoreThrough(*room.Area(2), writer, key, value);
    };

    // No teacher in the room: nothing.
    entry(kTeacherWriter, QStringLiteral("1"));
    EXPECT_FALSE(big->IsBigVideo());
    big->OnTeacherEnterRoom({});
    ASSERT_TRUE(big->IsTeacherPresent());
    // Another member's entry, an empty value and a word: nothing.
    entry(20001, QStringLiteral("1"));
    entry(kTeacherWriter, QString());
    entry(kTeacherWriter, QStringLiteral("big"));
    EXPECT_FALSE(big->IsBigVideo());
    entry(kTeacherWriter, QStringLiteral("1"));
    EXPECT_TRUE(big->IsBigVideo());
    entry(kTeacherWriter, QStringLiteral("0"));
    EXPECT_FALSE(big->IsBigVideo());

    // Big when the teacher leaves: restored.
    entry(kTeacherWriter, QStringLiteral("1"));
    ASSERT_TRUE(big->IsBigVideo());
    big->OnTeacherLeaveRoom({});
    EXPECT_FALSE(big->IsBigVideo());
    // User data 111 changes nothing on the screen here.
    big->OnTeacherEnterRoom({});
    big->OnUserDefineDataNotify(room.course.id, kTeacherWriter, ModelBigVideoBase::kZoomInKey, QString());
    big->OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 0);
    EXPECT_FALSE(big->IsBigVideo());
}

TEST(BigVideo1VN, TheTeachersZoomIsStoredForTheClass)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    room.InitAreas();
    auto* big = room.Area(2)->FindModel<ModelBigVideo1VN>();
    ASSERT_NE(big, nullptr);
    LogLines log;
    big->slotZoomInVideo();
    big->slotRestoreVideo();
    EXPECT_EQ(log.Count(QStringLiteral("SendStudentZoomInBigVideo BigVideo_%1  1").arg(kTeacher)), 1);
    EXPECT_EQ(log.Count(QStringLiteral("SendStudentRestoreBigVideo BigVideo_%1  0").arg(kTeacher)), 1);
}

// The class storage hands the teacher its own entries back, and another
// teacher-role member's entry reaches it too: neither is stored again once
// the screen shows it, so no entry goes round the class for ever.
TEST(BigVideo1VN, TheTeachersOwnEntriesComingBackAreNotStoredAgain)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    room.dialog->resize(1280, 800);
    room.dialog->show();
    room.InitAreas();
    auto* big = room.Area(2)->FindModel<ModelBigVideo1VN>();
    ASSERT_NE(big, nullptr);
    const QString key = QStringLiteral("BigVideo_%1").arg(kTeacher);
    const auto entry = [&](quint64 writer, const QString& value) {
        big->OnConsistentStorageNotify(room.course.id, 1, writer, key, value);
    };
    const QString stored1 = QStringLiteral("SendStudentZoomInBigVideo BigVideo_%1  1").arg(kTeacher);
    const QString stored0 = QStringLiteral("SendStudentRestoreBigVideo BigVideo_%1  0").arg(kTeacher);
    LogLines log;
    big->slotZoomInVideo();
    ASSERT_TRUE(big->IsBigVideo());
    entry(kTeacherWriter, QStringLiteral("1"));
    entry(kTeacher, QStringLiteral("1"));
    EXPECT_TRUE(big->IsBigVideo());
    EXPECT_EQ(log.Count(stored1), 1);
    big->slotRestoreVideo();
    entry(kTeacherWriter, QStringLiteral("0"));
    EXPECT_FALSE(big->IsBigVideo());
    EXPECT_EQ(log.Count(stored0), 1);

    // An assistant's zoom: applied and passed on once; the same entry again
    // and its echo change nothing.
    constexpr quint64 kAssistant = (quint64(4) << 56) | 30001;
    entry(kAssistant, QStringLiteral("1"));
    EXPECT_TRUE(big->IsBigVideo());
    entry(kAssistant, QStringLiteral("1"));
    entry(kTeacherWriter, QStringLiteral("1"));
    EXPECT_EQ(log.Count(stored1), 2);
    entry(kAssistant, QStringLiteral("0"));
    entry(kAssistant, QStringLiteral("0"));
    EXPECT_FALSE(big->IsBigVideo());
    EXPECT_EQ(log.Count(stored0), 2);
}
