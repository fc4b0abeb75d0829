/*
 * Fills the single RoomFactories instance with creators for recording fakes before each test, and
 * waits for closed rooms and empties it afterwards. The creators capture the fixture and write to
 * its log, so they must not run once it is gone. A derived fixture with its own SetUp or TearDown
 * has to call these as well.
 */
#pragma once

#include "RecordingFaces.h"
#include "RoomLog.h"
#include "RoomTestRecords.h"
#include "ServiceQZRoom.h"

#include <gtest/gtest.h>
#include <memory>

// Every room kind made of recording fakes that log their kind, and the
// three capture sources; the factories are cleared afterwards.
class RoomFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RoomFactories& f = RoomFactories::Instance();
        for (RoomKind kind :
             {RoomKind::OneToOne, RoomKind::OneToOneDemo, RoomKind::OneToManyDemo, RoomKind::SmallClass,
              RoomKind::Lecture, RoomKind::OneToN, RoomKind::DeviceTest, RoomKind::OpenClass}) {
            f.SetRoomKind(
                kind,
                [this, kind](const IQZUser*, const IQZCourse* course) -> IRoomMediaManager* {
                    calls.Add(QStringLiteral("new media %1").arg(RoomKindName(kind)));
                    // Only the DeviceTest kind gets a media manager whose AsTest is not null. The
                    // raw pointer goes to the caller; the fixture never deletes it.
                    return new RecordingMedia(calls, course->GetCourseStyle(), kind == RoomKind::DeviceTest);
                },
                [this, kind](const IQZUser*, const IQZCourse*, const IQZRoom*) -> IRoomSinkManager* {
                    calls.Add(QStringLiteral("new sink %1").arg(RoomKindName(kind)));
                    auto* sink = new RecordingSink(calls);
                    lastSink = sink;
                    return sink;
                });
        }
        f.SetCapture(CaptureKind::ScreenSharing, [this] {
            auto c = QSharedPointer<RecordingCapture>::create(calls, "screen");
            screen = c;
            return c;
        });
        f.SetCapture(CaptureKind::CourseWareRecording, [this] {
            auto c = QSharedPointer<RecordingCapture>::create(calls, "courseware");
            courseware = c;
            return c;
        });
        f.SetCapture(CaptureKind::WindowRecord, [this] {
            auto c = QSharedPointer<RecordingCapture>::create(calls, "window");
            window = c;
            return c;
        });
    }
    void TearDown() override
    {
        // A room closed in the test ends on a thread of its own: it ends
        // while what it reports to is still here.
        EXPECT_TRUE(FinishRoomEnds(20000));
        RoomFactories::Instance().Clear();
    }

    CallLog calls;
    RoomLog log;
    FakeUser user;
    FakeRoom roomDescriptor;
    // The newest sink, not owned and not reset when the sink is deleted, so use it only while its
    // room is alive.
    RecordingSink* lastSink = nullptr;
    // Weak, so the fixture does not keep a source alive: it turns null once the last owner lets
    // go, which lets a test check the release.
    QWeakPointer<RecordingCapture> screen;
    QWeakPointer<RecordingCapture> courseware;
    QWeakPointer<RecordingCapture> window;
};

// Keeps the low 32 bits as a signed number, so the text can be negative: 0xFFFFFFFF gives "-1".
// Addresses that differ only in the upper half give the same text.
inline QString AddressOf(const void* p)
{
    return QString::number(static_cast<qint32>(reinterpret_cast<quintptr>(p)));
}
