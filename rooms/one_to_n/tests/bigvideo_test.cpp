// The one-to-N big video in the real dialog: the stored "BigVideo_" entry
// enlarges and restores the tile on a student's client only from a teacher
// and only while the teacher is in the room; the teacher's leaving restores.
#include "Media1VN.h"
#include "Room1VNFixture.h"
#include "helpers/LogLines.h"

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
        big->OnConsistentStorageNotify(room.course.id, 0, writer, key, value);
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
