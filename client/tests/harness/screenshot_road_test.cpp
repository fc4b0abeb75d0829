// The main roads as a user sees them, under a virtual X server at
// 1600x1000 with openbox and no compositing manager: in English and in
// Chinese the agreement, the sign-in page, the student's timetable, each
// room kind with its members and the group rooms' chat pop-up; the room's
// device dialog and the teacher's device check wizard (whose every page the
// wizard's own test walks the same way, as the classic check's test walks
// the classic check's). Each window is raised and shot into
// build/screenshots/<road>.png for a person to look at, and looked at by the
// client itself: no widgets of a box or grid layout over each other, no text
// cut off, squeezed, elided or wrapped out of its widget, no widget cut by
// its window, no text in a serif face, no picture button without a
// tooltip. (The harness fails a test whose client logged a picture that
// did not load.)
#include "harness/Desktop.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The roads are shot as a plain Linux desktop shows them: under a window
// manager (openbox) without a compositing manager.
class DesktopEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_windowManager = std::make_unique<roomharness::WindowManager>();
        ASSERT_TRUE(m_windowManager->Start()) << m_windowManager->Error().toStdString();
    }
    void TearDown() override { m_windowManager.reset(); }

private:
    std::unique_ptr<roomharness::WindowManager> m_windowManager;
};
::testing::Environment* const kDesktop = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

constexpr int kEnterMs = 90000;
constexpr int kStepMs = 30000;

QString ShotsDir()
{
    const QString dir = QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

QString Lines(const QJsonArray& lines)
{
    QStringList out;
    for (const QJsonValue& line : lines) {
        out << line.toString();
    }
    return out.join(QLatin1Char('\n'));
}

// The client's own picture of the shown widget, grey at size; null when it
// has none (a page item, which the client cannot picture alone), and a
// picture of another size when its answer was not one of that size.
QImage OwnPicture(roomharness::RoomClient& client, const QString& name, const QSize& size)
{
    const QJsonObject own =
        client.Ask({{"cmd", "grab"}, {"name", name}, {"w", size.width()}, {"h", size.height()}});
    if (!own.value("ok").toBool()) {
        return QImage();
    }
    const QByteArray grey = QByteArray::fromBase64(own.value("grey").toString().toLatin1());
    if (grey.size() != size.width() * size.height()) {
        return QImage(1, 1, QImage::Format_Grayscale8);
    }
    QImage picture(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        memcpy(picture.scanLine(y), grey.constData() + y * size.width(), size_t(size.width()));
    }
    return picture;
}

// How far the screen's area is from the client's own picture of the widget
// (the mean difference of grey levels at a small size; 0 to 255); -1 for a
// page item.
int Distance(roomharness::RoomClient& client, const QString& name, const QImage& screen, const QRect& area)
{
    const QSize small(64, 40);
    const QImage own = OwnPicture(client, name, small);
    if (own.isNull()) {
        return -1;
    }
    if (own.size() != small) {
        return 255;
    }
    const QImage seen = screen.copy(area)
                            .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            sum += std::abs(int(seen.constScanLine(y)[x]) - int(own.constScanLine(y)[x]));
        }
    }
    return int(sum / (small.width() * small.height()));
}

// More than one colour: something is drawn there.
bool Painted(const QImage& part)
{
    const QRgb first = part.isNull() ? 0 : part.pixel(0, 0);
    for (int y = 0; y < part.height(); y += 5) {
        for (int x = 0; x < part.width(); x += 5) {
            if (part.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

// The client's shown window at area put over every other one on the X
// server (xdotool waits until the server has done it; the client's own
// raise comes in its time).
void RaiseWindowOf(qint64 pid, const QRect& area)
{
    const auto run = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!testsupport::Ended(tool, 10000)) {
            tool.kill();
            return QByteArray();
        }
        return tool.readAllStandardOutput();
    };
    const QByteArray ids =
        run({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(pid), QStringLiteral(".")});
    // Only the smallest window that holds the area: a dialog lying wholly
    // inside its main window must not have the main window raised over it.
    QString best;
    qint64 bestArea = 0;
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty()) {
            continue;
        }
        const QString window = QString::fromLatin1(id.trimmed());
        QRect geometry;
        for (const QByteArray& line :
             run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split('\n')) {
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X=")) {
                geometry.moveLeft(value);
            } else if (line.startsWith("Y=")) {
                geometry.moveTop(value);
            } else if (line.startsWith("WIDTH=")) {
                geometry.setWidth(value);
            } else if (line.startsWith("HEIGHT=")) {
                geometry.setHeight(value);
            }
        }
        const qint64 size = qint64(geometry.width()) * geometry.height();
        if (geometry.contains(area) && (best.isEmpty() || size < bestArea)) {
            best = window;
            bestArea = size;
        }
    }
    if (!best.isEmpty()) {
        // A window manager brings a window forward for the desktop's own
        // tools (as a task bar's pick does); a raise alone may be refused.
        run({QStringLiteral("windowactivate"), best});
        run({QStringLiteral("windowraise"), best});
    }
}

// The window of the named widget raised and shot into road.png once the
// screen shows it (the clients' windows lie over each other), and the
// client's own look at its windows. When the screen never shows it, the
// client's own picture goes beside the shot as road-own.png.
void Look(roomharness::RoomClient& client, const QString& name, const QString& road)
{
    ASSERT_TRUE(client.WaitShown(name, kStepMs)) << road.toStdString() << "\n"
                                                 << client.Logs().right(4000).toStdString();
    QImage shot;
    QRect area;
    int distance = -1;
    int looks = 0;
    QElapsedTimer spent;
    spent.start();
    // (Moving video and pages drawn by the browser keep it from matching
    // exactly.)
    const bool shown = testsupport::WaitFor(
        [&]() {
            ++looks;
            // Where the X server has the widget at this look: the window
            // manager places a new window, and a late layout moves or sizes
            // it, after the client first says it is shown.
            area = roomharness::RectOf(client.Find(name));
            if (area.isEmpty()) {
                return false;
            }
            client.Ask({{"cmd", "raise"}, {"name", name}});
            RaiseWindowOf(client.Pid(), area);
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            distance = Distance(client, name, shot, area);
            return distance < 0 ? Painted(shot.copy(area)) : distance < 24;
        },
        kStepMs);
    const QString saved = ShotsDir() + QLatin1Char('/') + road;
    EXPECT_TRUE(shot.save(saved + QStringLiteral(".png")));
    if (!shown) {
        QSize size = area.size();
        if (size.width() > 640 || size.height() > 360) {
            size.scale(640, 360, Qt::KeepAspectRatio);
        }
        const QImage own = OwnPicture(client, name, size);
        if (!own.isNull()) {
            own.save(saved + QStringLiteral("-own.png"));
        }
        const QString covered = roomharness::CoveredAt(client, name);
        const QString window = client.Find(name).value("window").toString();
        ADD_FAILURE() << road.toStdString() << ": the screen does not show the window (" << looks
                      << " looks in " << spent.elapsed() << " ms, the last " << distance
                      << " grey levels from the client's own picture at " << area.x() << "," << area.y()
                      << " " << area.width() << "x" << area.height() << "; "
                      << (covered.isEmpty() ? QStringLiteral("nothing lies over it") : covered).toStdString()
                      << "; X server: " << roomharness::XGeometry(client, window).toStdString() << ")";
    }
    const QJsonObject found = client.Ask({{"cmd", "check"}});
    ASSERT_TRUE(found.value("ok").toBool()) << road.toStdString();
    EXPECT_GE(found.value("windows").toInt(), 1);
    EXPECT_TRUE(found.value("overlaps").toArray().isEmpty())
        << road.toStdString() << ":\n"
        << Lines(found.value("overlaps").toArray()).toStdString();
    EXPECT_TRUE(found.value("clipped").toArray().isEmpty())
        << road.toStdString() << ":\n"
        << Lines(found.value("clipped").toArray()).toStdString();
    EXPECT_TRUE(found.value("serif").toArray().isEmpty())
        << road.toStdString() << ":\n"
        << Lines(found.value("serif").toArray()).toStdString();
    EXPECT_TRUE(found.value("unnamed").toArray().isEmpty())
        << road.toStdString() << ":\n"
        << Lines(found.value("unnamed").toArray()).toStdString();
}

// The teacher's short line pops up over the student's control bar, and the
// client's look at its windows takes the pop-up in while it shows (five
// seconds a line: another line when it went before the look).
void LookAtChatPopup(roomharness::RoomClient& teacher, roomharness::RoomClient& student)
{
    const QString popup = QStringLiteral("small_chat_window");
    const QString edit = QStringLiteral("text_chat_edit");
    QJsonObject found;
    for (int line = 1; line <= 3 && !found.value("looked").toArray().contains(popup); ++line) {
        if (!teacher.Find(edit).value("visible").toBool()) {
            ASSERT_TRUE(teacher.Press(QStringLiteral("button_open_chat_dialog")).value("ok").toBool());
            ASSERT_TRUE(teacher.WaitShown(edit, kStepMs));
        }
        ASSERT_TRUE(
            teacher.Type(edit, QStringLiteral("Good morning, everyone %1").arg(line)).value("ok").toBool());
        ASSERT_TRUE(teacher.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
        ASSERT_TRUE(student.WaitShown(popup, kStepMs)) << student.Logs().right(4000).toStdString();
        found = student.Ask({{"cmd", "check"}});
    }
    ASSERT_TRUE(found.value("looked").toArray().contains(popup));
    EXPECT_TRUE(found.value("clipped").toArray().isEmpty())
        << Lines(found.value("clipped").toArray()).toStdString();
}

struct Member
{
    const char* profile;
    const char* account;
    quint64 uid;
    int role;
};

struct Room
{
    const char* road;
    quint64 classId;
    int style;
    const char* window;
    std::vector<Member> members;
};

} // namespace

// In English and in Chinese: the agreement, the sign-in page, the student's
// timetable (with the bar that recommends the device check) and the classic
// device check it opens. (The classic check's further pages are walked the
// same way by its own test.)
TEST(ScreenshotRoad, AgreementSignInAndTimetable)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    for (const char* lang : {"En", "Cn"}) {
        SCOPED_TRACE(lang);
        const QString suffix = QLatin1String(lang) == QLatin1String("En") ? QString() : QStringLiteral("-cn");
        const QStringList language{QStringLiteral("--lang"), QLatin1String(lang)};
        const roomharness::TestFolder data;
        ASSERT_TRUE(data.IsValid());
        testsupport::BackendProcess backend;
        QString ca;
        ASSERT_TRUE(roomharness::StartBackendOverTls(backend, data.Path(), &ca))
            << backend.Error().toStdString();

        // A new user's first start: the agreement, then the sign-in page.
        {
            roomharness::RoomClient newcomer;
            newcomer.SetCaFile(ca);
            newcomer.SetStudentClient(true);
            newcomer.AddWriterOptions(language);
            ASSERT_TRUE(
                newcomer.Start(backend, data.Path() + QStringLiteral("/new"), QString(), QString(), {}))
                << newcomer.Error().toStdString();
            ASSERT_NO_FATAL_FAILURE(
                Look(newcomer, QStringLiteral("agreementOk"), QStringLiteral("agreement") + suffix));
            ASSERT_TRUE(newcomer.Press(QStringLiteral("agreementOk")).value("ok").toBool());
            ASSERT_NO_FATAL_FAILURE(
                Look(newcomer, QStringLiteral("phoneInput"), QStringLiteral("sign-in") + suffix));
            newcomer.Quit();
        }
        // Signed in: the student's timetable.
        {
            roomharness::RoomClient student;
            student.SetCaFile(ca);
            student.SetStudentClient(true);
            student.AddWriterOptions(language);
            ASSERT_TRUE(student.Start(backend, data.Path() + QStringLiteral("/student"),
                                      QStringLiteral("student1"),
                                      backend.Password(QStringLiteral("student1")), {}))
                << student.Error().toStdString();
            ASSERT_NO_FATAL_FAILURE(
                Look(student, QStringLiteral("enter0"), QStringLiteral("timetable") + suffix));
            // The desktop's window list names the product, never a text key.
            bool named = false;
            for (const QJsonValue& window : student.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
                const QString title = window.toObject().value("title").toString();
                EXPECT_FALSE(title.startsWith(QLatin1Char('#'))) << title.toStdString();
                named = named || title == QLatin1String("Tavlo");
            }
            EXPECT_TRUE(named);
            // A fresh profile is offered the classic device check; "Check
            // now" opens it, and its close button (through the close box's
            // "End" once the detection runs) shuts it without holding the
            // interface thread (the client's stall watch is read at its end).
            ASSERT_TRUE(student.WaitShown(QStringLiteral("ClassicCheckOfferYes"), kStepMs))
                << student.Logs().right(4000).toStdString();
            ASSERT_TRUE(student.PressQueued(QStringLiteral("ClassicCheckOfferYes")).value("ok").toBool());
            // Its detecting page, once the detection service greets.
            ASSERT_TRUE(student.WaitShown(QStringLiteral("detecting_bubble"), kEnterMs))
                << student.Logs().right(4000).toStdString();
            ASSERT_NO_FATAL_FAILURE(
                Look(student, QStringLiteral("DeviceSetting"), QStringLiteral("classic-check") + suffix));
            ASSERT_TRUE(student.PressQueued(QStringLiteral("device_setting_close")).value("ok").toBool());
            bool boxShown = false;
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    boxShown = student.Find(QStringLiteral("close_box_end")).value("visible").toBool();
                    return boxShown ||
                           !student.Find(QStringLiteral("DeviceSetting")).value("visible").toBool();
                },
                kStepMs));
            if (boxShown) {
                ASSERT_NO_FATAL_FAILURE(Look(student, QStringLiteral("device_setting_close_box"),
                                             QStringLiteral("classic-check-close") + suffix));
                EXPECT_TRUE(student.PressQueued(QStringLiteral("close_box_end")).value("ok").toBool());
            }
            EXPECT_TRUE(student.WaitGone(QStringLiteral("DeviceSetting"), kStepMs))
                << student.Logs().right(4000).toStdString();
            // The caption's picture buttons say what they do under the
            // pointer.
            for (const QString& button :
                 {QStringLiteral("button_refresh_timeTable_"), QStringLiteral("button_system_menu"),
                  QStringLiteral("button_close_frame")}) {
                EXPECT_EQ(roomharness::TipShownOver(student, button).toStdString(),
                          student.Get(button, {QStringLiteral("toolTip")})
                              .value("toolTip")
                              .toString()
                              .toStdString())
                    << button.toStdString() << " " << roomharness::CoveredAt(student, button).toStdString();
            }
            student.Quit();
        }
    }
}

// In English and in Chinese: each room kind with its members (the teacher's
// caption with its tools, the student's own tile); in the group rooms that
// pop a teacher's line over the students' control bars, that pop-up too.
TEST(ScreenshotRoad, EachRoomKindWithItsMembers)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    const Room rooms[] = {
        {"room-one-to-one",
         900001,
         0,
         "RoomDialog1V1",
         {{"teacher", "teacher1", 10001, 1}, {"student", "student1", 20001, 0}}},
        {"room-one-to-n",
         900012,
         1,
         "RoomDialog1VN",
         {{"teacher", "teacher1", 10001, 1}, {"student", "student3", 20003, 0}}},
        {"room-one-to-many",
         900014,
         16,
         "RoomDialog1VMv",
         {{"teacher", "teacher1", 10001, 1}, {"student", "student1", 20001, 0}}},
        {"room-one-to-four",
         900015,
         9,
         "RoomDialog1V4",
         {{"teacher", "teacher1", 10001, 1}, {"student", "student1", 20001, 0}}},
    };
    for (const char* lang : {"En", "Cn"}) {
        const QString suffix = QLatin1String(lang) == QLatin1String("En") ? QString() : QStringLiteral("-cn");
        for (const Room& room : rooms) {
            SCOPED_TRACE(std::string(room.road) + " " + lang);
            const roomharness::TestFolder data;
            ASSERT_TRUE(data.IsValid());
            testsupport::BackendProcess backend;
            QString ca;
            ASSERT_TRUE(roomharness::StartBackendOverTls(backend, data.Path(), &ca))
                << backend.Error().toStdString();
            std::vector<std::unique_ptr<roomharness::RoomClient>> clients;
            for (const Member& member : room.members) {
                clients.push_back(std::make_unique<roomharness::RoomClient>());
                roomharness::RoomClient& client = *clients.back();
                client.SetCaFile(ca);
                client.AddWriterOptions({QStringLiteral("--lang"), QLatin1String(lang)});
                ASSERT_TRUE(client.Start(
                    backend, data.Path() + QLatin1Char('/') + QLatin1String(member.profile),
                    QLatin1String(member.account), backend.Password(QLatin1String(member.account)),
                    roomharness::EnterClassArguments(room.classId, member.uid, member.role, room.style)))
                    << client.Error().toStdString();
            }
            for (size_t i = 0; i < clients.size(); ++i) {
                ASSERT_TRUE(clients[i]->WaitShown(QLatin1String(room.window), kEnterMs))
                    << clients[i]->Logs().right(6000).toStdString();
            }
            for (size_t i = 0; i < clients.size(); ++i) {
                ASSERT_NO_FATAL_FAILURE(Look(*clients[i], QLatin1String(room.window),
                                             QLatin1String(room.road) + QLatin1Char('-') +
                                                 QLatin1String(room.members[i].profile) + suffix));
            }
            if (room.style == 16 || room.style == 9) {
                ASSERT_NO_FATAL_FAILURE(LookAtChatPopup(*clients[0], *clients[1]));
            }
            for (auto& client : clients) {
                client->Quit();
            }
        }
    }
}

TEST(ScreenshotRoad, TheDeviceDialogAndTheWizard)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    testsupport::BackendProcess backend;
    QString ca;
    ASSERT_TRUE(roomharness::StartBackendOverTls(backend, data.Path(), &ca)) << backend.Error().toStdString();

    // The device dialog the room opens over a student's classroom.
    {
        roomharness::RoomClient student;
        student.SetCaFile(ca);
        student.AddTestModeValue(QStringLiteral("NoRoomDeviceDetect"), QStringLiteral("0"));
        ASSERT_TRUE(student.EnterClass(backend, data.Path() + QStringLiteral("/student"),
                                       QStringLiteral("student1"), 900001, 20001, 0))
            << student.Error().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            Look(student, QStringLiteral("DeviceDetectDialog"), QStringLiteral("device-dialog")));
        student.Quit();
    }
    // The teacher's device check wizard from the caption's device button.
    roomharness::RoomClient teacher;
    teacher.SetCaFile(ca);
    ASSERT_TRUE(teacher.Start(backend, data.Path() + QStringLiteral("/teacher"), QStringLiteral("teacher1"),
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("button_device_setting_"), kEnterMs))
        << teacher.Logs().right(4000).toStdString();
    // A fresh teacher profile gets the availability panel's wizard, not the
    // student's offer of the classic check as a window more.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("sign-in step 22: no classic device check")); },
        kStepMs))
        << teacher.Logs().right(4000).toStdString();
    EXPECT_FALSE(teacher.Find(QStringLiteral("ClassicCheckOffer")).value("visible").toBool());
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            teacher.PressQueued(QStringLiteral("button_device_setting_"));
            return teacher.WaitShown(QStringLiteral("device_check_wizard"), 5000);
        },
        kStepMs));
    // The look at the wizard as it stays: its title's close button takes
    // clicks a few seconds after the wizard opens.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return teacher.Get(QStringLiteral("dc_title_close"), {QStringLiteral("enabled")})
                .value("enabled")
                .toBool();
        },
        kStepMs));
    ASSERT_NO_FATAL_FAILURE(Look(teacher, QStringLiteral("device_check_wizard"), QStringLiteral("wizard")));
    teacher.Quit();

    // The device setting dialog the teacher's device button opens where the
    // settings ask for it: each of its tabs looked at, every text whole.
    roomharness::RoomClient dialogTeacher;
    dialogTeacher.SetCaFile(ca);
    dialogTeacher.AddWriterOptions({QStringLiteral("--teacher-device-dialog")});
    ASSERT_TRUE(dialogTeacher.Start(backend, data.Path() + QStringLiteral("/dialog-teacher"),
                                    QStringLiteral("teacher1"), backend.Password(QStringLiteral("teacher1")),
                                    {}))
        << dialogTeacher.Error().toStdString();
    ASSERT_TRUE(dialogTeacher.WaitShown(QStringLiteral("button_device_setting_"), kEnterMs))
        << dialogTeacher.Logs().right(4000).toStdString();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            dialogTeacher.PressQueued(QStringLiteral("button_device_setting_"));
            return dialogTeacher.WaitShown(QStringLiteral("new_device_setting"), 5000);
        },
        kStepMs))
        << dialogTeacher.Logs().right(4000).toStdString();
    for (const char* tab : {"nds_tab_audio", "nds_tab_camera", "nds_tab_performance"}) {
        if (!dialogTeacher.Find(QLatin1String(tab)).value("visible").toBool()) {
            continue;
        }
        EXPECT_TRUE(dialogTeacher.Press(QLatin1String(tab)).value("ok").toBool()) << tab;
        ASSERT_NO_FATAL_FAILURE(Look(dialogTeacher, QStringLiteral("new_device_setting"),
                                     QStringLiteral("device-setting-") + QLatin1String(tab).mid(8)));
    }
    dialogTeacher.Quit();
}
