// The main window's boxes as a user sees them on a plain Linux desktop:
// openbox on the virtual X screen, no compositing manager, a real client
// signed in to its timetable, in English and in Chinese. Each entry of the
// caption's system menu is clicked with real input; the menu and the box
// or window the entry opens show on top of the main window, none of them
// paints black where it would be translucent on a composited desktop, and
// every text in them fits.
#include "harness/Desktop.h"
#include "harness/TwoClients.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using roomharness::RoomClient;

constexpr int kStartMs = 90000;
constexpr int kStepMs = 30000;
// Grey level under 8 in more than this share of a window: black where it
// should have let the desktop through.
constexpr double kBlackMost = 0.005;

// The place of the client's shown window named name; empty while none
// shows.
QRect WindowRect(RoomClient& client, const QString& name)
{
    for (const QJsonValue& value : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        const QJsonObject window = value.toObject();
        if (window.value("name").toString() == name) {
            return QRect(window.value("x").toInt(), window.value("y").toInt(), window.value("w").toInt(),
                         window.value("h").toInt());
        }
    }
    return {};
}

// Where the X server has the named window: Qt's own idea of a top-level
// window's place can stay at 0,0 until the window manager's move reaches it.
QRect PlacedRect(RoomClient& client, const QString& name)
{
    static const QRegularExpression placed(
        QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = placed.match(roomharness::XGeometry(client, name));
    if (!m.hasMatch()) {
        return WindowRect(client, name);
    }
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

// A real click at the middle of the named widget once the screen shows it
// there; "" once clicked, else what lay over it.
QString ClickWhenShown(RoomClient& client, const QString& name)
{
    QString covered;
    testsupport::WaitFor(
        [&]() {
            covered = roomharness::CoveredAt(client, name);
            return covered.isEmpty();
        },
        kStepMs);
    if (!covered.isEmpty()) {
        return name + QStringLiteral(": ") + covered;
    }
    return roomharness::ClickAt(roomharness::RectOf(client.Find(name)).center())
               ? QString()
               : QStringLiteral("xdotool did not click");
}

// The named widget shows on top (the screen shows it at its middle) and
// its window, named window, paints no black: "" once both hold (a window
// maps and paints in its own time), else what was seen last.
QString SeenOnTopAndNotBlack(RoomClient& client, const QString& shown, const QString& window)
{
    QString seen;
    testsupport::WaitFor(
        [&]() {
            const QString covered = roomharness::CoveredAt(client, shown);
            if (!covered.isEmpty()) {
                seen = shown + QStringLiteral(" covered: ") + covered;
                return false;
            }
            const QRect area = WindowRect(client, window);
            const double black = roomharness::BlackShare(area);
            // Read between two looks that find it shown.
            if (!roomharness::CoveredAt(client, shown).isEmpty() || WindowRect(client, window) != area) {
                seen = window + QStringLiteral(" moved or went while it was read");
                return false;
            }
            seen = black < kBlackMost ? QString()
                                      : QStringLiteral("%1 at %2,%3 %4x%5 is %6% black")
                                            .arg(window)
                                            .arg(area.x())
                                            .arg(area.y())
                                            .arg(area.width())
                                            .arg(area.height())
                                            .arg(black * 100, 0, 'f', 1);
            return seen.isEmpty();
        },
        kStepMs);
    return seen;
}

class MainWindowDesktop : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_TRUE(windowManager.Start()) << windowManager.Error().toStdString();
        ASSERT_FALSE(roomharness::CompositorRuns());
    }

    roomharness::WindowManager windowManager;
};

} // namespace

// System Setting's panel on the screen, kept in
// build/screenshots/system-setting.png: "" when its picture's ring shows at
// the middle of its right edge and inside its lower corners (its list and
// scroll bar stay inside the white card) and its list is not cut by its
// scroll area, else where it does not.
QString RingAroundSettings(RoomClient& client)
{
    const QRect panel = roomharness::RectOf(client.Find(QStringLiteral("SystemConfigurationWidget")));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || panel.isEmpty()) {
        return QStringLiteral("no panel on the screen");
    }
    const QImage seen = screen->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height()).toImage();
    const QDir shots(QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral("../screenshots")));
    shots.mkpath(QStringLiteral("."));
    seen.save(shots.absoluteFilePath(QStringLiteral("system-setting.png")));
    // The picture's ring colour.
    const QColor ring(221, 209, 198);
    QStringList wrong;
    const int w = panel.width();
    const int h = panel.height();
    for (const QPoint& point : {QPoint(w - 14, h / 2), QPoint(30, h - 25), QPoint(w - 30, h - 25)}) {
        const QColor colour(seen.pixel(point));
        if (qAbs(colour.red() - ring.red()) + qAbs(colour.green() - ring.green()) +
                qAbs(colour.blue() - ring.blue()) >
            24) {
            wrong << QStringLiteral("%1,%2 is %3").arg(point.x()).arg(point.y()).arg(colour.name());
        }
    }
    // Its list is not cut at the right: it fits beside its scroll bar.
    const QRect list = roomharness::RectOf(client.Find(QStringLiteral("SysScrollContents")));
    const QRect scroll = roomharness::RectOf(client.Find(QStringLiteral("SysScrollArea")));
    if (list.right() > scroll.right() - 5) {
        wrong << QStringLiteral("the list reaches x %1 under the scroll bar (its area ends at %2)")
                     .arg(list.right())
                     .arg(scroll.right());
    }
    return wrong.join(QStringLiteral("; "));
}

// In English and in Chinese: the system menu, and what each of its
// entries opens: the update check's box, the switch-user question and
// System Setting, each ended as a user ends it, the main window staying.
TEST_F(MainWindowDesktop, TheSystemMenuAndItsBoxesShowOnTopWithoutBlack)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    const struct
    {
        const char* what;
        const char* entry;  // the system menu's entry clicked
        const char* shown;  // a widget of what it opens, seen on top
        const char* window; // the window read for black
        const char* end;    // clicked to end it
    } cases[] = {
        {"check for updates", "pushButtonUpdate", "StudentMessageBox", "StudentMessageMask",
         "studentCloseButton"},
        {"switch user", "pushButtonSwitch", "studentLeftButton", "StudentMessageMask", "studentLeftButton"},
        {"System Setting", "pushButtonSysconfig", "SystemConfigurationWidget", "SystemConfigurationWindow",
         "CloseBtn"},
    };
    const QString main = QStringLiteral("MainFrame");
    for (const char* lang : {"En", "Cn"}) {
        SCOPED_TRACE(lang);
        RoomClient client;
        client.SetStudentClient(true);
        client.AddWriterOptions({QStringLiteral("--lang"), QLatin1String(lang)});
        ASSERT_TRUE(client.Start(backend, data.Path() + QLatin1Char('/') + QLatin1String(lang),
                                 QStringLiteral("student1"), backend.Password(QStringLiteral("student1")),
                                 {}))
            << client.Error().toStdString();
        ASSERT_TRUE(client.WaitShown(QStringLiteral("enter0"), kStartMs))
            << client.Logs().right(4000).toStdString();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(roomharness::BringToFront(client, main).toStdString(), "");
            ASSERT_EQ(ClickWhenShown(client, QStringLiteral("button_system_menu")).toStdString(), "");
            EXPECT_EQ(SeenOnTopAndNotBlack(client, QLatin1String(c.entry), QStringLiteral("MainSystemMenu"))
                          .toStdString(),
                      "");
            ASSERT_EQ(ClickWhenShown(client, QLatin1String(c.entry)).toStdString(), "");
            ASSERT_TRUE(client.WaitShown(QLatin1String(c.shown), kStepMs))
                << client.Logs().right(4000).toStdString();
            EXPECT_EQ(
                SeenOnTopAndNotBlack(client, QLatin1String(c.shown), QLatin1String(c.window)).toStdString(),
                "");
            // A click beside it, on the main window it blocks, leaves it on top.
            EXPECT_EQ(
                roomharness::StaysAboveWhenClickedBeside(client, QLatin1String(c.window), main).toStdString(),
                "");
            // Every text in it fits its widget (the client's own layout check).
            const QJsonObject found = client.Ask({{"cmd", "check"}});
            EXPECT_TRUE(found.value("clipped").toArray().isEmpty())
                << QJsonDocument(found.value("clipped").toArray()).toJson().toStdString();
            if (QLatin1String(c.window) == QLatin1String("SystemConfigurationWindow")) {
                EXPECT_EQ(RingAroundSettings(client).toStdString(), "");
            }
            ASSERT_EQ(ClickWhenShown(client, QLatin1String(c.end)).toStdString(), "");
            EXPECT_TRUE(client.WaitGone(QLatin1String(c.window), kStepMs))
                << client.Logs().right(4000).toStdString();
            EXPECT_TRUE(client.Find(main).value("visible").toBool());
        }
        EXPECT_EQ(client.Quit(), 0) << client.Logs().right(4000).toStdString();
    }
}

// A box up over the main window blocks that window only: the tray icon's
// menu opens from the desktop's tray while the switch-user question is up,
// and closes again, the question staying.
TEST_F(MainWindowDesktop, TheTrayMenuOpensWhileABoxIsUp)
{
    roomharness::TrayHost tray;
    ASSERT_TRUE(tray.Start()) << tray.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    RoomClient client;
    client.SetStudentClient(true);
    ASSERT_TRUE(client.Start(backend, data.Path() + QStringLiteral("/tray"), QStringLiteral("student1"),
                             backend.Password(QStringLiteral("student1")), {}))
        << client.Error().toStdString();
    ASSERT_TRUE(client.WaitShown(QStringLiteral("enter0"), kStartMs))
        << client.Logs().right(4000).toStdString();
    QRect icon;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            icon = tray.IconOf("QZClient");
            return !icon.isEmpty();
        },
        kStepMs))
        << "the client's icon is in the tray";
    ASSERT_EQ(ClickWhenShown(client, QStringLiteral("button_system_menu")).toStdString(), "");
    ASSERT_EQ(ClickWhenShown(client, QStringLiteral("pushButtonSwitch")).toStdString(), "");
    const QString stay = QStringLiteral("studentLeftButton");
    ASSERT_TRUE(client.WaitShown(stay, kStepMs)) << client.Logs().right(4000).toStdString();
    const QString menu = QStringLiteral("tray_menu");
    ASSERT_TRUE(roomharness::ClickAt(icon.center(), 3));
    EXPECT_TRUE(client.WaitShown(menu, kStepMs)) << "the tray menu opens while the box is up";
    EXPECT_TRUE(roomharness::PressKey(QStringLiteral("Escape")));
    EXPECT_TRUE(client.WaitGone(menu, kStepMs));
    EXPECT_TRUE(client.Find(stay).value("visible").toBool()) << "the box stays up";
    ASSERT_EQ(ClickWhenShown(client, stay).toStdString(), "");
    EXPECT_TRUE(client.WaitGone(QStringLiteral("StudentMessageMask"), kStepMs));
    EXPECT_EQ(client.Quit(), 0) << client.Logs().right(4000).toStdString();
}

// The class window opens inside the work area the window manager gives: a
// panel along the top stays in sight, its tray within reach in class.
TEST_F(MainWindowDesktop, TheClassWindowOpensInsideTheWorkArea)
{
    roomharness::Panel panel;
    ASSERT_TRUE(panel.Show(48)) << "work area " << roomharness::Panel::WorkArea().top();
    const QRect work = roomharness::Panel::WorkArea();
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(900001, 0, {TeacherSeat(10001)}, QStringLiteral("RoomDialog1V1"), kStartMs));
    QRect room;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            room = WindowRect(teacher, QStringLiteral("RoomDialog1V1"));
            return !room.isEmpty() && work.contains(room);
        },
        kStepMs))
        << "room " << room.x() << "," << room.y() << " " << room.width() << "x" << room.height() << " work "
        << work.x() << "," << work.y() << " " << work.width() << "x" << work.height()
        << " X: " << roomharness::XGeometry(teacher, QStringLiteral("RoomDialog1V1")).toStdString();
}

// A teacher's sign-in with the classic check switched on: the check opens
// over the main window alone (the availability panel waits for its end)
// and stays above the main window when the user clicks beside it; once it
// is closed the panel it held back shows inside the main window, and its
// close button answers.
TEST_F(MainWindowDesktop, TheClassicCheckAtSignInStaysOnTopAndAloneOverTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    RoomClient teacher;
    teacher.AddTestModeValue(QStringLiteral("ClassicDeviceCheck"), QStringLiteral("2"));
    ASSERT_TRUE(teacher.Start(backend, data.Path() + QStringLiteral("/teacher"), QStringLiteral("teacher1"),
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    const QString check = QStringLiteral("DeviceSetting");
    const QString panel = QStringLiteral("rootWindow");
    const QString main = QStringLiteral("MainFrame");
    ASSERT_TRUE(teacher.WaitShown(check, kStartMs)) << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(roomharness::StaysAboveWhenClickedBeside(teacher, check, main).toStdString(), "");
    EXPECT_FALSE(teacher.Find(panel).value("visible").toBool()) << "the availability panel waits";
    ASSERT_EQ(ClickWhenShown(teacher, QStringLiteral("device_setting_close")).toStdString(), "");
    bool boxShown = false;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            boxShown = teacher.Find(QStringLiteral("close_box_end")).value("visible").toBool();
            return boxShown || !teacher.Find(check).value("visible").toBool();
        },
        kStepMs));
    if (boxShown) {
        ASSERT_EQ(ClickWhenShown(teacher, QStringLiteral("close_box_end")).toStdString(), "");
    }
    EXPECT_TRUE(teacher.WaitGone(check, kStepMs)) << teacher.Logs().right(4000).toStdString();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("availabilityTitleButton"), kStepMs))
        << teacher.Logs().right(4000).toStdString();
    // (The window manager places the panel in its own time.)
    QRect inside;
    QRect shown;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            inside = PlacedRect(teacher, main);
            shown = PlacedRect(teacher, panel);
            return inside.contains(shown);
        },
        kStepMs))
        << "panel " << shown.x() << "," << shown.y() << "+" << shown.height() << " main " << inside.x() << ","
        << inside.y() << "+" << inside.height()
        << " X: " << roomharness::XGeometry(teacher, panel).toStdString();
    ASSERT_EQ(ClickWhenShown(teacher, QStringLiteral("availabilityTitleButton")).toStdString(), "");
    EXPECT_TRUE(teacher.WaitGone(panel, kStepMs)) << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(teacher.Quit(), 0) << teacher.Logs().right(4000).toStdString();
}
