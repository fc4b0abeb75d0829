// Screen sharing in the one-to-one room: who may share, the announcement
// the teacher's button writes and the student's tile over the board.
#include "helpers/BareRoomDialog.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "room/IRoomStateNotify.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ScreenSharing1V1.h"
#include "room_ui/VideoWindow.h"
#include "testsupport/TestEnv.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The top byte, from bit 56 up, carries a role and the bits below it the plain id. The teacher is
// role 1 over 10001, while the student's value has a zero role byte.
constexpr quint64 kTeacher = (quint64(1) << 56) | 10001;
constexpr quint64 kStudent = 20001;

// A fresh settings object has a threshold of 0, which refuses even a single student, so the tests
// that need sharing allowed start from a threshold of 6 and change one switch at a time.
ScreenSharingSettings Defaults()
{
    ScreenSharingSettings settings;
    settings.mostPersonNumber = 6;
    return settings;
}

TEST(ScreenSharingRules, WhoMayShare)
{
    struct Row
    {
        const char* name;
        ScreenSharingSettings settings;
        ScreenSharingAsker asker;
        bool visible;
    };
    // Builds an asker that passes the context, course and role checks, so a refusal in a row can
    // come only from the count, the group, the course style or a switch.
    auto teacher = [](int students, QString group = {}, int style = 0) {
        ScreenSharingAsker a;
        a.hasContext = a.hasCourse = a.teacher = true;
        a.studentCount = students;
        a.teacherGroup = std::move(group);
        a.courseStyle = style;
        return a;
    };
    // Copied from a teacher with one student, then switched in role alone. The consultant rows
    // therefore differ from the teacher rows only in which enable flag applies.
    ScreenSharingAsker consultant = teacher(1);
    consultant.teacher = false;
    consultant.cc = true;
    ScreenSharingSettings noCc = Defaults();
    noCc.ccEnable = false;
    ScreenSharingSettings noTeacher = Defaults();
    noTeacher.teacherEnable = false;
    ScreenSharingSettings zh = Defaults();
    zh.teacherZhEnable = true;
    // Keeps group 301's own switch on while the open class refuses. The two switches disagree, so
    // the last row shows which of them decides when the course style is 1.
    ScreenSharingSettings zhNoOpen = zh;
    zhNoOpen.openClassEnable = false;
    // The threshold is inclusive: with 6 set, 6 students pass and 7 do not. The style argument is
    // what separates the last two rows from the plain group 301 rows, where the open class's
    // switch plays no part.
    const Row rows[] = {
        {"no settings: threshold 0 under one student", ScreenSharingSettings(), teacher(1), false},
        {"under the threshold", Defaults(), teacher(1), true},
        {"at the threshold", Defaults(), teacher(6), true},
        {"over the threshold", Defaults(), teacher(7), false},
        {"no context", Defaults(), ScreenSharingAsker(), false},
        {"consultant allowed", Defaults(), consultant, true},
        {"consultant refused", noCc, consultant, false},
        {"teachers refused", noTeacher, teacher(1), false},
        {"group 301 follows its own switch (off)", Defaults(), teacher(1, "301"), false},
        {"group 301 follows its own switch (on)", zh, teacher(1, "301"), true},
        {"group 301 refused but the open class allows", noTeacher, teacher(1, "301", 1), true},
        {"the open class's switch wins over group 301", zhNoOpen, teacher(1, "301", 1), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ModelScreenSharing1V1::VisibleSharing(row.settings, row.asker), row.visible) << row.name;
    }
}

TEST(ScreenSharingRules, SettingsTextsScaleAndWriters)
{
    ScreenSharingSettings settings = Defaults();
    // An empty first text rejects the whole set: Apply returns false and keeps the old values,
    // although the other four texts are all "0" and would have turned every switch off.
    EXPECT_FALSE(settings.Apply("", "0", "0", "0", "0"));
    EXPECT_EQ(settings.mostPersonNumber, 6);
    EXPECT_TRUE(settings.ccEnable);
    // A first text that is present but not a number is accepted and counts as 0. Among the
    // switches "1" and "2" turn on, while "abc" and the empty text turn off, so any non-zero
    // number means on.
    EXPECT_TRUE(settings.Apply("x", "1", "abc", "2", ""));
    EXPECT_EQ(settings.mostPersonNumber, 0);
    EXPECT_TRUE(settings.ccEnable);
    EXPECT_FALSE(settings.teacherEnable);
    EXPECT_TRUE(settings.teacherZhEnable);
    EXPECT_FALSE(settings.openClassEnable);

    // The scale is screen width over capture width, capped at 1.5: 2560/1280 is 2 and is cut,
    // 1920/1280 is exactly 1.5, and 1366/1280 = 1.0671875 is written with six significant digits.
    // A zero on either side gives "1", so nothing is divided by zero.
    EXPECT_EQ(ModelScreenSharing1V1::ScaleText(2560, 1280), "1.5");
    EXPECT_EQ(ModelScreenSharing1V1::ScaleText(1920, 1280), "1.5");
    EXPECT_EQ(ModelScreenSharing1V1::ScaleText(1600, 1280), "1.25");
    EXPECT_EQ(ModelScreenSharing1V1::ScaleText(1366, 1280), "1.06719");
    EXPECT_EQ(ModelScreenSharing1V1::ScaleText(0, 1280), "1");
    EXPECT_EQ(ModelScreenSharing1V1::ScaleText(1920, 0), "1");

    using W = ModelScreenSharing1V1::Writer;
    // Role bytes 64 and 65 both count as a consultant whatever the id below them. A zero role byte
    // is accepted only when the id is the course teacher's, which is why 10001 passes and 20001
    // does not.
    const struct
    {
        quint64 writer;
        W kind;
    } writers[] = {
        {kTeacher, W::Teacher},
        {10001, W::Teacher}, // the course's teacher without a role byte
        {(quint64(64) << 56) | 30001, W::Consultant},
        {(quint64(65) << 56) | 30001, W::Consultant},
        {kStudent, W::Refused},
        {(quint64(2) << 56) | 40001, W::Refused},
        {0, W::Refused},
    };
    for (const auto& row : writers) {
        EXPECT_EQ(ModelScreenSharing1V1::WriterKind(row.writer, kTeacher), row.kind) << row.writer;
    }

    // Bigger than the board: its corner and width, 3:4 high; smaller:
    // centred.
    EXPECT_EQ(ModelScreenSharing1V1::ZoomRect(QRect(30, 40, 1000, 600), 1280, 720), QRect(30, 40, 1000, 750));
    // Centred inside the board: (1000-400)/2 = 300 across and (600-300)/2 = 150 down, with the
    // size left as captured.
    EXPECT_EQ(ModelScreenSharing1V1::ZoomRect(QRect(0, 0, 1000, 600), 400, 300), QRect(300, 150, 400, 300));
    // The width only equals the board's and the height is one pixel over, so exceeding it in one
    // direction is enough to be treated as bigger. The height then becomes 1000*3/4 = 750.
    EXPECT_EQ(ModelScreenSharing1V1::ZoomRect(QRect(0, 0, 1000, 600), 1000, 601), QRect(0, 0, 1000, 750));
}

// A room service on the engine that shares, recording the capture calls.
class SharingService final : public NullRoomService
{
public:
    // Kept in call order with the arguments in the text, so one list comparison checks the
    // sequence as well as the values.
    QStringList calls;
    // The renderer most recently handed over, not owned here. A test pushes frames through it as
    // the engine would, and it is null again once sharing has stopped.
    ICaptureRender* render = nullptr;
    // Changeable by a test, because the view asks for the current engine when the button is
    // clicked.
    EAVSDKType engine = SDK_STRELL8;

    EAVSDKType GetCurrentSDK() override { return engine; }
    void SetCaptureSize(const int& w, const int& h) override
    {
        calls << QStringLiteral("SetCaptureSize(%1,%2)").arg(w).arg(h);
    }
    void StartScreenSharing() override { calls << QStringLiteral("StartScreenSharing"); }
    void StopScreenSharing() override { calls << QStringLiteral("StopScreenSharing"); }
    void setCaptureRender(ICaptureRender* r) override
    {
        render = r;
        calls << QStringLiteral("setCaptureRender(%1)").arg(r ? "tile" : "null");
    }
};

// A one-to-one room window with the three tiles, the board and the caption's
// share container, for a teacher or a student.
class ScreenSharingRoom : public ::testing::Test
{
protected:
    // Builds the whole room for one person: role 0 is the student, 1 the teacher. The context
    // takes the addresses of the course and user, so both are filled first, and the service is in
    // place before any model or view is made. The named widgets must also exist before InitView
    // runs.
    void Enter(quint64 uid, int role, ScreenSharingKind kind = ScreenSharingKind::OneToOne)
    {
        m_user.uid = uid;
        m_user.roleStyle = role;
        m_course.style = 0;
        m_course.ints[10003] = role;
        m_course.int64s[30001] = kStudent;
        m_course.int64s[30002] = kTeacher;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_service = std::make_shared<SharingService>();
        m_context->UseRoomService(m_service);
        m_room = std::make_unique<BareRoomDialog>(m_context.get());
        m_room->resize(1400, 900);
        // The board, the container and the tiles are children of the room window, which deletes
        // them. The raw pointers to them are valid only as long as m_room is.
        auto* board = new QWidget(m_room.get());
        board->setObjectName(QStringLiteral("widget_whiteboard"));
        board->setGeometry(10, 20, 1000, 600);
        auto* container = new QWidget(m_room.get());
        container->setObjectName(QStringLiteral("room_mid_widget_container_screen_sharing"));
        const bool student = role == 0;
        // The upper tile shows the other person and the lower one the person who entered, so index
        // 0 is the teacher for a student and index 2 is the teacher for a teacher.
        const std::vector<std::pair<const char*, quint64>> tiles = {
            {"above_mediawindow", student ? kTeacher : kStudent},
            {"middle_mediawindow", 0},
            {"blow_mediawindow", student ? kStudent : kTeacher}};
        for (const auto& [name, member] : tiles) {
            auto* tile = new MediaWindow(m_room.get());
            tile->setObjectName(QString::fromLatin1(name));
            // The tile count before the push gives the row: y is 10, 210 and 410 for the three
            // tiles.
            tile->setGeometry(1100, 10 + 200 * int(m_tiles.size()), 280, 210);
            // The middle tile has no member and is left without InitMedia. It gets its media
            // manager only when a share starts.
            if (member != 0) {
                tile->InitMedia(m_context.get(), member, MEDIA_TOOLBAR_STYLE::OneToOne);
            }
            m_tiles.push_back(tile);
        }
        m_room->show();
        // Model and view are made as a pair of the same family, but held through their common base
        // types so that the tests can drive either family in the same way.
        if (kind == ScreenSharingKind::Base) {
            m_model = std::make_shared<ModelScreenSharingBase>(m_context.get());
            m_view = std::make_shared<ViewScreenSharingBase>(m_context.get());
        } else {
            m_model = std::make_shared<ModelScreenSharing1V1>(m_context.get());
            m_view = std::make_shared<ViewScreenSharing1V1>(m_context.get());
        }
        // Each side is given the other before either is initialised, and the model is initialised
        // before the view.
        m_model->SetRoomView(m_view);
        m_view->SetRoomModel(m_model);
        // Stands in for the room's storage: each announcement is kept as "key=value" in the order
        // written.
        m_model->SetStorageWriter(
            [this](const QString& key, const QString& value) { m_written << key + "=" + value; });
        // A fixed screen makes the announced scale independent of the machine: 1920/1280 gives
        // 1.5.
        m_model->SetScreenSize([] { return QSize(1920, 1080); });
        m_model->InitModel();
        m_view->InitView();
    }

    // The view and model go first, while the room window and its tiles are still alive. The
    // context, user and course follow with the members, after everything that was given the
    // context.
    ~ScreenSharingRoom() override
    {
        m_view.reset();
        m_model.reset();
        m_room.reset();
    }

    // Declared before m_context, which holds their addresses, so they are destroyed after it.
    TestCourse m_course;
    TestUser m_user;
    std::unique_ptr<TestContext> m_context;
    std::shared_ptr<SharingService> m_service;
    std::unique_ptr<RoomDialogBase> m_room;
    // Not owned. Enter appends to it, so it has to be cleared before a second Enter or the indexes
    // would still lead to the deleted tiles of the earlier room.
    std::vector<MediaWindow*> m_tiles;
    std::shared_ptr<ScreenSharingModel> m_model;
    std::shared_ptr<ScreenSharingView> m_view;
    QStringList m_written;
};

TEST_F(ScreenSharingRoom, TheTeachersButtonSharesWithPreviewAndAnnouncesStartAndStop)
{
    Enter(kTeacher, 1);
    ImageColorButton* button = m_view->Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "button_screen_sharing");
    EXPECT_EQ(button->size(), QSize(28, 28));
    // The settings come from the media thread through the hub, which hands
    // them to ours; they are in force by the next thing that thread reports
    // (the engine's switch, which shows the button by them).
    bool visibleByTheNextReport = false;
    // The second, queued call lands in the main thread's event queue behind whatever the
    // notification posted. It samples the button at that point, so the flag is true only if the
    // settings were applied before the later event.
    std::thread media([&] {
        IRoomStateNotifyInstance::instance()->notifyScreenSharingMostNumbers("6", "1", "1", "0", "1");
        QMetaObject::invokeMethod(
            qApp, [&] { visibleByTheNextReport = button->isVisibleTo(m_room.get()); }, Qt::QueuedConnection);
    });
    // The thread has finished but the main thread has run no events yet. The button must still be
    // hidden, which shows that the media thread did not touch the widget itself.
    media.join();
    EXPECT_FALSE(button->isVisibleTo(m_room.get()));
    ASSERT_TRUE(testsupport::WaitFor([&] { return button->isVisibleTo(m_room.get()); }));
    // Runs the sampling call if it is still queued, before the flag it writes is read.
    QApplication::processEvents();
    EXPECT_TRUE(visibleByTheNextReport);

    // The teacher's camera is open: the share starts.
    m_tiles[2]->GetMediaManager()->Devices().OpenVideo(true);
    // The first click starts and the second one stops, so this one button drives the whole round.
    button->click();
    EXPECT_TRUE(m_view->IsSharing());
    EXPECT_TRUE(m_model->IsSharing());
    // The renderer and the size are set before capture begins, so the first captured frame already
    // has somewhere to go.
    EXPECT_EQ(m_service->calls,
              QStringList({"setCaptureRender(tile)", "SetCaptureSize(1280,720)", "StartScreenSharing"}));
    // The preview tile is the shared window, and it paints what is captured.
    MediaWindow* preview = m_tiles[1];
    // Enter left this tile without a manager, so a non-null one here was made by starting the
    // share.
    ASSERT_NE(preview->GetMediaManager(), nullptr);
    EXPECT_EQ(preview->Member(), kSharedWindowUid);
    EXPECT_TRUE(preview->isVisible());
    ASSERT_EQ(m_service->render, preview->getCaptureRender());
    // A small frame of the test's own goes straight into the renderer. Events are processed
    // afterwards so that queued delivery and painting are done before the count is read.
    auto frame = QSharedPointer<SVideoFrame>::create();
    frame->image = QImage(64, 36, QImage::Format_ARGB32);
    frame->image.fill(Qt::red);
    m_service->render->OnCaptureFrame(frame);
    QApplication::processEvents();
    EXPECT_EQ(preview->FramesShown(), 1u);

    ASSERT_EQ(m_written.size(), 1);
    // The text after the first '=' is the announced value and the text before it the storage key.
    const QString start = m_written[0].section('=', 1);
    EXPECT_EQ(m_written[0].section('=', 0, 0), "teacher_screen_sharing_");
    const QJsonObject announced = QJsonDocument::fromJson(start.toUtf8()).object();
    EXPECT_EQ(announced.value("screen_sharing_status").toInt(-1), 1);
    EXPECT_EQ(announced.value("screen_sharing_scale").toString(), "1.5");
    EXPECT_EQ(announced.value("capture_width").toInt(), 1280);
    EXPECT_EQ(announced.value("capture_height").toInt(), 720);

    button->click();
    EXPECT_FALSE(m_view->IsSharing());
    EXPECT_FALSE(m_model->IsSharing());
    // The first three entries belong to the start. On stopping, the renderer is detached before
    // the capture ends.
    EXPECT_EQ(m_service->calls.mid(3), QStringList({"setCaptureRender(null)", "StopScreenSharing"}));
    EXPECT_EQ(m_written.value(1), "teacher_screen_sharing_={\"screen_sharing_status\":0}");
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(ScreenSharingRoom, TheTeacherCannotShareFromTheWallOrAnotherEngine)
{
    Enter(kTeacher, 1);
    // Settings that allow the teacher, and the open camera below, remove the other grounds for
    // refusal, so only the wall and then the engine can be what blocks the click.
    m_model->onScreenSharingMostNumbers("6", "1", "1", "0", "1");
    QApplication::processEvents();
    m_tiles[2]->GetMediaManager()->Devices().OpenVideo(true);
    m_view->slotSetTeacherVideoWall(true);
    m_view->Button()->click();
    EXPECT_FALSE(m_view->IsSharing());
    m_view->slotSetTeacherVideoWall(false);
    // The wall is off again by now, which leaves the engine as the only obstacle to the second
    // click.
    m_service->engine = SDK_AGORA;
    m_view->Button()->click();
    EXPECT_FALSE(m_view->IsSharing());
    // A refused click stops before any effect: the engine is not called and students are told
    // nothing.
    EXPECT_TRUE(m_service->calls.isEmpty());
    EXPECT_TRUE(m_written.isEmpty());
}

TEST_F(ScreenSharingRoom, TheStudentFollowsOnlyATeachersOrConsultantsAnnouncement)
{
    Enter(kStudent, 0);
    // A student gets no sharing button at all, not merely a hidden one.
    EXPECT_EQ(m_view->Button(), nullptr);
    MediaWindow* teacherTile = m_tiles[0];
    IMediaManager* manager = teacherTile->GetMediaManager();
    ASSERT_NE(manager, nullptr);
    const QString key = ModelScreenSharing1V1::kStorageKey;
    // The same fields that the teacher's side announces, so this test covers the receiving end of
    // that format.
    const QString start = QStringLiteral(
        R"({"screen_sharing_status":1,"screen_sharing_scale":"1.5","capture_width":1280,"capture_height":720})");

    // Refused: a student's write, no object, no status, another key.
    m_model->OnConsistentStorageNotify(0, 1, kStudent, key, start);
    // Valid JSON but an array, so it has no status to read. The next write is an object that lacks
    // the status, and it must not be taken for a start either.
    m_model->OnConsistentStorageNotify(0, 1, kTeacher, key, QStringLiteral("[1]"));
    m_model->OnConsistentStorageNotify(0, 1, kTeacher, key, QStringLiteral(R"({"capture_width":1280})"));
    m_model->OnConsistentStorageNotify(0, 1, kTeacher, key + "x", start);
    EXPECT_FALSE(manager->ToolBarControl().IsZoomedIn());

    // The same text that was refused from the student is accepted here, so the writer alone makes
    // the difference. 1280x720 is larger than the 1000x600 board, so the tile becomes 1000 wide
    // and 750 high.
    m_model->OnConsistentStorageNotify(0, 1, kTeacher, key, start);
    EXPECT_TRUE(manager->ToolBarControl().IsZoomedIn());
    const QWidget* board = m_room->findChild<QWidget*>(QStringLiteral("widget_whiteboard"));
    const QRect expected = ModelScreenSharing1V1::ZoomRect(
        QRect(board->mapToGlobal(board->geometry().topLeft()), board->size()), 1280, 720);
    EXPECT_EQ(manager->VideoControl().GetVideoGlobalRect(), expected);

    m_model->OnConsistentStorageNotify(0, 1, kTeacher, key, QStringLiteral(R"({"screen_sharing_status":0})"));
    EXPECT_FALSE(manager->ToolBarControl().IsZoomedIn());

    // Capture sizes no screen has keep the size known: the zoom is as before.
    for (const char* sizes :
         {R"("capture_width":-2000000000,"capture_height":720)",
          R"("capture_width":1e12,"capture_height":"720")", R"("capture_width":0,"capture_height":-720)"}) {
        SCOPED_TRACE(sizes);
        // The sizes tried are negative, zero, far beyond an int, and a number given as text. The
        // start itself is still obeyed, with the 1280x720 from the earlier announcement.
        m_model->OnConsistentStorageNotify(
            0, 1, kTeacher, key,
            QStringLiteral(R"({"screen_sharing_status":1,%1})").arg(QLatin1String(sizes)));
        EXPECT_TRUE(manager->ToolBarControl().IsZoomedIn());
        EXPECT_EQ(manager->VideoControl().GetVideoGlobalRect(), expected);
        // Stops the share so that the next turn begins unzoomed and its zoom can come only from
        // its own announcement.
        m_model->OnConsistentStorageNotify(0, 1, kTeacher, key,
                                           QStringLiteral(R"({"screen_sharing_status":0})"));
    }

    // A consultant's share is the middle tile's, not the teacher's.
    m_model->OnConsistentStorageNotify(0, 1, (quint64(65) << 56) | 30001, key, start);
    EXPECT_FALSE(manager->ToolBarControl().IsZoomedIn());
}

} // namespace

// The group rooms' family: the settings only ever hide its button, the
// teacher's entry shows it by the student count alone, and the button
// carries its text and swaps picture and text on start and stop. The
// one-to-one family's picture button follows the rules and never changes.
TEST_F(ScreenSharingRoom, TheTwoFamiliesDifferInTheirButtonAndWhenItShows)
{
    // Looks the expected text up in the same translation context as the view, so the comparison
    // holds with or without a catalogue installed.
    const auto translated = [](const char* key) {
        return QCoreApplication::translate("ViewScreenSharingBase", key);
    };
    for (const ScreenSharingKind kind : {ScreenSharingKind::Base, ScreenSharingKind::OneToOne}) {
        const bool base = kind == ScreenSharingKind::Base;
        SCOPED_TRACE(base ? "base family" : "one-to-one family");
        // Enter only appends, so without this m_tiles[2] would be a tile of the first family's
        // room and the count of announcements would include the earlier ones.
        m_written.clear();
        m_tiles.clear();
        Enter(kTeacher, 1, kind);
        ImageColorButton* button = m_view->Button();
        ASSERT_NE(button, nullptr);
        // The pill: at least 80 wide, with room for its text.
        EXPECT_EQ(button->height(), 28);
        // Compares two truths: the base button must reach 80 and the picture button must stay
        // below it.
        EXPECT_EQ(button->width() >= 80, base);
        EXPECT_TRUE(button->TextShowsWhole()) << button->text().toStdString();
        EXPECT_TRUE(button->IsImageLoaded());
        EXPECT_EQ(button->CurrentSourceRect(), base ? QRectF(0, 0, 110, 28) : QRectF(0, 0, 28, 28));
        EXPECT_EQ(button->text(), base ? translated("#start_screen_sharing") : QString());

        // The same allowing settings show the one-to-one button but leave the base one hidden
        // until the teacher's entry.
        m_model->onScreenSharingMostNumbers("6", "1", "1", "0", "1");
        QApplication::processEvents();
        EXPECT_EQ(button->isVisibleTo(m_room.get()), !base) << "settings that allow sharing";
        m_model->OnTeacherEnterRoom({});
        EXPECT_TRUE(button->isVisibleTo(m_room.get())) << "the teacher's entry";
        // Only the third text, the teachers' switch, differs from the earlier call. Both families
        // hide on it.
        m_model->onScreenSharingMostNumbers("6", "1", "0", "0", "1");
        QApplication::processEvents();
        EXPECT_FALSE(button->isVisibleTo(m_room.get())) << "settings that refuse teachers";
        m_model->onScreenSharingMostNumbers("6", "1", "1", "0", "1");
        QApplication::processEvents();
        // Needed for the base family, whose button does not come back through settings alone.
        m_model->OnTeacherEnterRoom({});
        ASSERT_TRUE(button->isVisibleTo(m_room.get()));

        m_tiles[2]->GetMediaManager()->Devices().OpenVideo(true);
        button->click();
        ASSERT_TRUE(m_view->IsSharing());
        EXPECT_EQ(button->text(), base ? translated("#stop_screen_sharing") : QString());
        EXPECT_TRUE(button->IsImageLoaded()) << "the stop picture";
        ASSERT_EQ(m_written.size(), 1);
        // QJsonObject writes its keys in sorted order, so capture_height comes first in the text.
        EXPECT_TRUE(m_written[0].startsWith("teacher_screen_sharing_={\"capture_height\":720"))
            << m_written[0].toStdString();
        button->click();
        EXPECT_FALSE(m_view->IsSharing());
        EXPECT_EQ(button->text(), base ? translated("#start_screen_sharing") : QString());
        EXPECT_EQ(m_written.value(1), "teacher_screen_sharing_={\"screen_sharing_status\":0}");

        // The next Enter replaces the context first, so everything built on the old one has to be
        // gone by then, in the same order as in the destructor.
        m_view.reset();
        m_model.reset();
        m_room.reset();
    }
}
