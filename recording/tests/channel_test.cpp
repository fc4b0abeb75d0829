// Two engines of one process, main and work role, over a real local socket:
// the render channel, the caches and the OSR switch.
#include "EngineRig.h"
#include "common/AppPaths.h"
#include "ipc/RenderFrameHeader.h"
#include "ipc/SharedSegment.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::WaitFor;

namespace {

// Fixture with both roles in one process: main takes role 0 and makes the connection point, work
// takes role 1 and connects to it. Frames travel through shared segments, notices over the socket.
// The reader's callback runs on its own thread, so frames is touched under lock.
struct Pair : ::testing::Test
{
    void SetUp() override
    {
        // Isolation comes before either engine exists, so that no segment of another test or run
        // is met.
        rig::IsolateSegments();
        server = rig::UniqueServer();
        main = std::make_unique<IPCMessageEngineSocketImpl>();
        main->setMsgObserver(&mainSeen);
        ASSERT_TRUE(main->init(rig::Param(0, server)));
        work = std::make_unique<IPCMessageEngineSocketImpl>();
        work->setMsgObserver(&workSeen);
        ASSERT_TRUE(work->init(rig::Param(1, server)));
        // The connection is made asynchronously. Tests may push or send straight away because the
        // set-up ends only once main has seen the work client.
        ASSERT_TRUE(WaitFor([&] { return main->workClientConnected(); }, 10000));
    }
    void TearDown() override
    {
        // The reader's callback writes into this fixture, so it is stopped first, while lock and
        // frames still exist. The engines then go in the reverse of the order in which they were
        // made.
        main->stopRenderDataCallback();
        work.reset();
        main.reset();
    }

    // A frame of one colour (red, green, blue) pushed by the work engine.
    void Push(int width, int height, uint32_t rgb)
    {
        // The buffer is a member because the frame only borrows its address. A local one would be
        // gone if anything looked at the frame after this method returned.
        pixels.assign(size_t(width) * size_t(height) * 4, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // The lowest byte of rgb goes first: 0x3366cc is laid down as cc, 66, 33, ff. Read
            // puts the bytes together the same way round, so the colours compare as whole numbers.
            pixels[i] = uint8_t(rgb);
            pixels[i + 1] = uint8_t(rgb >> 8);
            pixels[i + 2] = uint8_t(rgb >> 16);
            pixels[i + 3] = 0xff;
        }
        auto frame = std::make_shared<SIPCRenderFrame>();
        frame->width = width;
        frame->height = height;
        frame->data_len = width * height * 4;
        frame->data = pixels.data();
        work->pushRenderFrame(frame);
    }

    // What is kept of a delivered frame: its size and its first pixel. One pixel is enough because
    // Push fills the whole frame with one colour.
    struct Seen
    {
        int width = 0;
        int height = 0;
        uint32_t rgb = 0;
    };
    // Starts the reader; frames it delivers land in frames (reader thread).
    void Read(int fps = 20)
    {
        main->startRenderDataCallback(fps, [this](std::shared_ptr<SIPCRenderFrame> f) {
            std::lock_guard<std::mutex> g(lock);
            // The values are copied out during the call, so no test depends on how long the
            // frame's pixels stay readable.
            frames.push_back(
                {f->width, f->height, uint32_t(f->data[2]) << 16 | uint32_t(f->data[1]) << 8 | f->data[0]});
        });
    }
    bool SawFrame(int width, int height, uint32_t rgb)
    {
        // Looks at the newest frame only. Older frames of another size or colour may have come
        // first, and repeats of the wanted one do no harm.
        return WaitFor(
            [&] {
                std::lock_guard<std::mutex> g(lock);
                return !frames.empty() && frames.back().width == width && frames.back().height == height &&
                       frames.back().rgb == rgb;
            },
            10000);
    }
    // Reads the header a segment holds at this moment, past both engines, to check what the reader
    // would find there.
    static SIPCRenderFrame HeaderOf(int index)
    {
        SharedSegment sm(renderframe::SegmentKey(index));
        SIPCRenderFrame header;
        // A mark that no test expects: it is still there if the segment cannot be attached or
        // locked, so the failure shows as -99 and not as a plausible index.
        header.sm_index = -99;
        if (sm.attach()) {
            // The header is read under the segment's lock, as the work engine may be writing it
            // from its side.
            SegmentLock locked(sm);
            if (locked) {
                renderframe::ReadHeader(static_cast<const uint8_t*>(sm.data()), header);
            }
        }
        return header;
    }

    QString server;
    // The observers are declared ahead of the engines that hold their addresses, so they also
    // outlive them when members are destroyed in reverse order.
    rig::Observer mainSeen;
    rig::Observer workSeen;
    std::unique_ptr<IPCMessageEngineSocketImpl> main;
    std::unique_ptr<IPCMessageEngineSocketImpl> work;
    std::vector<uint8_t> pixels;
    std::mutex lock;
    std::vector<Seen> frames;
};

} // namespace

TEST_F(Pair, FirstFrameMovesBothSidesToSegmentOne)
{
    Read();
    Push(1280, 720, 0x3366cc);
    EXPECT_EQ(work->segmentIndex(), 1);
    // 1280 x 720 x 4 gives 3686400 bytes of pixels. The other 28 bytes of the segment are for the
    // header.
    EXPECT_EQ(work->segmentSize(), 3686428);
    EXPECT_EQ(HeaderOf(0).sm_index, 1) << "segment 0 tells where the frames went";
    EXPECT_EQ(HeaderOf(0).data_len, 3686400);
    // Segment 1 names itself, which tells a reader that has arrived there to stay. Segment 0 names
    // another one and so sends it on.
    EXPECT_EQ(HeaderOf(1).sm_index, 1);
    ASSERT_TRUE(SawFrame(1280, 720, 0x3366cc));
    EXPECT_EQ(main->segmentIndex(), 1);
    // A new size moves both on again.
    Push(640, 360, 0x00ff00);
    // The new size needs another segment, and the reader, by now at segment 1, has to be led on
    // from there and not from segment 0.
    EXPECT_EQ(work->segmentIndex(), 2);
    ASSERT_TRUE(SawFrame(640, 360, 0x00ff00));
    EXPECT_EQ(main->segmentIndex(), 2);
}

// A tool started again after the first one moved on to its frame segment:
// where the new one's frames go is told through segment 0, which both of
// the old ones had left, before the reader looks there again.
TEST_F(Pair, ARestartedToolsFramesAreFoundThroughTheFirstSegment)
{
    Read();
    Push(1280, 720, 0x3366cc);
    ASSERT_TRUE(SawFrame(1280, 720, 0x3366cc));
    ASSERT_EQ(main->segmentIndex(), 1);
    main->stopRenderDataCallback();
    work.reset();
    // The old connection must be seen to end first. Otherwise the wait for the new client below
    // could be satisfied by the old one.
    ASSERT_TRUE(WaitFor([&] { return !main->workClientConnected(); }, 10000));

    work = std::make_unique<IPCMessageEngineSocketImpl>();
    ASSERT_TRUE(work->init(rig::Param(1, server)));
    ASSERT_TRUE(WaitFor([&] { return main->workClientConnected(); }, 10000));
    Push(1280, 720, 0xcc6633);
    // The exact number is left open. What matters is that the frames are not in segment 0 and that
    // its header names the segment they are in.
    EXPECT_NE(work->segmentIndex(), 0);
    EXPECT_EQ(HeaderOf(0).sm_index, work->segmentIndex());
    // The reader starts only after the new tool's notice has arrived, so its first look already
    // has a frame to find.
    ASSERT_TRUE(WaitFor([&] { return main->newFrameWaiting(); }, 10000));
    Read();
    // The colour differs from the first tool's, so a frame left in the list from the first reader
    // cannot pass for the new one.
    EXPECT_TRUE(SawFrame(1280, 720, 0xcc6633));
}

// Two clients of one user on one machine, each in its own session (runtime
// folder) with its own tool: neither meets the other's segments.
TEST(Segments, TwoSessionsOfOneUserEachHaveTheirOwn)
{
    rig::IsolateSegments();
    // Kept apart from the value because an unset variable and an empty one both read back as an
    // empty array, and the restore must tell them apart.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir one;
    QTemporaryDir two;
    ASSERT_TRUE(one.isValid() && two.isValid());
    qputenv("XDG_RUNTIME_DIR", one.path().toLocal8Bit());
    // The key is built after the variable changes, and the first segment stays attached while the
    // second is made. With equal names the second create would be refused.
    SharedSegment first(renderframe::SegmentKey(0));
    const bool madeFirst = first.create(64);
    qputenv("XDG_RUNTIME_DIR", two.path().toLocal8Bit());
    SharedSegment second(renderframe::SegmentKey(0));
    const bool madeSecond = second.create(64);
    // The results are already held in madeFirst and madeSecond, so the environment is put back
    // before they are checked and other tests get it as it was.
    if (wasSet) {
        qputenv("XDG_RUNTIME_DIR", saved);
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_TRUE(madeFirst) << first.errorString().toStdString();
    EXPECT_TRUE(madeSecond) << second.errorString().toStdString();
    EXPECT_NE(first.name(), second.name());
}

// Two users on one machine, each with a recording: the other user's
// segments are not this one's, so both make their own first segment.
TEST(Segments, TwoUsersOnOneMachineEachHaveTheirOwn)
{
    TAVLO_SKIP_UNLESS_ROOT("a second user needs root to become");
    char shared[] = "/tmp/segments-XXXXXX";
    ASSERT_NE(::mkdtemp(shared), nullptr);
    // mkdtemp makes a folder for its owner alone. Mode 01777 lets the second user create files
    // there too, and the sticky bit keeps each user from removing the other's.
    ASSERT_TRUE(testsupport::SetFolderMode(QString::fromLocal8Bit(shared), 01777));
    // Set before the fork, so both processes inherit the same folder.
    qputenv("TMPDIR", shared);
    // made carries the child's result to the parent. done keeps the child, and with it the child's
    // segment, alive until the parent has made its own.
    int made[2];
    int done[2];
    ASSERT_EQ(0, ::pipe(made));
    ASSERT_EQ(0, ::pipe(done));
    const pid_t other = ::fork();
    if (other == 0) {
        char ok = 0;
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group any more.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            SharedSegment theirs(renderframe::SegmentKey(0));
            ok = theirs.create(64) ? 1 : 0;
            (void)!::write(made[1], &ok, 1);
            (void)!::read(done[0], &ok, 1);
        } else {
            (void)!::write(made[1], &ok, 1);
        }
        ::_exit(0);
    }
    char theirs = 0;
    // The read blocks until the child has reported, so the parent's create below runs while the
    // other user's segment exists.
    ASSERT_EQ(1, ::read(made[0], &theirs, 1));
    EXPECT_EQ(theirs, 1) << "the other user made its segment";
    SharedSegment mine(renderframe::SegmentKey(0));
    EXPECT_TRUE(mine.create(64)) << mine.errorString().toStdString();
    // The key depends on the user id: the default one, for this user, must differ from the one for
    // 65534.
    EXPECT_NE(renderframe::SegmentKey(0), renderframe::SegmentKey(0, 65534));
    const char go = 1;
    (void)!::write(done[1], &go, 1);
    ::waitpid(other, nullptr, 0);
    // Detached by hand so that the segment is gone before its folder is removed. At the end of the
    // scope it would be too late.
    mine.detach();
    for (int fd : {made[0], made[1], done[0], done[1]}) {
        ::close(fd);
    }
    QDir(QString::fromLocal8Bit(shared)).removeRecursively();
    // TMPDIR still names the folder that has just been removed, so the isolation is set up anew.
    rig::IsolateSegments();
}

// Another user who makes the segments' names first, from all they can know
// of this user's (the uid, the runtime folder's path), leaves the channel
// as it was: the names rest on the session's secret, an owner-only file.
struct Squatted : Pair
{
    void SetUp() override
    {
        TAVLO_SKIP_UNLESS_ROOT("another user needs root to become");
        rig::IsolateSegments();
        QStringList guesses;
        const QString folder =
            QCryptographicHash::hash(AppPaths::RuntimeDir().toUtf8(), QCryptographicHash::Sha1)
                .toHex()
                .left(8);
        // Two guesses for each index: the plain key for this user id, and the same key with the
        // first eight hex digits of the runtime folder's SHA-1 after a hyphen.
        for (int index = 0; index < renderframe::kMaxIndexes; ++index) {
            const QString plain = renderframe::SegmentKey(index, ::getuid());
            guesses << plain << plain + '-' + folder;
        }
        ASSERT_EQ(0, ::pipe(made));
        ASSERT_EQ(0, ::pipe(done));
        // The child is forked before Pair::SetUp, so the guessed names are taken before either
        // engine looks for a segment.
        squatter = ::fork();
        if (squatter == 0) {
            char count = 0;
            // The segments are kept in a list so that all of them stay attached until the parent
            // says it is done. One that ended inside the loop would free its name again.
            std::vector<std::unique_ptr<SharedSegment>> theirs;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
                for (const QString& name : guesses) {
                    theirs.push_back(std::make_unique<SharedSegment>(name));
                    count = char(count + (theirs.back()->create(64) ? 1 : 0));
                }
            }
            (void)!::write(made[1], &count, 1);
            (void)!::read(done[0], &count, 1);
            // _exit runs no destructors, so the segments are let go by hand. Otherwise the child
            // would leave them behind.
            theirs.clear();
            ::_exit(0);
        }
        char count = 0;
        ASSERT_EQ(1, ::read(made[0], &count, 1));
        // Both sides are narrowed to char, the type sent through the pipe, so equal counts still
        // compare equal if they do not fit in it.
        ASSERT_EQ(count, char(guesses.size())) << "the other user made every name it could guess";
        Pair::SetUp();
    }
    void TearDown() override
    {
        // gtest calls TearDown after a skipped SetUp as well. In that case nothing was forked and
        // main is still null, so the base tear-down must not run.
        if (squatter > 0) {
            Pair::TearDown();
            const char go = 1;
            (void)!::write(done[1], &go, 1);
            ::waitpid(squatter, nullptr, 0);
        }
        for (int fd : {made[0], made[1], done[0], done[1]}) {
            // -1 marks a pipe that was not opened, as after a skip.
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    pid_t squatter = -1;
    int made[2] = {-1, -1};
    int done[2] = {-1, -1};
};

TEST_F(Squatted, TheChannelStillCarriesFrames)
{
    Read();
    Push(320, 240, 0x2468ac);
    EXPECT_TRUE(SawFrame(320, 240, 0x2468ac));
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(QFile::encodeName(AppPaths::RuntimeDir() + "/render-segments.key").constData(), &st));
    // The mask drops the file type bits. What is left, 0600, lets the owner read and write and
    // gives others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Pair, AHeldSegmentIsSkipped)
{
    // Attached for the whole test, so the work engine cannot take segment 1 over and has to go on
    // to the next index. The reader still finds the frames, as it goes by the index in the header
    // and does not count up by itself.
    SharedSegment held(renderframe::SegmentKey(1));
    ASSERT_TRUE(held.create(64));
    Read();
    Push(320, 240, 0xabcdef);
    EXPECT_EQ(work->segmentIndex(), 2);
    ASSERT_TRUE(SawFrame(320, 240, 0xabcdef));
}

TEST_F(Pair, WithoutNewFramesTheLastOneComesAgain)
{
    // 50 frames a second is a round every 20 ms, so the three extra deliveries below need little
    // time.
    Read(50);
    Push(16, 16, 0x112233);
    ASSERT_TRUE(SawFrame(16, 16, 0x112233));
    size_t before = 0;
    {
        // The lock is held only for the count. The condition below takes the same mutex again, and
        // a std::mutex may not be locked twice by one thread.
        std::lock_guard<std::mutex> g(lock);
        before = frames.size();
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(lock);
            // Only one frame was pushed, so growth of the list can only come from the reader
            // handing out the last one again.
            return frames.size() >= before + 3;
        },
        5000));
}

TEST_F(Pair, BadHeadersAreNotDeliveredAndTheNextFrameIs)
{
    Read(50);
    // No frame has been pushed yet, so the reader is still at segment 0, and a header written
    // there by hand is the one it meets.
    SharedSegment first(renderframe::SegmentKey(0));
    ASSERT_TRUE(first.attach()) << first.errorString().toStdString();
    struct Case
    {
        const char* name;
        int width, height, dataLen, index;
    };
    // The cases with a bad index use 1024, which is right for 16 x 16 x 4, so their length gives
    // no ground for refusal. In the same way 1921 x 1080 x 4 agrees with its own width and height,
    // and it is the size limit that is passed.
    const Case cases[] = {
        {"no data", 16, 16, 0, 1},
        {"negative length", 16, 16, -4, 1},
        {"over 1920x1080", 1921, 1080, 1921 * 1080 * 4, 1},
        {"size not width x height x 4", 16, 16, 1000, 1},
        {"index 64", 16, 16, 1024, 64},
        {"negative index", 16, 16, 1024, -1},
        {"index of no segment", 16, 16, 1024, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SIPCRenderFrame bad;
        bad.has_frame = true;
        bad.width = c.width;
        bad.height = c.height;
        bad.data_len = c.dataLen;
        bad.sm_index = c.index;
        {
            // Written under the segment's lock, so the reader gets either the old header or the
            // complete bad one and no mixture. The scope ends before the notice, so the reader can
            // have the lock.
            SegmentLock locked(first);
            ASSERT_TRUE(locked);
            renderframe::WriteHeader(bad, static_cast<uint8_t*>(first.data()));
        }
        // The count is taken before the notice is sent, so the wait sees this notice and not one
        // from an earlier case.
        const size_t lines = mainSeen.messages.size();
        work->sendMessage(rig::Message(ipcmsg::kNewFrame, QString()));
        ASSERT_TRUE(WaitFor([&] { return mainSeen.messages.size() > lines; }, 5000));
        // The reader has had its rounds at the bad header.
        WaitFor([] { return false; }, 100);
        // The list is not cleared between cases, so an empty one also says that no earlier bad
        // header came through late.
        std::lock_guard<std::mutex> g(lock);
        EXPECT_TRUE(frames.empty());
    }
    // A proper push through the engine follows, to show that the reader outlived the refused
    // headers and still finds its way to the new segment.
    Push(16, 16, 0x445566);
    EXPECT_TRUE(SawFrame(16, 16, 0x445566));
}

TEST_F(Pair, ReaderPeriods)
{
    // Zero and negative rates fall back to 100 ms. Otherwise the period is 1000 divided by the
    // rate: 4 a second gives 250 ms. Each start here replaces the one before it, and a null
    // callback is accepted.
    main->startRenderDataCallback(0, nullptr);
    EXPECT_EQ(main->renderPeriodMs(), 100);
    main->startRenderDataCallback(-3, nullptr);
    EXPECT_EQ(main->renderPeriodMs(), 100);
    main->startRenderDataCallback(4, nullptr);
    EXPECT_EQ(main->renderPeriodMs(), 250);
}

// The recording's stop on the window's thread while the reader is held in a
// step (the tool holding a segment's lock, a busy media thread): it returns
// at once, no call begins after it, and a start right after reads again
// once the held reader has ended.
TEST_F(Pair, AStopWaitsForNoHeldReaderAndNoCallBeginsAfterIt)
{
    // Shared between the test and the held callback. The stop does not wait for that callback, so
    // it may still be running when the test body ends. The shared pointer it captured keeps this
    // alive for it.
    struct Hold
    {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        std::atomic<bool> stopped{false};
        std::atomic<int> callsAfterStop{0};
    };
    auto hold = std::make_shared<Hold>();
    main->startRenderDataCallback(100, [hold](std::shared_ptr<SIPCRenderFrame>) {
        // Checked before the wait, at the start of the call. The held call began before the stop
        // and so is not counted, even though it returns long after it.
        if (hold->stopped) {
            ++hold->callsAfterStop;
        }
        std::unique_lock<std::mutex> g(hold->lock);
        if (!hold->released) {
            hold->held = true;
            hold->changed.notify_all();
            // The wait gives up the mutex while it sleeps, so the test can set released. Its time
            // limit lets the reader thread end even if the test fails before it does so.
            hold->changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(5000)),
                                   [&] { return hold->released; });
        }
    });
    Push(8, 8, 0x010203);
    // The stop is only worth timing once the reader is truly inside its callback.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> g(hold->lock);
            return hold->held;
        },
        10000));
    QElapsedTimer stopping;
    stopping.start();
    main->stopRenderDataCallback();
    // The held call would last several seconds if nobody released it, so a stop that joined the
    // reader would go well past this second.
    EXPECT_LT(stopping.elapsed(), 1000) << "the stop waited for the held reader";
    // Set after the stop has returned: from here on, any call of the old callback that begins
    // counts as one too many.
    hold->stopped = true;

    // The new reader is asked for while the old one is still held, and only then is the old one
    // released. The frame it has to deliver was pushed before the stop.
    Read();
    {
        std::lock_guard<std::mutex> g(hold->lock);
        hold->released = true;
    }
    hold->changed.notify_all();
    EXPECT_TRUE(SawFrame(8, 8, 0x010203)) << "no reader after the stopped one";
    EXPECT_EQ(hold->callsAfterStop, 0);
}

TEST_F(Pair, StopInsideTheCallbackEndsTheReader)
{
    std::atomic<int> calls{0};
    main->startRenderDataCallback(100, [&](std::shared_ptr<SIPCRenderFrame>) {
        ++calls;
        // Runs on the reader's own thread, where a stop that waited for the reader to end would
        // wait for itself.
        main->stopRenderDataCallback();
    });
    Push(8, 8, 0x010203);
    ASSERT_TRUE(WaitFor([&] { return calls >= 1; }, 10000));
    // 100 ms is about ten rounds at 100 frames a second. A reader that was still going would have
    // repeated the last frame in that time.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(calls, 1);
    // A second stop, now from the test's thread, while calls still exists: the callback holds a
    // reference to it.
    main->stopRenderDataCallback();
}

TEST_F(Pair, WorkRoleNoticesAreNotGatedByTheSwitch)
{
    // The room side never switched on; the tool's notices still arrive.
    Push(8, 8, 0x0000ff);
    ASSERT_TRUE(WaitFor([&] { return !mainSeen.ofType(ipcmsg::kNewFrame).empty(); }, 5000));
}

TEST_F(Pair, PendingWhileTheSwitchIsOffGoesInOrderWhenItIsOn)
{
    // False means not sent now, and not lost: the message waits in the pending list, as the count
    // of 2 shows.
    EXPECT_FALSE(main->sendMessage(rig::Message(7, QStringLiteral("a"))));
    EXPECT_FALSE(main->sendMessage(rig::Message(7, QStringLiteral("b"))));
    EXPECT_EQ(main->pendingCount(), 2);
    main->setOsrEnable(true);
    // The two that waited go out ahead of this one, so the receiver sees a, b, c.
    EXPECT_TRUE(main->sendMessage(rig::Message(7, QStringLiteral("c"))));
    ASSERT_TRUE(WaitFor([&] { return workSeen.ofType(7).size() == 3; }, 5000));
    const auto got = workSeen.ofType(7);
    EXPECT_EQ(got[0].data, QStringLiteral("a"));
    EXPECT_EQ(got[1].data, QStringLiteral("b"));
    EXPECT_EQ(got[2].data, QStringLiteral("c"));
}

TEST_F(Pair, PendingListKeepsTheNewest256)
{
    for (int i = 0; i < 300; ++i) {
        // 300 messages for 256 places: the 44 oldest, 0 to 43, fall out, and 44 to 299 stay.
        main->sendMessage(rig::Message(7, QString::number(i)));
    }
    EXPECT_EQ(main->pendingCount(), IPCMessageEngineSocketImpl::kMaxPendingMessages);
    main->setOsrEnable(true);
    main->sendMessage(rig::Message(7, QStringLiteral("last")));
    // The 256 that were kept and the one sent now make 257, and the first to arrive is number 44.
    ASSERT_TRUE(WaitFor([&] { return workSeen.ofType(7).size() == 257; }, 10000));
    EXPECT_EQ(workSeen.ofType(7).front().data, QStringLiteral("44"));
}

TEST_F(Pair, CacheTypesTable)
{
    const QString keyA = QStringLiteral("{\"action_type\":\"a\",\"content\":{\"n\":%1}}");
    const QString keyB = QStringLiteral("{\"action_type\":\"b\",\"content\":{}}");
    struct Send
    {
        int type;
        QString data;
        // As the cases show: 0 is not kept, 1 keeps the newest under a key, 2 is added to a list,
        // and 3 empties that list and then starts it again with itself.
        int cacheType;
    };
    struct Case
    {
        const char* name;
        std::vector<Send> sends;
        QStringList resent;
    };
    // The key of a type 1 message is its type alone, so u2 takes the place of u1. For type 2 the
    // action type counts as well: the second a replaces the first, b stays, and a is resent ahead
    // of b although its newest was sent later.
    const std::vector<Case> cases = {
        {"a second address replaces the first", {{1, "u1", 1}, {1, "u2", 1}}, {"u2"}},
        {"one per action type, the newest",
         {{2, keyA.arg(1), 1}, {2, keyB, 1}, {2, keyA.arg(2), 1}},
         {keyA.arg(2), keyB}},
        {"keyed first, then the others in order", {{9, "x", 2}, {1, "u", 1}, {9, "y", 2}}, {"u", "x", "y"}},
        {"type 3 empties the others", {{9, "x", 2}, {9, "y", 3}, {9, "z", 2}}, {"y", "z"}},
        {"not cached", {{9, "x", 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case.
        TearDown();
        // New engines mean empty caches, so no case sees what an earlier one stored. The observers
        // are members and live on, so their messages are cleared separately.
        SetUp();
        workSeen.messages.clear();
        main->setOsrEnable(true);
        for (const Send& s : c.sends) {
            main->sendMessage(rig::Message(s.type, s.data, s.cacheType));
        }
        // Everything sent directly must have arrived before the list is cleared. A late one would
        // otherwise be taken for a resent one.
        ASSERT_TRUE(WaitFor([&] { return workSeen.messages.size() == c.sends.size(); }, 5000));
        workSeen.messages.clear();
        main->setTextBookLoadRes(true); // switch and load result: the caches go again
        if (c.resent.isEmpty()) {
            // With nothing expected there is no arrival to wait for, so a short pause gives an
            // unwanted resend the time to show itself.
            WaitFor([] { return false; }, 100);
        } else {
            ASSERT_TRUE(WaitFor([&] { return workSeen.messages.size() >= size_t(c.resent.size()); }, 5000));
        }
        QStringList got;
        for (const rig::Received& r : workSeen.messages) {
            got << r.data;
        }
        // The wait above is content with enough messages. This comparison also checks their order
        // and finds a surplus one that has arrived by then.
        EXPECT_EQ(got, c.resent);
    }
}

TEST_F(Pair, OsrStateAndItsCallback)
{
    std::vector<bool> told;
    main->setOsrEnableChangedCallback([&](bool active) { told.push_back(active); });
    main->setOsrEnable(true);
    EXPECT_FALSE(main->isOsrEnable()) << "the textbook has not loaded";
    main->setTextBookLoadRes(true);
    EXPECT_TRUE(main->isOsrEnable());
    main->setOsrEnable(true);
    // The callback is told the combined state, switch and load result together, on each of the
    // three calls. The last true repeats the one before, so it is not limited to changes.
    EXPECT_EQ(told, (std::vector<bool>{false, true, true}));
}

TEST(IPCEngine, SingletonAndInitRefusals)
{
    rig::IsolateSegments();
    std::shared_ptr<IIPCMessageEngine> first = IIPCMessageEngine::instance();
    EXPECT_FALSE(IIPCMessageEngine::alreadyRelased());
    EXPECT_EQ(IIPCMessageEngine::instance(), first);
    EXPECT_FALSE(first->init(nullptr));
    EXPECT_FALSE(first->init(rig::Param(0, QString()))) << "no server name";
    // A name with a path in it would put the socket outside its own folder, so it is refused like
    // an empty one.
    EXPECT_FALSE(first->init(rig::Param(0, QStringLiteral("../elsewhere"))));
    EXPECT_TRUE(first->init(rig::Param(0, rig::UniqueServer())));
    // The name is new and valid, so the refusal is due to the earlier init that succeeded. The
    // refused attempts before that one did not use up the chance.
    EXPECT_FALSE(first->init(rig::Param(0, rig::UniqueServer()))) << "once";
    EXPECT_FALSE(first->sendMessage(nullptr));
    EXPECT_TRUE(IIPCMessageEngine::releaseInstance());
    // first still holds a reference here, and the instance counts as released all the same.
    EXPECT_TRUE(IIPCMessageEngine::alreadyRelased());
    first.reset();
    std::shared_ptr<IIPCMessageEngine> second = IIPCMessageEngine::instance();
    ASSERT_TRUE(second);
    // Asking for the instance again after a release makes a new one and takes the released mark
    // back.
    EXPECT_FALSE(IIPCMessageEngine::alreadyRelased());
    second.reset();
    IIPCMessageEngine::releaseInstance();
}

TEST(IPCEngine, RestartBackoffTable)
{
    RestartBackoff backoff;
    // A tool that dies at once, again and again.
    const std::vector<int> expected = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    qint64 now = 0;
    for (int delay : expected) {
        // The first argument is when the connection began, the second when it ended. Each one
        // lasted only 500 ms, so the delay doubles from 1000, and the sixth step, which would be
        // 32000, is held at 30000.
        EXPECT_EQ(backoff.nextDelayMs(now, now + 500), delay);
        now += delay + 500;
    }
    // -1 stands for a start that did not get as far as a connection.
    EXPECT_EQ(backoff.nextDelayMs(-1, now), 30000) << "never connected: still backing off";
    EXPECT_EQ(backoff.nextDelayMs(now, now + 59999), 30000);
    // The bound is exactly 60000 ms: at 59999 the delay stays at its highest, one millisecond more
    // sets it back.
    EXPECT_EQ(backoff.nextDelayMs(now, now + 60000), 1000) << "a steady connection starts again at 1 s";
    // After the reset the doubling begins anew, so the next short connection gives 2000.
    EXPECT_EQ(backoff.nextDelayMs(now, now + 10), 2000);
}

// The segment layer under the channel: no wait on its lock is without a
// bound, a lock whose holder died is had by the next one who asks, and the
// last one out takes the segment with it.
struct SegmentLocks : ::testing::Test
{
    void SetUp() override
    {
        rig::IsolateSegments();
        // A name of its own for each test, so a segment left by one does not turn up in another.
        name = QStringLiteral("segment-test-") + rig::UniqueServer();
    }
    // A child that opens (made: creates) the segment, takes its lock, says
    // so and dies holding it.
    void DieHoldingTheLock(bool make)
    {
        // Built before the fork, as the child must not allocate. Only the child's copy opens the
        // segment, so the end of the parent's copy detaches nothing.
        SharedSegment theirs(name);
        int told[2] = {-1, -1};
        ASSERT_EQ(0, ::pipe(told));
        const pid_t child = ::fork();
        if (child == 0) {
            // No allocation after the fork: only the system calls of the layer.
            const bool open = make ? theirs.create(64) : theirs.attach();
            // _exit: the lock's scope never ends.
            SegmentLock held(theirs, 1000);
            // One letter answers for both steps: h needs the segment open and the lock held.
            const char code = open && held ? 'h' : 'n';
            (void)!::write(told[1], &code, 1);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        char code = 0;
        EXPECT_EQ(1, ::read(told[0], &code, 1));
        ::waitpid(child, nullptr, 0);
        ::close(told[0]);
        ::close(told[1]);
        // The child has been reaped by now, so when this returns the holder of the lock is
        // certainly dead and not just about to exit.
        ASSERT_EQ(code, 'h') << "the child held the lock";
    }

    QString name;
};

TEST_F(SegmentLocks, ALockWhoseHolderDiedIsTakenAtOnce)
{
    SharedSegment mine(name);
    // Stays attached throughout, so the segment and its lock outlive the child that only attached
    // to it.
    ASSERT_TRUE(mine.create(64)) << mine.errorString().toStdString();
    DieHoldingTheLock(false);
    QElapsedTimer waited;
    waited.start();
    {
        SegmentLock locked(mine, 5000);
        EXPECT_TRUE(locked) << std::strerror(locked.error());
    }
    // Half of the 5000 ms allowed: the lock has to come by recovery and not at the end of the
    // wait.
    EXPECT_LT(waited.elapsed(), 2500);
    // The first lock has been released by its scope. A recovery that gave the lock out once but
    // left it unusable would fail here.
    SegmentLock again(mine, 100);
    EXPECT_TRUE(again) << "the lock is fit for use after its recovery";
}

TEST_F(SegmentLocks, AHeldLockBoundsTheWaitAndTheDetachGoesWithoutIt)
{
    SharedSegment mine(name);
    ASSERT_TRUE(mine.create(64)) << mine.errorString().toStdString();
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    std::thread holder([&] {
        // An attachment of its own, as another process would have, so that two are attached and
        // the last-one-out rule can be seen.
        SharedSegment theirs(name);
        ASSERT_TRUE(theirs.attach()) << theirs.errorString().toStdString();
        {
            SegmentLock locked(theirs);
            std::unique_lock<std::mutex> g(lock);
            // Set and signalled after the lock is asked for, so the test goes on only when the
            // segment's lock is really held.
            held = bool(locked);
            changed.notify_all();
            changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(30000)),
                             [&] { return letGo; });
        }
        // The last one out removes the segment.
    });
    {
        std::unique_lock<std::mutex> g(lock);
        ASSERT_TRUE(changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(30000)),
                                     [&] { return held; }));
    }
    QElapsedTimer waited;
    waited.start();
    {
        SegmentLock locked(mine, 200);
        EXPECT_FALSE(locked);
        EXPECT_EQ(locked.error(), ETIMEDOUT);
    }
    // The wait must last about the 200 ms asked for. The 50 ms less leave room for clocks that do
    // not agree.
    EXPECT_GE(waited.elapsed(), 150);
    waited.restart();
    // The holder still has the lock, so the detach waits for it no longer than its own bound and
    // then leaves without it.
    mine.detach();
    EXPECT_FALSE(mine.isAttached());
    EXPECT_LT(waited.elapsed(), testsupport::Patience(SharedSegment::kDetachLockMs + 1500));
    EXPECT_TRUE(SharedSegment::Exists(name)) << "a holder is left";
    {
        std::lock_guard<std::mutex> g(lock);
        letGo = true;
    }
    changed.notify_all();
    // The join comes before the last check, because the segment goes only when the holder's own
    // object is destroyed at the end of the thread.
    holder.join();
    EXPECT_FALSE(SharedSegment::Exists(name));
}

TEST_F(SegmentLocks, TheLastOneOutRemovesItAndOneLeftByTheDeadIsTakenOver)
{
    {
        SharedSegment first(name);
        SharedSegment second(name);
        ASSERT_TRUE(first.create(100));
        EXPECT_FALSE(second.create(100)) << "held: never taken over";
        ASSERT_TRUE(second.attach()) << second.errorString().toStdString();
        EXPECT_EQ(second.size(), 100);
        // Written through one attachment and read through the other: both see the same memory, up
        // to the last of the 100 bytes.
        static_cast<uint8_t*>(first.data())[99] = 7;
        EXPECT_EQ(static_cast<uint8_t*>(second.data())[99], 7);
        // The one who made it leaves first and the segment stays. What counts is who is still
        // attached and not who created it.
        first.detach();
        EXPECT_TRUE(SharedSegment::Exists(name));
        second.detach();
        EXPECT_FALSE(SharedSegment::Exists(name));
        EXPECT_FALSE(second.attach());
    }
    // Made by a process that died holding its lock: nobody is attached.
    DieHoldingTheLock(true);
    EXPECT_TRUE(SharedSegment::Exists(name));
    SharedSegment maker(name);
    // The dead child's segment had 64 bytes. The size of 32 shows that a new one was made and the
    // old one not merely opened.
    ASSERT_TRUE(maker.create(32)) << maker.errorString().toStdString();
    EXPECT_EQ(maker.size(), 32);
    EXPECT_EQ(static_cast<uint8_t*>(maker.data())[0], 0) << "a new segment";
    // The child died with the old segment's lock in its hands. The new segment must have a lock
    // that is free.
    SegmentLock locked(maker, 100);
    EXPECT_TRUE(locked);
}

// Qt's segment lock waits without a bound and is not recovered from a dead
// holder: every segment goes through SharedSegment, and none of Qt's kind
// comes back in a new place.
TEST_F(SegmentLocks, NoSourceUsesQtsSharedMemoryOrSystemSemaphore)
{
    const QString root = testsupport::SourceDir();
    QStringList users;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        // Build output is not source, and this file holds both names in its own search strings, so
        // it would report itself.
        if (relative.startsWith(QStringLiteral("/build")) ||
            relative.endsWith(QStringLiteral("/channel_test.cpp"))) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = file.readAll();
        // A plain text search: the name in a comment or an include line counts as a use too.
        if (text.contains("QSharedMemory") || text.contains("QSystemSemaphore")) {
            users << relative;
        }
    }
    EXPECT_TRUE(users.isEmpty()) << "use SharedSegment instead: " << users.join(' ').toStdString();
}
