// The group rooms as a user sees them on a plain Linux desktop: openbox on
// the virtual X screen, no compositing manager, real clients of the
// teacher and students. After a click on the board of a member's room
// window every window of that client still lies above its room window and
// is the room window's (transient for it), the hand-up button and the wall
// tiles are on the screen where the client paints them, a student's own
// tile still shows the own video while it is on the wall, and a chat line
// sent by each member shows in the chat page of both windows. The one-to-N
// teacher's caption holds the clicker and the tool box, whose windows open
// over the room with every text fitting; the one-to-one teacher's
// early-leave box paints no black on such a desktop.
#include "harness/Desktop.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>

namespace {

using roomharness::RoomClient;

constexpr quint64 kTeacher = 10001;
constexpr int kEnterMs = 90000;
constexpr int kStepMs = 30000;

QString Json(const QJsonArray& value)
{
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

// What lies over the named widget once its window had a moment to map: a
// window just shown (or a tile the wall places again) maps on the X server
// a little after the client shows it. Empty when nothing does.
QString CoveredOnceMapped(RoomClient& client, const QString& name)
{
    QString covered;
    testsupport::WaitFor(
        [&]() {
            covered = roomharness::CoveredAt(client, name);
            return covered.isEmpty();
        },
        5000);
    return covered;
}

// One member's room window clicked on the board; then every window of the
// client lies above it and each named widget is on the screen.
// What keeps the member's name on its tile from being read, the tile kept
// in build/screenshots/<shot>.png: "" when the name shows whole, or cut
// with an ellipsis and whole in its tip, on the tile and under none of the
// bar's icons.
QString NameUnreadable(RoomClient& client, quint64 uid, const QString& name, const QString& shot)
{
    const QString bar = QStringLiteral("mediaToolbar_%1/").arg(uid);
    const QRect tile = roomharness::RectOf(client.Find(QStringLiteral("video_window_%1").arg(uid)));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QDir shots(QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral("../screenshots")));
        shots.mkpath(QStringLiteral("."));
        screen->grabWindow(0, tile.x(), tile.y(), tile.width(), tile.height())
            .save(shots.absoluteFilePath(shot + QStringLiteral(".png")));
    }
    const QJsonObject label = client.Get(bar + QStringLiteral("nameLabel"),
                                         {QStringLiteral("shownText"), QStringLiteral("toolTip")});
    const QString shown = label.value("shownText").toString();
    const QRect at = roomharness::RectOf(client.Find(bar + QStringLiteral("nameLabel")));
    QStringList wrong;
    if (shown != name &&
        !(shown.endsWith(QChar(0x2026)) && shown.size() >= 4 && label.value("toolTip").toString() == name)) {
        wrong << QStringLiteral("the name reads \"%1\"").arg(shown);
    }
    if (at.isEmpty() || !tile.contains(at)) {
        wrong << QStringLiteral("the name is off its tile");
    }
    for (const char* icon : {"levelWidget", "micOnButton", "micOffButton", "cameraOnButton",
                             "cameraOffButton", "zoomInButton", "zoomOutButton", "clearBeautifyButton",
                             "starButton", "starCountLabel", "widget_beautify_disable"}) {
        const QRect over = roomharness::RectOf(client.Find(bar + QLatin1String(icon)));
        if (!over.isEmpty() && over.intersects(at)) {
            wrong << QStringLiteral("%1 over the name").arg(QLatin1String(icon));
        }
    }
    return wrong.join(QStringLiteral("; "));
}

// Every button of the named page is in the page's own face, not the
// browser's serif: "" when so, else the faces.
QString ButtonsInPageFace(RoomClient& client, const QString& page)
{
    const QString faces = QStringLiteral(
        "(function () { var b = document.querySelectorAll('button'), f = getComputedStyle(document.body)"
        ".fontFamily, o = []; for (var i = 0; i < b.length; ++i) { var g = getComputedStyle(b[i]).fontFamily;"
        " if (g !== f) { o.push((b[i].id || b[i].textContent) + ': ' + g); } } return b.length ? o.join('; ')"
        " : 'no button'; })()");
    QString found = QStringLiteral("no page");
    testsupport::WaitFor(
        [&]() {
            const QJsonValue value = client.PageValue(page, faces);
            found = value.isString() ? value.toString() : QStringLiteral("no page");
            return found.isEmpty();
        },
        kStepMs);
    return found;
}

void ClickBoardAndLook(RoomClient& client, const QString& room, const QStringList& seen)
{
    QJsonArray windows;
    const QString clicked = roomharness::ClickOnBoard(client, room, &windows);
    ASSERT_EQ(clicked.toStdString(), "") << Json(windows).toStdString();
    const QJsonArray after = client.Ask({{"cmd", "windows"}}).value("windows").toArray();
    EXPECT_EQ(roomharness::WindowsNotAboveRoom(after, room).join('\n').toStdString(), "")
        << Json(after).toStdString();
    for (const QString& name : seen) {
        EXPECT_EQ(CoveredOnceMapped(client, name).toStdString(), "")
            << name.toStdString() << " " << roomharness::XGeometry(client, name).toStdString() << " "
            << Json(client.Ask({{"cmd", "windows"}}).value("windows").toArray()).toStdString();
    }
}

// Every text of the client's shown windows fits its widget (the layout
// check of the screenshot road).
void TextsFit(RoomClient& client)
{
    const QJsonObject found = client.Ask({{"cmd", "check"}});
    ASSERT_TRUE(found.value("ok").toBool());
    EXPECT_EQ(Json(found.value("clipped").toArray()).toStdString(), "[]")
        << Json(found.value("looked").toArray()).toStdString();
}

// The chat page's text in the client's window.
bool PageShows(RoomClient& client, const QString& line)
{
    return client.PageText(QStringLiteral("room_chat_web")).contains(line);
}

// A line of each member shows in the chat page of the sender and of each
// other member, each with its chat open (open: nothing where the page is
// always on the room window).
void ChatShownEverywhere(const std::vector<RoomClient*>& members,
                         const std::function<void(RoomClient&)>& open,
                         const std::function<void(RoomClient&, const QString&)>& say)
{
    int n = 0;
    for (RoomClient* sender : members) {
        const QString line = QStringLiteral("line %1 of the desktop chat").arg(++n);
        say(*sender, line);
        for (RoomClient* reader : members) {
            open(*reader);
            EXPECT_TRUE(testsupport::WaitFor([&]() { return PageShows(*reader, line); }, kStepMs))
                << line.toStdString() << " not on the page:\n"
                << reader->PageText(QStringLiteral("room_chat_web")).toStdString() << "\n"
                << reader->Logs().right(3000).toStdString();
        }
    }
}

// The control bar's chat window open (its button marked once another
// member's line came).
void OpenChatWindow(RoomClient& client)
{
    if (client.Find(QStringLiteral("chat_control_dialog")).value("visible").toBool()) {
        return;
    }
    const QString marked = QStringLiteral("button_open_chat_dialog1");
    const bool isMarked = client.Find(marked).value("visible").toBool();
    EXPECT_TRUE(
        client.Press(isMarked ? marked : QStringLiteral("button_open_chat_dialog")).value("ok").toBool());
    ASSERT_TRUE(client.WaitShown(QStringLiteral("text_chat_edit"), kStepMs));
}

// A line from the chat window's edit.
void Say(RoomClient& client, const QString& line)
{
    EXPECT_TRUE(client.Type(QStringLiteral("text_chat_edit"), line).value("ok").toBool());
    EXPECT_TRUE(client.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
}

// The window of a member's video, wherever its tile put it.
QString VideoOf(quint64 uid)
{
    return QStringLiteral("video_window_%1").arg(uid);
}

// The place of the client's shown toast; empty while it shows none.
QRect ToastOf(RoomClient& client)
{
    for (const QJsonValue& value : client.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        const QJsonObject window = value.toObject();
        if (window.value("class").toString() == QLatin1String("Toast")) {
            return QRect(window.value("x").toInt(), window.value("y").toInt(), window.value("w").toInt(),
                         window.value("h").toInt());
        }
    }
    return {};
}

// The X server shows the client's toast at place's middle: no window lies
// over it there.
bool ToastOnTop(RoomClient& client, const QRect& place)
{
    const QPoint middle = place.center();
    return client.Ask({{"cmd", "at"}, {"x", middle.x()}, {"y", middle.y()}}).value("window").toString() ==
           QLatin1String("Toast");
}

// What the screen shows around the student's round hand-up button, kept in
// build/screenshots/one-to-n-handup.png: "" when the button's box outside
// its round picture and the empty bubble's place above it show the board
// (the colour just left of the box), else where they do not.
QString BoardAroundHandUp(RoomClient& client)
{
    const QRect box = roomharness::RectOf(client.Find(QStringLiteral("button_handup_onmic")));
    const QRect button = roomharness::RectOf(client.Find(QStringLiteral("button_handup")));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || box.isEmpty() || button.isEmpty()) {
        return QStringLiteral("no button on the screen");
    }
    const QRect around = box.adjusted(-8, 0, 0, 0);
    const QImage seen =
        screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()).toImage();
    const QDir shots(QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral("../screenshots")));
    shots.mkpath(QStringLiteral("."));
    seen.save(shots.absoluteFilePath(QStringLiteral("one-to-n-handup.png")));
    const auto at = [&](const QPoint& global) { return QColor(seen.pixel(global - around.topLeft())); };
    const QColor board = at(QPoint(around.left() + 2, button.center().y()));
    QStringList wrong;
    const QList<QPoint> points{
        button.topLeft() + QPoint(2, 2),         button.topRight() + QPoint(-2, 2),
        button.bottomLeft() + QPoint(2, -2),     button.bottomRight() + QPoint(-2, -2),
        QPoint(box.center().x(), box.top() + 4), QPoint(box.left() + 3, box.top() + 4)};
    for (const QPoint& point : points) {
        const QColor colour = at(point);
        if (qAbs(colour.red() - board.red()) + qAbs(colour.green() - board.green()) +
                qAbs(colour.blue() - board.blue()) >
            24) {
            wrong << QStringLiteral("%1,%2 is %3, the board %4")
                         .arg(point.x())
                         .arg(point.y())
                         .arg(colour.name(), board.name());
        }
    }
    // (Its ring, under the white hand.)
    if (at(button.center() + QPoint(0, button.height() * 2 / 5)) == board) {
        wrong << QStringLiteral("the button's ring shows the board");
    }
    return wrong.join(QStringLiteral("; "));
}

class GroupRoomsDesktop : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_TRUE(windowManager.Start()) << windowManager.Error().toStdString();
        ASSERT_FALSE(roomharness::CompositorRuns());
    }
    void QuitAll(const std::vector<RoomClient*>& members)
    {
        for (RoomClient* client : members) {
            EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                         << client->Logs().right(4000).toStdString();
        }
    }

    roomharness::WindowManager windowManager;
};

} // namespace

TEST_F(GroupRoomsDesktop, OneToN)
{
    const QString room = QStringLiteral("RoomDialog1VN");
    constexpr quint64 kStudent = 20003;
    // (Over TLS, as the demo runs: the clicker's page loads only so.)
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    RoomClient classmate;
    classmate.SetCaFile(ca);
    ASSERT_NO_FATAL_FAILURE(EnterAll(900012, 1,
                                     {TeacherSeat(kTeacher),
                                      StudentSeat(kStudent, "student3"),
                                      {&classmate, "classmate", "student1", 20001, 0}},
                                     room, kEnterMs));
    const std::vector<RoomClient*> members{&teacher, &student, &classmate};

    ChatShownEverywhere(
        members, [](RoomClient&) {}, Say);
    // The teacher's caption holds the clicker and the tool box; a click on
    // each opens its window over the room, and every text in them fits.
    ASSERT_EQ(roomharness::BringToFront(teacher, room).toStdString(), "");
    for (const QString& name : {QStringLiteral("room_clicker_btn"), QStringLiteral("room_tool_btn")}) {
        ASSERT_TRUE(teacher.WaitShown(name, kStepMs)) << name.toStdString();
        EXPECT_EQ(CoveredOnceMapped(teacher, name).toStdString(), "") << name.toStdString();
    }
    const auto clickOn = [&](const QString& name) {
        return roomharness::ClickAt(roomharness::RectOf(teacher.Find(name)).center());
    };
    ASSERT_TRUE(clickOn(QStringLiteral("room_clicker_btn")));
    const QString closeClicker = QStringLiteral("clicker_close");
    ASSERT_TRUE(teacher.WaitShown(closeClicker, kStepMs)) << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(CoveredOnceMapped(teacher, closeClicker).toStdString(), "");
    TextsFit(teacher);
    // Its page's buttons are in the page's face, not the browser's serif.
    const QString sameFace = QStringLiteral(
        "(function () { var b = document.querySelector('button'); return b ?"
        " getComputedStyle(b).fontFamily + ' | ' + getComputedStyle(document.body).fontFamily : ''; })()");
    QString faces;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            faces = teacher.PageValue(QStringLiteral("clicker_page"), sameFace).toString();
            return !faces.isEmpty() &&
                   faces.section(QStringLiteral(" | "), 0, 0) == faces.section(QStringLiteral(" | "), 1);
        },
        kStepMs))
        << faces.toStdString();
    // Its page closes it (once loaded: the window waits for it).
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            teacher.Press(closeClicker);
            return teacher.WaitGone(closeClicker, 2000);
        },
        kStepMs))
        << teacher.Logs().right(4000).toStdString();
    ASSERT_TRUE(clickOn(QStringLiteral("room_tool_btn")));
    const QString chess = QStringLiteral("tool_chinese_chess");
    ASSERT_TRUE(teacher.WaitShown(chess, kStepMs)) << teacher.Logs().right(4000).toStdString();
    for (const QString& tool : {chess, QStringLiteral("tool_go_game")}) {
        EXPECT_EQ(CoveredOnceMapped(teacher, tool).toStdString(), "") << tool.toStdString();
    }
    TextsFit(teacher);
    ASSERT_TRUE(clickOn(chess));
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("tool_close"), kStepMs))
        << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(CoveredOnceMapped(teacher, QStringLiteral("tool_close")).toStdString(), "");
    EXPECT_TRUE(teacher.Press(QStringLiteral("tool_close")).value("ok").toBool());
    EXPECT_TRUE(teacher.WaitGone(QStringLiteral("tool_close"), kStepMs));

    // The hand-up button stays on the student's board.
    ASSERT_TRUE(student.WaitShown(QStringLiteral("button_handup"), kStepMs));
    ClickBoardAndLook(student, room, {QStringLiteral("button_handup")});
    // It has no background: the board shows around its round picture (no
    // grey box on a desktop without a compositing manager).
    QString notBoard;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            notBoard = BoardAroundHandUp(student);
            return notBoard.isEmpty();
        },
        5000))
        << notBoard.toStdString();

    // The raised hand put on the wall: the student's tile on the teacher's
    // and the student's screen, over the board after a click on it. The hand
    // goes up with a real click, and the room window stays the active one:
    // the button lies on the room's companion window, which takes no focus
    // (the keyboard stays with the room's chat).
    quint32 studentRoom = 0;
    ASSERT_EQ(roomharness::BringToFront(student, room, &studentRoom).toStdString(), "");
    ASSERT_TRUE(testsupport::WaitFor([&]() { return roomharness::ActiveWindow() == studentRoom; }, kStepMs));
    // The user clicks the button the screen shows, once it can be clicked.
    const QString handUp = QStringLiteral("button_handup");
    const auto buttonState = [&]() {
        return Json(QJsonArray{student.Get(handUp, {QStringLiteral("enabled"), QStringLiteral("down")}),
                               roomharness::CoveredAt(student, handUp),
                               QString::number(roomharness::ActiveWindow())})
            .toStdString();
    };
    ASSERT_EQ(CoveredOnceMapped(student, handUp).toStdString(), "") << buttonState();
    ASSERT_TRUE(student.Get(handUp, {QStringLiteral("enabled")}).value("enabled").toBool()) << buttonState();
    ASSERT_TRUE(roomharness::ClickAt(roomharness::RectOf(student.Find(handUp)).center()));
    // (Judged once the teacher counts the hand, before a window of the
    // teacher's opens: the window manager gives a new window the focus.)
    const QString bar = QStringLiteral("room_mid_widget_container_handup_onmic");
    const auto handsUp = [&]() {
        return teacher.Get(bar, {QStringLiteral("handUpCount")}).value("handUpCount").toInt();
    };
    EXPECT_TRUE(testsupport::WaitFor([&]() { return handsUp() == 1; }, kStepMs))
        << "the student's button (enabled, down; what is at its middle; the active window): " << buttonState()
        << "\nthe student's:\n"
        << student.Logs().right(4000).toStdString() << "\nthe teacher's:\n"
        << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(roomharness::ActiveWindow(), studentRoom);
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_handup_list")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("checkbox_onmic"), kStepMs))
        << teacher.Logs().right(4000).toStdString();
    // The "Video control" window leaves the caption's buttons free.
    const QRect list = roomharness::RectOf(teacher.Find(QStringLiteral("TeacherHandUpListWidget")));
    for (const QString& button : {QStringLiteral("button_min_room"), QStringLiteral("button_max_room"),
                                  QStringLiteral("button_close_room")}) {
        const QRect caption = roomharness::RectOf(teacher.Find(button));
        EXPECT_FALSE(list.intersects(caption)) << button.toStdString() << " under the list window";
    }
    EXPECT_TRUE(teacher.Press(QStringLiteral("checkbox_onmic")).value("ok").toBool());

    // The student's toast on going on the wall (for three seconds), a rounded
    // translucent window: no black corners on a desktop without a compositing
    // manager. The screen is read only between two looks that each find the
    // toast on top at the same place: a toast gone meanwhile leaves the
    // video under it on the screen, largely black.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !ToastOf(student).isEmpty(); }, kStepMs))
        << student.Logs().right(4000).toStdString();
    QRect toast;
    double black = 1;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            toast = ToastOf(student);
            if (toast.isEmpty()) {
                return false;
            }
            if (!ToastOnTop(student, toast)) {
                roomharness::BringToFront(student, room);
                return false;
            }
            const double share = roomharness::BlackShare(toast);
            if (!ToastOnTop(student, toast) || ToastOf(student) != toast) {
                return false;
            }
            black = share;
            return true;
        },
        kStepMs))
        << "the toast went before the screen showed it on top";
    EXPECT_LT(black, 0.005) << toast.x() << "," << toast.y();
    for (RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(client->WaitShown(VideoOf(kStudent), kStepMs))
            << client->Logs().right(4000).toStdString();
        ClickBoardAndLook(*client, room, {VideoOf(kStudent)});
        QString unreadable;
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                unreadable = NameUnreadable(*client, kStudent, QStringLiteral("student3"),
                                            client == &teacher ? QStringLiteral("one-to-n-tile-teacher")
                                                               : QStringLiteral("one-to-n-tile-student"));
                return unreadable.isEmpty();
            },
            5000))
            << unreadable.toStdString();
    }
    // The board's own buttons ("Back to the teacher's page" among them).
    EXPECT_EQ(ButtonsInPageFace(student, QStringLiteral("widget_whiteboard")).toStdString(), "");

    // A second hand raised right after: counted on the teacher's bar.
    EXPECT_TRUE(classmate.Press(QStringLiteral("button_handup")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return handsUp() == 1; }, kStepMs))
        << "the student's:\n"
        << student.Logs().right(4000).toStdString() << "\nthe teacher's:\n"
        << teacher.Logs().right(4000).toStdString();

    QuitAll(members);
}

TEST_F(GroupRoomsDesktop, OneToMany)
{
    const QString room = QStringLiteral("RoomDialog1VMv");
    constexpr quint64 kStudent = 20001;
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(900014, 16, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, room, kEnterMs));
    const std::vector<RoomClient*> members{&teacher, &student};
    // The sign-in's loading layer ends after the class opened: the student's
    // main window, hidden for the class, does not come back over it.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return student.Logs().contains(QStringLiteral("LoadingTokoWidget::doHideLoadingToko")); },
        kStepMs));
    for (const QJsonValue& window : student.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        EXPECT_NE(window.toObject().value("class").toString().toStdString(), "MainFrame")
            << "the student's main window shows in class";
    }

    ChatShownEverywhere(members, OpenChatWindow, [](RoomClient& client, const QString& line) {
        OpenChatWindow(client);
        Say(client, line);
    });

    // The wall: the teacher's tile of the student, the student's own video
    // on the student's wall, both above their room windows after a click.
    // The student works in the room meanwhile: the own tile the teacher's
    // doing puts on the student's screen leaves the focus where it was.
    quint32 studentRoom = 0;
    ASSERT_NO_FATAL_FAILURE(ClickBoardAndLook(student, room, {}));
    ASSERT_EQ(roomharness::BringToFront(student, room, &studentRoom).toStdString(), "");
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Logs().contains(QStringLiteral("ModelVideoWallBase::OnCourseAreaNotify")); },
        kEnterMs));
    EXPECT_TRUE(teacher.Press(QStringLiteral("group_wall_41")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(VideoOf(kStudent), kStepMs)) << teacher.Logs().right(4000).toStdString();
    const QString own = QStringLiteral("blow_mediawindow");
    QStringList taken;
    const auto noteActive = [&]() {
        const quint32 active = roomharness::ActiveWindow();
        if (active != studentRoom && !taken.contains(QString::number(active))) {
            taken << QString::number(active);
        }
    };
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            noteActive();
            return student.Get(own, {QStringLiteral("videoOnWall")}).value("videoOnWall").toBool() &&
                   roomharness::CoveredAt(student, VideoOf(kStudent)).isEmpty();
        },
        kStepMs));
    // (The window manager's focus for a new window comes just after it maps.)
    testsupport::StaysFalse(
        [&]() {
            noteActive();
            return false;
        },
        testsupport::Quiet(1000));
    EXPECT_EQ(taken.join(' ').toStdString(), "")
        << "the student's focus went to these windows: "
        << Json(student.Ask({{"cmd", "windows"}}).value("windows").toArray()).toStdString();
    ClickBoardAndLook(teacher, room, {VideoOf(kStudent)});
    // The name on the teacher's tile of the student lies under none of the
    // tile's icons, on the narrow tile of the wall too.
    QString unreadable;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            unreadable = NameUnreadable(teacher, kStudent, QStringLiteral("student1"),
                                        QStringLiteral("one-to-many-tile-teacher"));
            return unreadable.isEmpty();
        },
        5000))
        << unreadable.toStdString();
    // The courseware page's buttons are in its own face.
    EXPECT_EQ(ButtonsInPageFace(teacher, QStringLiteral("widget_whiteboard")).toStdString(), "");
    ClickBoardAndLook(student, room, {VideoOf(kStudent)});
    // The own tile still shows the student's own video, not an empty tile
    // (the stand-in camera's picture is largely black, the empty tile's has
    // no black).
    const QRect tile = roomharness::RectOf(student.Find(own));
    double black = 0;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            black = roomharness::BlackShare(tile);
            return black > 0.1;
        },
        kStepMs))
        << black << " of the own tile black at " << tile.x() << "," << tile.y();
    QuitAll(members);
}

TEST_F(GroupRoomsDesktop, OneToFour)
{
    const QString room = QStringLiteral("RoomDialog1V4");
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    RoomClient third;
    third.SetCaFile(ca);
    ASSERT_NO_FATAL_FAILURE(EnterAll(
        900015, 9, {TeacherSeat(kTeacher), StudentSeat(20001), {&third, "student3", "student3", 20003, 0}},
        room, kEnterMs));
    const std::vector<RoomClient*> members{&teacher, &student, &third};

    ChatShownEverywhere(members, OpenChatWindow, [](RoomClient& client, const QString& line) {
        OpenChatWindow(client);
        Say(client, line);
    });

    // The wall button puts the students' tiles on every member's board.
    const QStringList tiles{QStringLiteral("student_20001"), QStringLiteral("student_20003")};
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_all_user_off_wall")).value("ok").toBool());
    for (RoomClient* client : members) {
        for (const QString& tile : tiles) {
            EXPECT_TRUE(testsupport::WaitFor(
                [&]() {
                    return client->Get(tile, {QStringLiteral("videoOnWall")}).value("videoOnWall").toBool();
                },
                kStepMs))
                << tile.toStdString() << "\n"
                << client->Logs().right(4000).toStdString();
        }
        ClickBoardAndLook(*client, room, {VideoOf(20001), VideoOf(20003)});
    }
    QuitAll(members);
}

// The teacher's close button clicked during the lesson brings the
// early-leave box over the room window: on a desktop without a compositing
// manager neither the box nor the dimming layer round it is black, and
// staying keeps the class. The client's tray icon keeps its place in the
// desktop's tray in class, on the screen.
TEST_F(GroupRoomsDesktop, OneToOneEarlyLeaveBox)
{
    roomharness::TrayHost tray;
    ASSERT_TRUE(tray.Start()) << tray.Error().toStdString();
    const QString room = QStringLiteral("RoomDialog1V1");
    // A lesson under way, as a teacher's is when they close early: one that
    // starts at the stand-in's first request is at its very start, where the
    // client's clock (the server's time in whole seconds, taken when its
    // message came) may read a second before it, when nothing is asked.
    testsupport::BackendProcess::Options options;
    options.dataDir = data.Path() + QStringLiteral("/backend");
    QString error;
    ASSERT_TRUE(testsupport::BackendProcess::SeedWithCourseMember(
        options.dataDir, 900001, QStringLiteral("startTime"),
        QString::number(QDateTime::currentSecsSinceEpoch() - 600), &error))
        << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartBackend(options));
    ASSERT_NO_FATAL_FAILURE(EnterAll(900001, 0, {TeacherSeat(kTeacher), StudentSeat(20001)}, room, kEnterMs));
    QRect roomRect;
    ASSERT_EQ(roomharness::BringToFront(teacher, room, nullptr, &roomRect).toStdString(), "");
    // The engine's switch at entry lays its mask over the whole room, the
    // caption too, until the switch ends (on a loaded machine seconds after
    // the room shows): a click meanwhile lands on the mask. The user clicks
    // close once the switch is over and the screen shows the button.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Logs().contains(QStringLiteral("On AV SDK Switched")); }, kEnterMs))
        << teacher.Logs().right(4000).toStdString();
    const QString closeButton = QStringLiteral("button_close_room");
    QString covered;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            covered = roomharness::CoveredAt(teacher, closeButton);
            if (!covered.isEmpty()) {
                roomharness::BringToFront(teacher, room);
            }
            return covered.isEmpty();
        },
        kStepMs))
        << covered.toStdString();
    ASSERT_TRUE(roomharness::ClickAt(roomharness::RectOf(teacher.Find(closeButton)).center()));
    const QString stay = QStringLiteral("studentRightButton");
    ASSERT_TRUE(teacher.WaitShown(stay, kStepMs))
        << roomharness::CoveredAt(teacher, closeButton).toStdString() << "\n"
        << teacher.Logs().right(4000).toStdString();
    const QRect mask = roomharness::RectOf(teacher.Find(QStringLiteral("StudentMessageMask")));
    EXPECT_TRUE(mask.contains(roomRect.center())) << mask.x() << "," << mask.y() << " " << mask.width();
    // (The box maps and paints in its own time; another client's window that
    // came up meanwhile is put under it again, as a user's pick would.)
    double black = 1;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            if (!roomharness::CoveredAt(teacher, stay).isEmpty()) {
                roomharness::BringToFront(teacher, QStringLiteral("StudentMessageMask"));
                return false;
            }
            black = roomharness::BlackShare(mask);
            return black < 0.005 && roomharness::CoveredAt(teacher, stay).isEmpty();
        },
        kStepMs))
        << black << " black; " << roomharness::CoveredAt(teacher, stay).toStdString();
    // A click beside it, on the classroom it blocks, leaves it on top.
    EXPECT_EQ(roomharness::StaysAboveWhenClickedBeside(teacher, QStringLiteral("StudentMessageMask"), room)
                  .toStdString(),
              "");
    // The student's client docks its own icon in the same tray: the
    // teacher's is the one of its icon window.
    quint32 iconWindow = 0;
    for (const QJsonValue& value : teacher.Ask({{"cmd", "windows"}}).value("windows").toArray()) {
        if (value.toObject().value("class").toString() == QLatin1String("QSystemTrayIconSys")) {
            iconWindow = value.toObject().value("xid").toString().toUInt();
        }
    }
    ASSERT_NE(iconWindow, 0u) << "the teacher's client shows a tray icon";
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect icon;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            icon = tray.IconOf("QZClient", iconWindow);
            return !icon.isEmpty() && screen.contains(icon);
        },
        kStepMs))
        << "the teacher's icon in the tray: " << icon.x() << "," << icon.y() << " " << icon.width() << "x"
        << icon.height();
    ASSERT_TRUE(roomharness::ClickAt(roomharness::RectOf(teacher.Find(stay)).center()));
    EXPECT_TRUE(teacher.WaitGone(QStringLiteral("StudentMessageMask"), kStepMs));
    EXPECT_TRUE(teacher.Find(room).value("visible").toBool());
    QuitAll({&teacher, &student});
}
